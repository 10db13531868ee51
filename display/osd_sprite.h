// Stamping a sprite of the OSD picture into an RGB565 camera frame.
#pragma once

#include "foundation/cam_geometry.h"
#include "platform/types.h"

// Where the sprite is blended: pixels of value 1 become the frame's pixel mixed with `colour`
// at `level` (0 to 32, larger values count as 32).
struct CamSpriteBlend {
    ce::COLORREF colour;
    ce::DWORD level;
};

// Copies `sprite` of the sheet (rows of sheetRow pixels, sheetHeight rows) to (x, y) of the
// destination (width x height), leaving out the key pixel 0x0040; with a blend, pixels of value 1
// are mixed as above. False, with nothing copied, when the sprite does not lie wholly inside
// both pictures.
bool BlendSpriteRgb565(ce::WORD* destination, const ce::WORD* sheet, int width, int height, int x, int y, int sheetRow,
                       int sheetHeight, const CamRect& sprite, const CamSpriteBlend* blend);

// One RGB565 pixel mixed with another at level (0 to 32) out of 32.
ce::WORD MixRgb565(ce::WORD destination, ce::WORD colour, ce::DWORD level);
