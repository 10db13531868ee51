// The program's one way of making a top-down DIB section: the overlay, the paint, review and
// stamp bitmaps and the decoder's frames all come from here.
#pragma once

#include "platform/gdi.h"

// A width x height section whose bits start at the top row: 8 bits whose values index the
// palette of the DC it is drawn through, 15 bits as plain 16-bit pixels (5-5-5), 16 bits RGB565
// by bit-field masks (a colour count of 3), 24 bits plain. Rows are the platform's, padded to
// four bytes. *bits receives the pixels; null, and *bits null, for another depth, a size below 1
// or a section that cannot be made.
ce::HBITMAP CamCreateDIBSection(int width, int height, int bitsPerPixel, void** bits);
