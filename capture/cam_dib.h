// Top-down DIB sections the caller keeps in a three-word record (the review and date-stamp
// bitmaps): created or reused by CreateDIB, freed by DeleteDIB.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"

struct CamDIB {
    ce::HBITMAP hBitmap = nullptr;
    void* pBits = nullptr;
    int nPadding = 0;  // pixels added to the width to make it a multiple of four
};

namespace CamGFunc {

// A width + padding x height section of 15 (plain 16-bit), 16 (RGB565 bit fields) or 24 bits;
// the record's bitmap is kept when it already has that size, else replaced. `clear` zeroes the
// bits. 0 (record cleared) for a zero size, another depth or a failed creation.
int CreateDIB(int width, int height, CamDIB* dib, int bitsPerPixel, int clear);
// Deletes the bitmap and clears the record; 0 when handle or bits are null.
int DeleteDIB(CamDIB* dib);

}  // namespace CamGFunc
