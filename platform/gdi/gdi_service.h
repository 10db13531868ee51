// The drawing service of one phone (Device::gdi()): the GDI object model and handle table,
// drawing memory, stock objects and window DCs, for the parts that add surfaces of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"

namespace ce {

namespace gdi {

enum class Kind { Bitmap, Palette, DC, Brush, Pen, Font };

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
    int selections = 0;  // DCs a palette, brush, pen or font is selected into
};

class Palette : public Object {
public:
    Palette() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

enum class PixelFormat { Mono, Index8, Rgb555, Rgb565, Bgr24 };

class IndexedArt;

class Bitmap : public Object {
public:
    Bitmap() : Object(Kind::Bitmap) {}
    std::size_t Bytes() const override { return pixels.size(); }

    // Row y counted from the top of the picture.
    BYTE* Row(LONG y) {
        const LONG memoryRow = topDown ? y : height - 1 - y;
        return pixels.data() + static_cast<std::size_t>(memoryRow) * static_cast<std::size_t>(stride);
    }
    // The pixel value nearest to colour; palette resolves palette-index colours and, for a
    // DIB_PAL_COLORS bitmap, its colour table.
    DWORD PixelFor(COLORREF color, const Palette& palette) const;
    // Fills the part of rect inside the bitmap; rect is normalised.
    void Fill(const RECT& rect, DWORD pixel);
    // The colour table as drawn through the palette of the DC holding the bitmap (see
    // DIB_PAL_COLORS); null for a bitmap selected nowhere, which keeps its colours of creation.
    std::vector<RGBQUAD> ColorsThrough(const Palette* palette) const;

    LONG width = 0;
    LONG height = 0;  // positive
    WORD bitCount = 0;
    PixelFormat format = PixelFormat::Mono;
    DWORD masks[3] = {0, 0, 0};  // 16 bits: red, green, blue
    LONG stride = 0;  // bytes a row, a multiple of 4
    bool topDown = false;
    bool section = false;  // made by CreateDIBSection
    std::vector<BYTE> pixels;
    BITMAPINFOHEADER header{};
    UINT usage = DIB_RGB_COLORS;
    std::vector<RGBQUAD> colors;       // the colour table (8 bits and below), as resolved at creation
    std::vector<WORD> paletteIndices;  // as given with DIB_PAL_COLORS
    HDC selectedInto = nullptr;        // not tracked for stock bitmaps
    // An 8-bit bitmap's pixels as the blits last drew them onto 16-bit bitmaps, the most recent
    // first; each checks its rows against the bits before use (gdi_blit.cpp).
    std::vector<std::shared_ptr<IndexedArt>> converted;
};

class Brush : public Object {
public:
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
};

class Pen : public Object {
public:
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

class Face;

class Font : public Object {
public:
    Font() : Object(Kind::Font) {}
    LOGFONT logical{};
    std::shared_ptr<Face> face;  // realised on first use
};

class DC : public Object {
public:
    DC() : Object(Kind::DC) {}
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int stretchMode = COLORONCOLOR;
    POINT viewport{0, 0};
    POINT position{0, 0};  // MoveToEx
    // A window or screen DC: its bitmap is the screen's; origin and clip in screen pixels.
    bool window = false;
    POINT origin{0, 0};
    RECT clip{0, 0, 0, 0};
};

class TextEngine;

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
    // Where the DejaVu font files are (/usr/share/fonts/truetype/dejavu unless set); fonts made
    // before keep their faces.
    void SetFontFolder(std::filesystem::path folder);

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
    HGDIOBJ Stock(int which) const;
    // A window DC over bitmap (the screen's): (0, 0) at origin, drawing only inside clip.
    HDC CreateWindowDC(std::unique_lock<std::mutex>& lock, HBITMAP bitmap, POINT origin, const RECT& clip);
    // Deletes a DC that CreateWindowDC made; false for any other handle.
    bool DeleteWindowDC(std::unique_lock<std::mutex>& lock, HDC dc);
    gdi::TextEngine& Text(std::unique_lock<std::mutex>& lock);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uintptr_t, std::unique_ptr<gdi::Object>> objects_;
    std::uintptr_t next_ = 0x10000;
    std::size_t memoryLimit_ = std::size_t{256} << 20;
    std::size_t memoryInUse_ = 0;
    std::size_t stockCount_ = 0;
    HBITMAP stockBitmap_ = nullptr;
    HPALETTE stockPalette_ = nullptr;
    std::unordered_map<int, HGDIOBJ> stock_;
    std::unique_ptr<gdi::TextEngine> text_;
};

}  // namespace ce
