// Drawing on the device: rectangles, colours, DIB sections, DCs, palettes, brushes, pens, fonts,
// blits, fills, lines and text.
//
// GDI objects (bitmaps, palettes, brushes, pens, fonts, DCs) live in a handle table of the booted
// phone's Gdi, apart from kernel handles. Handles are never reused, so a stale handle fails
// instead of reaching a newer object. Failures return the documented null/FALSE/0 with the last
// error set: ERROR_INVALID_HANDLE for a handle that is not open or not of the kind the call
// takes, ERROR_INVALID_PARAMETER for a bad record, ERROR_NOT_ENOUGH_MEMORY when the bits do not
// fit, ERROR_NOT_SUPPORTED for a mode this phone does not draw.
//
// Coordinates. A DC maps its logical (x, y) to (x, y) + viewport origin + the DC's own origin
// (a window DC's window corner on the screen) in its bitmap, and draws only inside its clip
// (the window's area for a window DC) and the bitmap. Every drawing call clips; none fails for
// drawing outside.
//
// Colours in bitmaps. 16-bit pixels are RGB565 (or X555 for BI_RGB sections); colours map to them
// by dropping low bits and back by repeating the high bits, so a 565 value survives a round trip
// exactly. 8-bit pixels index a colour table: with DIB_PAL_COLORS that table is the palette of the
// DC the bitmap is selected into, looked up when the bitmap is drawn or drawn on.
//
// The rectangle functions need no phone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace ce {

// ---------------------------------------------------------------------------------------------
// Rectangles. right and bottom are exclusive; a rectangle is empty when right <= left or
// bottom <= top. Arithmetic wraps at 32 bits as on the phone's processor.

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

constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }

// The RGB565 value of a colour (red in the low byte of the COLORREF), and back.
constexpr WORD Rgb565(COLORREF color) {
    return static_cast<WORD>(((GetRValue(color) & 0xF8u) << 8) | ((GetGValue(color) & 0xFCu) << 3) |
                             (GetBValue(color) >> 3));
}
constexpr COLORREF ColorOf565(WORD pixel) {
    const unsigned r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 2) | (g >> 4)),
               static_cast<BYTE>((b << 3) | (b >> 2)));
}

// ---------------------------------------------------------------------------------------------
// Handles.

using HGDIOBJ = void*;
struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;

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
// whole table: with DIB_RGB_COLORS it holds RGBQUADs, with DIB_PAL_COLORS 16-bit indices; for
// BI_BITFIELDS it holds the three masks (red, green, blue).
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
    DWORD dsBitfields[3];     // the masks of a 16-bit section
    HANDLE dshSection;
    DWORD dsOffset;
};

// A top-down (negative height) or bottom-up section of 8, 16 or 24 bits. Rows are padded to 4
// bytes and the bits start zero. 16 bits: BI_BITFIELDS with the masks F800/07E0/001F (RGB565)
// or 7C00/03E0/001F, or BI_RGB (X555); other masks are refused. For 8 bits the colour table has
// biClrUsed entries (256 when 0, at most 256); with DIB_PAL_COLORS they are indices into the
// palette of the DC the section is selected into when it is drawn (the one of dc, or the
// default palette, while it is selected nowhere); an index beyond that palette gives black.
// *bits receives the pixels, or null on failure. File-backed sections (section not null) are
// not built: ERROR_NOT_SUPPORTED.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A zeroed bitmap in the DC's format: 16-bit RGB565 for a window or screen DC, the format (and
// colour table) of the selected bitmap for a memory DC (monochrome while it holds the stock one).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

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
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// Version 0x300 and 1 to kMaxPaletteEntries entries.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Copies up to count entries from start and returns how many; with a null buffer, the number of
// entries of the palette.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// Changes up to count entries from start; returns how many. The stock palette does not change.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// Returns the DC's previous palette. The background flag is accepted and has no effect.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// The phone's display has no hardware palette: every entry is taken as it is. Returns the
// number of entries of the DC's palette, GDI_ERROR for a bad DC.
UINT RealizePalette(HDC dc);

// ---------------------------------------------------------------------------------------------
// Stock objects. They are never deleted; DeleteObject of one succeeds and does nothing.

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_PALETTE = 15;  // the 20 static colours
HGDIOBJ GetStockObject(int which);

// ---------------------------------------------------------------------------------------------
// DCs. A memory DC starts with a 1 x 1 monochrome stock bitmap, the default palette, the white
// brush, the black pen, the system font, black text on an opaque white background and the
// viewport origin at (0, 0).

// dc null or an open DC; the new DC is a memory DC.
HDC CreateCompatibleDC(HDC dc);
// The DC's objects are released from it, not deleted. A DC that GetDC or BeginPaint gave goes
// back through ReleaseDC or EndPaint instead (ERROR_INVALID_PARAMETER here).
BOOL DeleteDC(HDC dc);
// Bitmaps (memory DCs only), brushes, pens and fonts; palettes go through SelectPalette. Returns
// the previous object of that kind; null when a bitmap is already selected into another DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE, ERROR_INVALID_PARAMETER) for an object still selected into a DC.
BOOL DeleteObject(HGDIOBJ object);
// A bitmap gives a DIBSECTION when size allows and the bitmap is a section, else a BITMAP; a
// palette its entry count as a WORD; a brush a LOGBRUSH, a pen a LOGPEN, a font its LOGFONT.
// A null buffer gives the size that would be written.
int GetObject(HGDIOBJ object, int size, void* buffer);

inline constexpr UINT OBJ_PEN = 1;
inline constexpr UINT OBJ_BRUSH = 2;
inline constexpr UINT OBJ_PAL = 5;
inline constexpr UINT OBJ_FONT = 6;
inline constexpr UINT OBJ_BITMAP = 7;
// The object of that kind selected into the DC.
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Each returns the previous value; CLR_INVALID (or 0 for the mode) for a bad DC.
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// The viewport origin moves every later drawing of the DC by (x, y) device pixels.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);

// ---------------------------------------------------------------------------------------------
// Brushes, pens, fills and lines.

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_NULL = 5;
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width
    COLORREF lopnColor;
};

HBRUSH CreateSolidBrush(COLORREF color);
// PS_SOLID, PS_DASH (width 1: dashes of 6, gaps of 2) and PS_NULL; width 0 draws as 1.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);

// brush may also be a system colour index + 1 (COLOR_WINDOW + 1 and so on). An inverted
// rectangle fills nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel border just inside the rectangle.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Outline with the pen, inside with the brush; right and bottom are exclusive.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// From the current position up to (x, y) exclusive, which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
// The segments between consecutive points, the last point left out; the current position stays.
BOOL Polyline(HDC dc, const POINT* points, int count);

// SetPixel returns the colour the pixel took (as the bitmap holds it); both return CLR_INVALID
// outside the clip.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

// Frame controls: only the check box of DFC_BUTTON (DFCS_BUTTONCHECK), checked, pushed or
// inactive: a black-framed white box with a black tick; others fail with ERROR_NOT_SUPPORTED.
inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_BUTTONRADIO = 0x0004;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_CHECKED = 0x0400;
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

// ---------------------------------------------------------------------------------------------
// Blits. Sources and destinations of every format convert through their colours; where a
// source pixel lies outside its bitmap the destination keeps its pixel.

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
// SRCCOPY, PATCOPY (the DC's brush), BLACKNESS and WHITENESS; other raster operations fail
// with ERROR_NOT_SUPPORTED. The source may be the destination (overlapping copies are right).
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr int BILINEAR = 5;
// Every mode stretches by nearest neighbour (destination pixel centres sampled in the source);
// COLORONCOLOR is the default. Returns the previous mode, 0 for a bad DC or mode.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// SRCCOPY only. A negative width or height on one side mirrors.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// Copies (stretching like StretchBlt) every source pixel that is not the transparent colour.
// source is a DC or a bitmap. The colour is compared in the source's own format: a 16-bit source
// skips exactly the pixels equal to its RGB565 (or X555) value, 8-bit sources the pixels whose
// table colour equals it, 24-bit sources the equal pixels.
BOOL TransparentImage(HDC dest, int x, int y, int width, int height, HANDLE source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, COLORREF transparent);

using COLOR16 = WORD;
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;  // channel << 8
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
static_assert(sizeof(TRIVERTEX) == 16 && sizeof(GRADIENT_RECT) == 8);
inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;
// Each rectangle of the mesh names two vertices as corners (in either order). Horizontal: the
// column x of a rectangle [x0, x1) takes c0 + (c1 - c0) * (x - x0) / (x1 - x0) per channel (16-bit
// values, then the high byte); vertical the same by rows. Triangles: ERROR_NOT_SUPPORTED.
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode);

// The display driver's escapes for direct frame-buffer access, on a screen or window DC: the
// screen's own pixels (writes show at once). Each answers 1 and fills its record, 0 when the
// driver does not offer it (Screen::SetFrameBufferEscapes) or the DC is a memory DC, -1
// (ERROR_INVALID_PARAMETER) for an output buffer smaller than the record.
//
// Both records keep the phone's field order and widths; the frame pointer is at native width, so
// the fields after it lie sizeof(void*) - 4 bytes further on than on the phone (24 and 132 bytes
// there).
inline constexpr int QUERYESCSUPPORT = 8;
inline constexpr int GETGXINFO = 0x00020000;
inline constexpr int GETRAWFRAMEBUFFER = 0x00020001;
inline constexpr WORD FORMAT_565 = 1;
inline constexpr WORD FORMAT_555 = 2;
inline constexpr WORD FORMAT_OTHER = 3;

#pragma pack(push, 4)
struct RawFrameBufferInfo {
    WORD wFormat;
    WORD wBPP;
    void* pFramePointer;
    int cxStride;  // bytes from one pixel to the next
    int cyStride;  // bytes from one row to the next
    int cxPixels;
    int cyPixels;
};

// GAPI's display formats, as GETGXINFO and GXGetDisplayProperties report them.
inline constexpr DWORD kfLandscape = 0x0008;
inline constexpr DWORD kfPalette = 0x0010;
inline constexpr DWORD kfDirect = 0x0020;
inline constexpr DWORD kfDirect555 = 0x0040;
inline constexpr DWORD kfDirect565 = 0x0080;
inline constexpr DWORD kfDirect888 = 0x0100;
inline constexpr DWORD kfDirect444 = 0x0200;

struct GXDeviceInfo {
    LONG idVersion;
    void* pvFrameBuffer;
    DWORD cbStride;  // bytes from one row to the next
    DWORD cxWidth;
    DWORD cyHeight;
    DWORD cBPP;
    DWORD ffFormat;
    BYTE unused[104];
};
#pragma pack(pop)
inline constexpr std::size_t kPointerGrowth = sizeof(void*) - 4;
static_assert(offsetof(RawFrameBufferInfo, wBPP) == 2 && offsetof(RawFrameBufferInfo, pFramePointer) == 4);
static_assert(offsetof(RawFrameBufferInfo, cxStride) == 8 + kPointerGrowth);
static_assert(offsetof(RawFrameBufferInfo, cyStride) == 12 + kPointerGrowth);
static_assert(offsetof(RawFrameBufferInfo, cxPixels) == 16 + kPointerGrowth);
static_assert(offsetof(RawFrameBufferInfo, cyPixels) == 20 + kPointerGrowth);
static_assert(sizeof(RawFrameBufferInfo) == 24 + kPointerGrowth);
static_assert(offsetof(GXDeviceInfo, pvFrameBuffer) == 4 && offsetof(GXDeviceInfo, cbStride) == 8 + kPointerGrowth);
static_assert(offsetof(GXDeviceInfo, cBPP) == 20 + kPointerGrowth);
static_assert(offsetof(GXDeviceInfo, ffFormat) == 24 + kPointerGrowth);
static_assert(sizeof(GXDeviceInfo) == 132 + kPointerGrowth);

int ExtEscape(HDC dc, int escape, int inputSize, const char* input, int outputSize, char* output);

// ---------------------------------------------------------------------------------------------
// Fonts and text. Faces are drawn by FreeType from the DejaVu faces: "System", "Tahoma",
// "Arial", the "HelveticaNeue" faces and any unknown name get DejaVu Sans, "Courier New" DejaVu
// Sans Mono, "Times New Roman" DejaVu Serif; weight 600 and above the bold face, lfItalic the
// oblique one. "CeTestFixed" is a built-in face for exact layout: with H = |lfHeight| (16 when 0)
// every character advances lfWidth (H / 2 when 0, at least 1); cells are H high with the
// baseline at H - H / 4; a space draws nothing, '.' a one-pixel line on the last row above the
// baseline and every other character a box from the cell top to the baseline, one pixel
// narrower than the advance; underlines take the row under the boxes. NONANTIALIASED_QUALITY draws without grey edges; other qualities smooth them.

inline constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    LONG lfHeight;  // < 0: character (em) height in pixels; > 0: cell height; 0: the default
    LONG lfWidth;   // average character width; 0: natural
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONT) == 92 && offsetof(LOGFONT, lfFaceName) == 28);

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;

// Fails with ERROR_FILE_NOT_FOUND when the face's font file cannot be read.
HFONT CreateFontIndirect(const LOGFONT* font);

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);

// The size of the text in the DC's font: the sum of the advances by the cell height.
BOOL GetTextExtentPoint32(HDC dc, const WCHAR* text, int count, SIZE* size);
BOOL GetTextExtentPoint(HDC dc, const WCHAR* text, int count, SIZE* size);
// Also how many characters fit in maxExtent (when fit is given) and the extent after each
// character (when extents is given).
BOOL GetTextExtentExPoint(HDC dc, const WCHAR* text, int count, int maxExtent, int* fit, int* extents,
                          SIZE* size);

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
inline constexpr UINT ETO_IGNORELANGUAGE = 0x1000;
// Text with its cell's top-left at (x, y), in the text colour; with the OPAQUE background mode
// the cell is filled with the background colour first. ETO_OPAQUE fills the rectangle
// (normalised) with the background colour; ETO_CLIPPED keeps the text inside it. dx, when given,
// holds the advance of each character.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                const int* dx);

inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
// Lines break at "\r\n", "\n" and "\r" unless DT_SINGLELINE. DT_WORDBREAK breaks lines before a
// word that would pass the right edge (the spaces at the break are dropped; a word wider than
// the rectangle keeps a line of its own). Each line is placed left, centred or right;
// DT_VCENTER and DT_BOTTOM place a single line. A line wider than the rectangle with one of the
// ellipsis flags loses characters at its end until it and "..." fit. Without DT_NOPREFIX "&x"
// draws x underlined and "&&" draws "&"; a tab draws as a space. The text is clipped to the
// rectangle unless DT_NOCLIP.
// DT_CALCRECT draws nothing and sets right to left + the widest line and bottom to top + the
// height. count -1: the text is terminated. Returns the height of the text (with DT_VCENTER or
// DT_BOTTOM the distance from the top to the bottom of the text), 0 on failure.
int DrawText(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format);

}  // namespace ce
