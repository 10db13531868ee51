// What the drawing code shares between its source files: pixel formats, the surface a DC draws
// on, and the faces of the text engine. Everything here runs under the Gdi lock.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/gdi/gdi_text_lines.h"
#include "platform/kernel.h"

namespace ce::gdi {

using Lock = std::unique_lock<std::mutex>;

Gdi& TheGdi();

constexpr bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Intersect(const RECT& a, const RECT& b);
RECT Normalised(RECT r);
RECT Moved(RECT r, POINT by);

constexpr RGBQUAD Quad(BYTE red, BYTE green, BYTE blue) { return RGBQUAD{blue, green, red, 0}; }
constexpr COLORREF ColorOf(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// The palette a DC draws through: its own, or the default one.
const Palette& PaletteOf(Gdi& gdi, Lock& lock, const DC* dc);
// A plain colour; palette-index colours through the palette (black beyond it).
COLORREF Resolve(COLORREF color, const Palette& palette);

// Pixels of one format. Tables are the bitmap's colours as drawn (see Bitmap::ColorsThrough).
COLORREF ReadPixel(PixelFormat format, const BYTE* row, LONG x, const std::vector<RGBQUAD>& table);
void WritePixel(PixelFormat format, BYTE* row, LONG x, DWORD pixel);
// The value nearest to a plain colour.
DWORD Encode(PixelFormat format, COLORREF color, const std::vector<RGBQUAD>& table);

// Turns plain colours into pixels of one bitmap; remembers the table searches of indexed formats.
class Encoder {
public:
    Encoder(PixelFormat format, const std::vector<RGBQUAD>& table) : format_(format), table_(table) {}
    DWORD operator()(COLORREF color);

private:
    PixelFormat format_;
    const std::vector<RGBQUAD>& table_;
    std::unordered_map<COLORREF, DWORD> cache_;
};

// Where a DC draws: device = logical + offset, and only inside clip (device pixels, inside the
// bitmap, maybe empty).
struct Canvas {
    DC* dc = nullptr;
    Bitmap* bitmap = nullptr;
    const Palette* palette = nullptr;
    std::vector<RGBQUAD> table;
    POINT offset{0, 0};
    RECT clip{0, 0, 0, 0};

    COLORREF Plain(COLORREF color) const { return Resolve(color, *palette); }
    DWORD PixelFor(COLORREF color) const { return Encode(bitmap->format, Plain(color), table); }
    POINT Device(LONG x, LONG y) const { return POINT{x + offset.x, y + offset.y}; }
    RECT Device(const RECT& r) const { return Moved(r, offset); }
    // Fills the device rectangle, clipped.
    void Fill(const RECT& device, DWORD pixel);
    void Plot(LONG x, LONG y, DWORD pixel) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) {
            WritePixel(bitmap->format, bitmap->Row(y), x, pixel);
        }
    }
};

// False (with the last error set) for a handle that is not a DC.
bool MakeCanvas(Gdi& gdi, Lock& lock, HDC dc, Canvas& canvas);

// A bitmap read by a blit: from a DC (with its offset) or a bitmap handle.
struct Source {
    Bitmap* bitmap = nullptr;
    const Palette* palette = nullptr;  // what the colour table is drawn through; may be null
    POINT offset{0, 0};
    // The bitmap's colours through the palette, made on first use: a copy from converted art
    // needs none.
    const std::vector<RGBQUAD>& Table() const {
        if (!tabled) table = bitmap->ColorsThrough(palette);
        tabled = true;
        return table;
    }

private:
    mutable std::vector<RGBQUAD> table;
    mutable bool tabled = false;
};
bool MakeSource(Gdi& gdi, Lock& lock, HANDLE handle, bool bitmapAllowed, Source& source);

// The colour a brush handle paints; false for a null brush or a bad handle (error set).
bool BrushColor(Gdi& gdi, Lock& lock, HBRUSH brush, COLORREF& color);

// ---------------------------------------------------------------------------------------------
// Text.

class Face : public GlyphSource {
public:
    TEXTMETRIC metrics{};
    int underlineOffset = 1;  // rows below the baseline
    int lineThickness = 1;
    LineCache lines;
};

class TextEngine {
public:
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    void SetFolder(std::filesystem::path folder);
    // Null with the error set when the face's file cannot be read.
    std::shared_ptr<Face> Realise(const LOGFONT& font, DWORD& error);

private:
    struct Library;
    std::unique_ptr<Library> library_;
    std::filesystem::path folder_;
    std::map<std::string, std::weak_ptr<Face>> faces_;
};

// The realised face of the DC's font; null with the last error set when it has none.
Face* FaceOf(Gdi& gdi, Lock& lock, const DC& dc);

// Code points of UTF-16 text (a lone surrogate stands for itself).
std::u32string Decode(const WCHAR* text, std::size_t count);

}  // namespace ce::gdi
