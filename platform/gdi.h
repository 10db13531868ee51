// Drawing on the device: rectangles, colours, DIB sections, memory DCs and palettes.
//
// GDI objects (bitmaps, palettes, DCs) live in a handle table of the booted phone's Gdi, apart
// from kernel handles. Handles are never reused, so a stale handle fails instead of reaching a
// newer object. Failures return the documented null/FALSE/0 with the last error set:
// ERROR_INVALID_HANDLE for a handle that is not open or not of the kind the call takes,
// ERROR_INVALID_PARAMETER for a bad record, ERROR_NOT_ENOUGH_MEMORY when the bits do not fit.
//
// The rectangle functions need no phone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

namespace ce {

// ---------------------------------------------------------------------------------------------
// Rectangles. right and bottom are exclusive; a rectangle is empty when right <= left or
// bottom <= top. Arithmetic wraps at 32 bits as on the phone's processor.

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Each returns FALSE for a null rectangle argument.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* dest, const RECT* source);
// TRUE for a null rectangle too.
BOOL IsRectEmpty(const RECT* rect);
// All four coordinates equal.
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
// An empty result is stored as all zero, and the result is FALSE.
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);
// Empty sources are left out; both empty gives all zero and FALSE.
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b);
// a minus b, only where the remainder is a rectangle: b must cover a whole side of a
// (the full height of a at its left or right edge, or its full width at the top or bottom);
// otherwise dest is a. FALSE (and all zero) when a is empty or b covers all of it.
BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b);

// ---------------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR, or with 0x01 in the top byte an index into the DC's palette.

using COLORREF = DWORD;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF color) { return static_cast<BYTE>(color); }
constexpr BYTE GetGValue(COLORREF color) { return static_cast<BYTE>(color >> 8); }
constexpr BYTE GetBValue(COLORREF color) { return static_cast<BYTE>(color >> 16); }
constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }

// ---------------------------------------------------------------------------------------------
// Handles.

using HGDIOBJ = void*;
struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;

// ---------------------------------------------------------------------------------------------
// Device-independent bitmaps. These records keep their byte layout: programs build them in
// memory blocks and resource packs carry them.

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: the first row in memory is the top one
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;  // colour-table entries; 0 means 2^biBitCount for 8 bits and below
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4 && offsetof(BITMAPINFOHEADER, biHeight) == 8);
static_assert(offsetof(BITMAPINFOHEADER, biPlanes) == 12 && offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16 && offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24 && offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == 28);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32 && offsetof(BITMAPINFOHEADER, biClrImportant) == 36);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// The colour table follows the header at biSize bytes from the start. Callers allocate the
// whole table: with DIB_RGB_COLORS it holds RGBQUADs, with DIB_PAL_COLORS 16-bit indices.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44 && offsetof(BITMAPINFO, bmiColors) == 40);

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;

// What GetObject reports for a bitmap (bmHeight is positive for top-down sections too).
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;  // as created, with biSizeImage filled in
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// A top-down (negative height) or bottom-up section of 8 or 24 bits, BI_RGB. Rows are padded to
// 4 bytes and the bits start zero. For 8 bits the colour table has biClrUsed entries (256 when
// 0, at most 256); with DIB_PAL_COLORS they are indices into the palette selected in dc (or the
// default palette without a dc), resolved now; an index beyond that palette gives black.
// *bits receives the pixels, or null on failure. File-backed sections (section not null) are
// not built: ERROR_NOT_SUPPORTED.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// ---------------------------------------------------------------------------------------------
// Palettes.

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(LOGPALETTE) == 8 && offsetof(LOGPALETTE, palPalEntry) == 4);

inline constexpr WORD kPaletteVersion = 0x300;
inline constexpr WORD kMaxPaletteEntries = 1024;

// Version 0x300 and 1 to kMaxPaletteEntries entries.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Copies up to count entries from start and returns how many; with a null buffer, the number of
// entries of the palette.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// Returns the DC's previous palette. The background flag is accepted and has no effect.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);

// Stock objects: the default palette (the 20 static colours). Stock objects are never deleted;
// DeleteObject of one succeeds and does nothing.
inline constexpr int DEFAULT_PALETTE = 15;
HGDIOBJ GetStockObject(int which);

// ---------------------------------------------------------------------------------------------
// DCs. A memory DC starts with a 1 x 1 monochrome stock bitmap, the default palette and a white
// background.

// dc null or an open DC; the new DC is a memory DC.
HDC CreateCompatibleDC(HDC dc);
// The DC's bitmap and palette are released from it, not deleted.
BOOL DeleteDC(HDC dc);
// Bitmaps only (palettes go through SelectPalette). Returns the previous bitmap; null when the
// bitmap is already selected into another DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE, ERROR_INVALID_PARAMETER) for an object still selected into a DC.
BOOL DeleteObject(HGDIOBJ object);
// A bitmap gives a DIBSECTION when size allows and the bitmap is a section, else a BITMAP; a
// palette gives its entry count as a WORD. A null buffer gives the size that would be written.
int GetObject(HGDIOBJ object, int size, void* buffer);

// Returns the previous background colour; CLR_INVALID for a bad DC.
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// With ETO_OPAQUE and a rectangle, fills the rectangle (normalised when inverted, clipped to the
// bitmap) with the background colour. This phone draws no glyphs yet: text with count > 0
// fails with ERROR_NOT_SUPPORTED.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                const int* dx);

// ---------------------------------------------------------------------------------------------
// Internal to the platform: the object model, for the parts that add drawing surfaces or
// operations of their own.

namespace gdi {

enum class Kind { Bitmap, Palette, DC };

class Object {
public:
    explicit Object(Kind kind) : kind(kind) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Bytes this object takes from the phone's drawing memory.
    virtual std::size_t Bytes() const { return 0; }

    const Kind kind;
    bool stock = false;
};

class Palette : public Object {
public:
    Palette() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
    int selections = 0;  // DCs it is selected into
};

class Bitmap : public Object {
public:
    Bitmap() : Object(Kind::Bitmap) {}
    std::size_t Bytes() const override { return pixels.size(); }

    // Row y counted from the top of the picture.
    BYTE* Row(LONG y) {
        const LONG memoryRow = topDown ? y : height - 1 - y;
        return pixels.data() + static_cast<std::size_t>(memoryRow) * static_cast<std::size_t>(stride);
    }
    // The pixel value nearest to colour; palette resolves palette-index colours.
    DWORD PixelFor(COLORREF color, const Palette& palette) const;
    // Fills the part of rect inside the bitmap; rect is normalised.
    void Fill(const RECT& rect, DWORD pixel);

    LONG width = 0;
    LONG height = 0;  // positive
    WORD bitCount = 0;
    LONG stride = 0;  // bytes a row, a multiple of 4
    bool topDown = false;
    bool section = false;  // made by CreateDIBSection
    std::vector<BYTE> pixels;
    BITMAPINFOHEADER header{};
    UINT usage = DIB_RGB_COLORS;
    std::vector<RGBQUAD> colors;       // the colour table (8 bits and below)
    std::vector<WORD> paletteIndices;  // as given with DIB_PAL_COLORS
    HDC selectedInto = nullptr;        // not tracked for the stock bitmap
};

class DC : public Object {
public:
    DC() : Object(Kind::DC) {}
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    COLORREF bkColor = RGB(255, 255, 255);
};

}  // namespace gdi

class Gdi {
public:
    Gdi();
    ~Gdi();
    Gdi(const Gdi&) = delete;
    Gdi& operator=(const Gdi&) = delete;

    // Bytes of bitmap bits the phone can hold at once (256 MiB unless set); a creation beyond it
    // fails with ERROR_NOT_ENOUGH_MEMORY.
    void SetMemoryLimit(std::size_t bytes);
    std::size_t MemoryInUse() const;
    // Objects made and not yet deleted, DCs included, stock objects not: leak checks for tests.
    std::size_t ObjectCount() const;

    // --- internal ---
    std::unique_lock<std::mutex> Lock() const;
    // Null with ERROR_NOT_ENOUGH_MEMORY when the object's bytes do not fit.
    HGDIOBJ Add(std::unique_lock<std::mutex>& lock, std::unique_ptr<gdi::Object> object);
    // Null for a handle that is not open.
    gdi::Object* Resolve(std::unique_lock<std::mutex>& lock, HGDIOBJ handle) const;
    template <class T>
    T* ResolveAs(std::unique_lock<std::mutex>& lock, HGDIOBJ handle, gdi::Kind kind) const {
        gdi::Object* object = Resolve(lock, handle);
        return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
    }
    void Remove(std::unique_lock<std::mutex>& lock, HGDIOBJ handle);
    bool Fits(std::unique_lock<std::mutex>& lock, std::size_t bytes) const;
    HBITMAP StockBitmap() const { return stockBitmap_; }
    HPALETTE StockPalette() const { return stockPalette_; }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uintptr_t, std::unique_ptr<gdi::Object>> objects_;
    std::uintptr_t next_ = 0x10000;
    std::size_t memoryLimit_ = std::size_t{256} << 20;
    std::size_t memoryInUse_ = 0;
    std::size_t stockCount_ = 0;
    HBITMAP stockBitmap_ = nullptr;
    HPALETTE stockPalette_ = nullptr;
};

}  // namespace ce
