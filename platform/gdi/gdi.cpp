/*
 * Implements a small graphics interface: rectangle arithmetic, a handle table of brushes, pens,
 * fonts, palettes, bitmaps and DCs, and conversion between colours and stored pixels. Handle
 * functions fetch the current device's Gdi, take its mutex, resolve the handle to an object and
 * then act, passing the held lock down as an argument. Objects other than stock ones are charged
 * against a memory limit when added and refunded when removed. DCs refer to other objects by
 * handle; selection counts, or the selectedInto holder for bitmaps, stop DeleteObject from
 * removing what is selected. For drawing, MakeCanvas and MakeSource turn a handle into bitmap,
 * palette and offset, while Encode and ReadPixel translate colours.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/device/device.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"
#include "platform/kernel.h"

namespace ce {

using detail::Fail;
using gdi::Lock;
using gdi::Quad;

namespace {

// 32-bit wrap, as the phone's processor computes rectangle coordinates.
LONG Wrap(std::int64_t value) { return static_cast<LONG>(static_cast<std::uint32_t>(value)); }

bool Empty(const RECT& r) { return gdi::Empty(r); }

void Zero(RECT* r) { *r = RECT{0, 0, 0, 0}; }

// The 20 static colours of the default palette.
constexpr PALETTEENTRY kDefaultPalette[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

RGBQUAD EntryOr(const gdi::Palette& palette, std::size_t index) {
    // An index past the end reads as black, so short palettes need no check by the caller.
    if (index >= palette.entries.size()) return Quad(0, 0, 0);
    const PALETTEENTRY& e = palette.entries[index];
    return Quad(e.peRed, e.peGreen, e.peBlue);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rectangles

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
    if (!rect) return FALSE;
    Zero(rect);
    return TRUE;
}

BOOL CopyRect(RECT* dest, const RECT* source) {
    if (!dest || !source) return FALSE;
    *dest = *source;
    return TRUE;
}

// A null pointer counts as empty and gives TRUE, whereas the other rectangle functions answer
// FALSE for null.
BOOL IsRectEmpty(const RECT* rect) { return !rect || Empty(*rect) ? TRUE : FALSE; }

BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    // Compares coordinates only, so two empty rectangles at different positions are not equal.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT point) {
    if (!rect) return FALSE;
    // Left and top edges are inside, right and bottom outside: (0,0,10,10) holds (9,9) but not
    // (10,10). Edges are not put in order first, so a rectangle with left beyond right holds no
    // point.
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    // The sum is made in 64 bits and then cut back to 32, so running past the LONG range wraps
    // instead of being signed overflow: 2147483647 + 1 becomes -2147483648. Negative dx or dy
    // shrink the rectangle and may cross its edges, which is left as it falls.
    rect->left = Wrap(std::int64_t{rect->left} - dx);
    rect->right = Wrap(std::int64_t{rect->right} + dx);
    rect->top = Wrap(std::int64_t{rect->top} - dy);
    rect->bottom = Wrap(std::int64_t{rect->bottom} + dy);
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    // Same 64-bit sum and wrap as InflateRect, but both edges move the same way, so the size is
    // kept modulo 2^32.
    rect->left = Wrap(std::int64_t{rect->left} + dx);
    rect->right = Wrap(std::int64_t{rect->right} + dx);
    rect->top = Wrap(std::int64_t{rect->top} + dy);
    rect->bottom = Wrap(std::int64_t{rect->bottom} + dy);
    return TRUE;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // Built in a local before dest is written, so dest may be the same rectangle as a or b.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    // Rectangles that lie apart produce crossed edges here; dest then gets zeros rather than those
    // edges.
    if (Empty(r)) {
        Zero(dest);
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // Copies are taken first because dest may alias a or b.
    const RECT ra = *a;
    const RECT rb = *b;
    // An empty operand is left out instead of stretching the result: joining (0,0,0,0) with
    // (5,5,9,9) gives (5,5,9,9), not (0,0,9,9). With both empty, dest is zeroed and the result is
    // FALSE.
    if (Empty(ra)) {
        if (Empty(rb)) {
            Zero(dest);
            return FALSE;
        }
        *dest = rb;
    } else if (Empty(rb)) {
        *dest = ra;
    } else {
        *dest = RECT{std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
                     std::max(ra.bottom, rb.bottom)};
    }
    return TRUE;
}

// Cuts b out of a only when what remains is still one rectangle, that is, when the overlap spans
// the full height or width of a and touches one of its other sides. In the remaining cases a is
// returned whole. For a = (0,0,10,10) and b = (5,0,20,10) the overlap is (5,0,10,10), so right
// becomes 5 and the result is (0,0,5,10).
BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    const RECT ra = *a;
    const RECT rb = *b;
    if (Empty(ra)) {
        Zero(dest);
        return FALSE;
    }
    RECT result = ra;
    RECT common;
    if (IntersectRect(&common, &ra, &rb)) {
        // b covers a entirely, so nothing is left.
        if (EqualRect(&common, &ra)) {
            Zero(dest);
            return FALSE;
        }
        // Full-height overlap: trim the left or right side. If it touches neither side, b splits a
        // into two pieces and result stays equal to ra.
        if (common.top == ra.top && common.bottom == ra.bottom) {
            if (common.left == ra.left) {
                result.left = common.right;
            } else if (common.right == ra.right) {
                result.right = common.left;
            }
        } else if (common.left == ra.left && common.right == ra.right) {
            // Full-width overlap: the same choice between top and bottom.
            if (common.top == ra.top) {
                result.top = common.bottom;
            } else if (common.bottom == ra.bottom) {
                result.bottom = common.top;
            }
        }
    }
    *dest = result;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The object model

namespace gdi {

// Returns the colour table as seen through a palette. Tables that hold real colours, or a null
// palette, give the stored colors; a DIB_PAL_COLORS table is looked up afresh, so a changed
// palette shows without touching the pixels. Indices beyond the palette keep the zeroed entry,
// which is black. The result is a new vector on each call, so fetch it once per drawing operation
// rather than per pixel.
std::vector<RGBQUAD> Bitmap::ColorsThrough(const Palette* palette) const {
    if (usage != DIB_PAL_COLORS || !palette) return colors;
    // Every blit from an icon strip comes here: one pass without a growing vector.
    std::vector<RGBQUAD> table(paletteIndices.size());
    const std::size_t entries = palette->entries.size();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const WORD index = paletteIndices[i];
        if (index < entries) {
            const PALETTEENTRY& e = palette->entries[index];
            table[i] = Quad(e.peRed, e.peGreen, e.peBlue);
        }
    }
    return table;
}

// Resolve runs first because color may be a palette reference; Encode then needs a plain RGB value
// to pack or to match against the table.
DWORD Bitmap::PixelFor(COLORREF color, const Palette& palette) const {
    return Encode(format, Resolve(color, palette), ColorsThrough(&palette));
}

// Fills the part of area that lies inside the bitmap with an already encoded pixel value. Crossed
// edges are swapped first, so (10,10,3,3) fills the same pixels as (3,3,10,10). Clipping here is
// what keeps the raw row writes below within the pixel buffer.
void Bitmap::Fill(const RECT& area, DWORD pixel) {
    const RECT rect = Normalised(area);
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min(rect.right, width);
    const LONG bottom = std::min(rect.bottom, height);
    if (left >= right || top >= bottom) return;
    const std::size_t count = static_cast<std::size_t>(right - left);
    for (LONG y = top; y < bottom; ++y) {
        BYTE* row = Row(y);
        switch (format) {
            case PixelFormat::Index8: std::memset(row + left, static_cast<int>(pixel & 0xFF), count); break;
            case PixelFormat::Rgb565:
            case PixelFormat::Rgb555: {
                const WORD p = static_cast<WORD>(pixel);
                // When both bytes of the 16-bit pixel match, as in 0x0000 or 0xFFFF, a byte fill
                // gives the right pattern; 0xF800 needs the word route.
                if ((p & 0xFF) == (p >> 8)) {
                    std::memset(row + 2 * static_cast<std::size_t>(left), p & 0xFF, 2 * count);
                } else if (y == top) {
                    // Build the row once, then copy it down (every scratch image is cleared to its
                    // key so).
                    std::fill_n(reinterpret_cast<WORD*>(row) + left, count, p);
                } else {
                    // The top row is complete by now because y starts at top, and distinct rows do
                    // not overlap, so memcpy is allowed.
                    std::memcpy(row + 2 * static_cast<std::size_t>(left), Row(top) + 2 * static_cast<std::size_t>(left),
                                2 * count);
                }
                break;
            }
            default:
                // Mono packs several pixels in a byte and Bgr24 has three-byte pixels, so both go
                // pixel by pixel.
                for (LONG x = left; x < right; ++x) WritePixel(format, row, x, pixel);
                break;
        }
    }
}

}  // namespace gdi

namespace {

std::unique_ptr<gdi::Brush> MakeBrush(UINT style, COLORREF color, bool stock) {
    auto brush = std::make_unique<gdi::Brush>();
    brush->style = style;
    brush->color = color;
    brush->stock = stock;
    return brush;
}

std::unique_ptr<gdi::Pen> MakePen(int style, int width, COLORREF color, bool stock) {
    auto pen = std::make_unique<gdi::Pen>();
    pen->style = style;
    pen->width = width;
    pen->color = color;
    pen->stock = stock;
    return pen;
}

}  // namespace

// Builds the stock objects under the lock. They carry the stock flag, so Add charges no memory for
// them, Remove ignores them and ObjectCount leaves them out. FreshDC relies on the default
// palette, white brush, black pen and system font being present, as it uses them without a null
// check.
Gdi::Gdi() : text_(std::make_unique<gdi::TextEngine>()) {
    auto lock = Lock();

    auto palette = std::make_unique<gdi::Palette>();
    palette->stock = true;
    palette->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    stockPalette_ = static_cast<HPALETTE>(Add(lock, std::move(palette)));
    stock_[DEFAULT_PALETTE] = stockPalette_;

    // What a memory DC holds before a program selects its own bitmap.
    auto bitmap = std::make_unique<gdi::Bitmap>();
    // Being stock, this one bitmap can sit in many DCs at once; selectedInto is not recorded for
    // it.
    bitmap->stock = true;
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->bitCount = 1;
    bitmap->format = gdi::PixelFormat::Mono;
    // One pixel of one bit still takes a full row, and rows are padded to four bytes.
    bitmap->stride = 4;
    bitmap->topDown = true;
    bitmap->pixels.assign(4, 0);
    // Bit value 0 reads as black and 1 as white.
    bitmap->colors = {Quad(0, 0, 0), Quad(255, 255, 255)};
    stockBitmap_ = static_cast<HBITMAP>(Add(lock, std::move(bitmap)));

    stock_[WHITE_BRUSH] = Add(lock, MakeBrush(BS_SOLID, RGB(255, 255, 255), true));
    stock_[LTGRAY_BRUSH] = Add(lock, MakeBrush(BS_SOLID, RGB(192, 192, 192), true));
    stock_[GRAY_BRUSH] = Add(lock, MakeBrush(BS_SOLID, RGB(128, 128, 128), true));
    stock_[DKGRAY_BRUSH] = Add(lock, MakeBrush(BS_SOLID, RGB(64, 64, 64), true));
    stock_[BLACK_BRUSH] = Add(lock, MakeBrush(BS_SOLID, RGB(0, 0, 0), true));
    stock_[NULL_BRUSH] = Add(lock, MakeBrush(BS_NULL, 0, true));
    stock_[WHITE_PEN] = Add(lock, MakePen(PS_SOLID, 1, RGB(255, 255, 255), true));
    stock_[BLACK_PEN] = Add(lock, MakePen(PS_SOLID, 1, RGB(0, 0, 0), true));
    stock_[NULL_PEN] = Add(lock, MakePen(PS_NULL, 1, 0, true));

    auto font = std::make_unique<gdi::Font>();
    font->stock = true;
    const char16_t system[] = u"System";
    // std::end of the array takes in the terminating null, so the face name is ended properly.
    std::copy(std::begin(system), std::end(system), font->logical.lfFaceName);
    font->logical.lfWeight = FW_NORMAL;
    stock_[SYSTEM_FONT] = Add(lock, std::move(font));
}

Gdi::~Gdi() {
    // Faces go before the engine that made them.
    objects_.clear();
}

void Gdi::SetMemoryLimit(std::size_t bytes) {
    auto lock = Lock();
    // Lowering the limit below current use evicts nothing; Fits simply refuses new objects until
    // enough are removed.
    memoryLimit_ = bytes;
}

std::size_t Gdi::MemoryInUse() const {
    auto lock = Lock();
    return memoryInUse_;
}

std::size_t Gdi::ObjectCount() const {
    auto lock = Lock();
    // DCs, window DCs included, count as objects here.
    return objects_.size() - stockCount_;
}

void Gdi::SetFontFolder(std::filesystem::path folder) {
    auto lock = Lock();
    text_->SetFolder(std::move(folder));
}

// The returned lock is handed by reference to the methods that need it held; they do not lock
// themselves. The mutex is not recursive, so calling a function that locks, such as DeleteObject,
// while holding it would deadlock.
std::unique_lock<std::mutex> Gdi::Lock() const { return std::unique_lock<std::mutex>(mutex_); }

// Subtracts instead of adding so that a huge request cannot overflow, and the first test keeps the
// subtraction from going below zero. With a limit of 100 and 90 in use, 10 fits and 11 does not;
// with 120 in use not even 0 fits.
bool Gdi::Fits(std::unique_lock<std::mutex>&, std::size_t bytes) const {
    return memoryInUse_ <= memoryLimit_ && bytes <= memoryLimit_ - memoryInUse_;
}

// Takes ownership and returns the new handle. If the object does not fit, it is destroyed on
// return and the handle is null. The size is read before the move, and Remove asks Bytes() again,
// so that value must stay the same for the object's lifetime or the running total drifts.
HGDIOBJ Gdi::Add(std::unique_lock<std::mutex>& lock, std::unique_ptr<gdi::Object> object) {
    const std::size_t bytes = object->stock ? 0 : object->Bytes();
    if (!Fits(lock, bytes)) return Fail<HGDIOBJ>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    memoryInUse_ += bytes;
    if (object->stock) ++stockCount_;
    // A handle is a counter value, not an address. Add only moves next_ forward, so a stale handle
    // resolves to nothing rather than to a newer object, short of the counter wrapping.
    const std::uintptr_t key = next_;
    next_ += 4;
    objects_.emplace(key, std::move(object));
    return reinterpret_cast<HGDIOBJ>(key);
}

// Gives null for an unknown handle and does not check the kind. The pointer is owned by the table
// and is good only until the object is removed, so do not keep it after the lock is released.
gdi::Object* Gdi::Resolve(std::unique_lock<std::mutex>&, HGDIOBJ handle) const {
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second.get();
}

// Destroys the object without asking whether something still has it selected; callers settle that
// first, through ReleaseHeld for DCs or the check in DeleteObject. Unknown and stock handles are
// ignored.
void Gdi::Remove(std::unique_lock<std::mutex>&, HGDIOBJ handle) {
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end() || it->second->stock) return;
    // Must come before the erase, which destroys the object being measured.
    memoryInUse_ -= it->second->Bytes();
    objects_.erase(it);
}

// Takes no lock: the constructor fills stock_ and the methods here only read it afterwards.
// Locking would also deadlock FreshDC, which calls this with the mutex held.
HGDIOBJ Gdi::Stock(int which) const {
    const auto it = stock_.find(which);
    return it == stock_.end() ? nullptr : it->second;
}

gdi::TextEngine& Gdi::Text(std::unique_lock<std::mutex>&) { return *text_; }

namespace {

// Makes a DC holding the stock objects, not yet in the table. The caller adds it and must already
// hold the lock.
std::unique_ptr<gdi::DC> FreshDC(Gdi& gdi, Lock& lock) {
    auto context = std::make_unique<gdi::DC>();
    context->bitmap = gdi.StockBitmap();
    context->palette = gdi.StockPalette();
    context->brush = static_cast<HBRUSH>(gdi.Stock(WHITE_BRUSH));
    context->pen = static_cast<HPEN>(gdi.Stock(BLACK_PEN));
    context->font = static_cast<HFONT>(gdi.Stock(SYSTEM_FONT));
    for (HGDIOBJ held : {static_cast<HGDIOBJ>(context->palette), static_cast<HGDIOBJ>(context->brush),
                         static_cast<HGDIOBJ>(context->pen), static_cast<HGDIOBJ>(context->font)}) {
        // Counts the four held objects so that ReleaseHeld or a later selection can take the count
        // back evenly. The bitmap is absent because bitmaps are tracked by holder, and the stock
        // one has none.
        ++gdi.Resolve(lock, held)->selections;
    }
    return context;
}

// Lets go of what a DC holds, before it goes.
void ReleaseHeld(Gdi& gdi, Lock& lock, gdi::DC& context) {
    // A bitmap has a single holder instead of a count; clearing it lets the bitmap be deleted or
    // selected into another DC.
    if (auto* bitmap = gdi.ResolveAs<gdi::Bitmap>(lock, context.bitmap, gdi::Kind::Bitmap)) {
        if (!bitmap->stock && bitmap->selectedInto) bitmap->selectedInto = nullptr;
    }
    for (HGDIOBJ held : {static_cast<HGDIOBJ>(context.palette), static_cast<HGDIOBJ>(context.brush),
                         static_cast<HGDIOBJ>(context.pen), static_cast<HGDIOBJ>(context.font)}) {
        // Mirrors the increments in FreshDC, Swap and SelectPalette; missing one would leave the
        // object undeletable.
        if (gdi::Object* object = gdi.Resolve(lock, held)) --object->selections;
    }
}

}  // namespace

// Makes a DC that draws on a given bitmap at origin, limited to clip. The bitmap is set directly
// and its selectedInto is left alone, so several window DCs can share one bitmap. The caller holds
// the lock.
HDC Gdi::CreateWindowDC(std::unique_lock<std::mutex>& lock, HBITMAP bitmap, POINT origin, const RECT& clip) {
    auto context = FreshDC(*this, lock);
    context->bitmap = bitmap;
    context->window = true;
    context->origin = origin;
    context->clip = clip;
    return static_cast<HDC>(Add(lock, std::move(context)));
}

bool Gdi::DeleteWindowDC(std::unique_lock<std::mutex>& lock, HDC dc) {
    auto* context = ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    // Only window DCs go this way; DeleteDC handles the others and refuses these.
    if (!context || !context->window) return false;
    // Has to precede Remove, which destroys the context being read.
    ReleaseHeld(*this, lock, *context);
    Remove(lock, dc);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

namespace {

// The masks of a 16-bit section.
constexpr DWORD kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr DWORD kMasks555[3] = {0x7C00, 0x03E0, 0x001F};

// Room for bits of width x height at bitCount; false when they cannot be held at all.
bool RowBytes(std::uint64_t width, std::uint64_t height, WORD bitCount, std::size_t& stride, std::size_t& bytes) {
    // Rounds the row up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32
    // = 8 units, so 32 bytes.
    const std::uint64_t rowBytes = (width * bitCount + 31) / 32 * 4;
    // The row must fit the LONG stride. The height is tested by division before the product is
    // formed, so the multiplication cannot overflow. width must be at least 1, as both callers
    // ensure, or rowBytes would be zero in that division.
    if (rowBytes > static_cast<std::uint64_t>(std::numeric_limits<LONG>::max()) ||
        height > std::numeric_limits<std::uint64_t>::max() / rowBytes ||
        rowBytes * height > std::numeric_limits<std::size_t>::max()) {
        return false;
    }
    stride = static_cast<std::size_t>(rowBytes);
    bytes = static_cast<std::size_t>(rowBytes * height);
    return true;
}

// Allocates zeroed pixels and adds the bitmap. Fits is asked before allocating so that a request
// over the limit costs no memory; Add then tests the object's own Bytes().
HGDIOBJ AddBitmap(Gdi& gdi, Lock& lock, std::unique_ptr<gdi::Bitmap> bitmap, std::size_t bytes, void** bits) {
    if (!gdi.Fits(lock, bytes)) return Fail<HGDIOBJ>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    try {
        bitmap->pixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation into an ordinary error result, so the exception does not leave
        // the API call.
        return Fail<HGDIOBJ>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    // Taken before the bitmap is moved away. Moving the unique_ptr does not move the pixel buffer,
    // so the address stays good.
    void* pixels = bitmap->pixels.data();
    HGDIOBJ handle = gdi.Add(lock, std::move(bitmap));
    if (handle && bits) *bits = pixels;
    return handle;
}

}  // namespace

// Creates a bitmap whose pixels the program can reach directly through bits. The header is checked
// and the format chosen before the lock is taken, so bad arguments touch no shared state. dc is
// optional and serves only to resolve a DIB_PAL_COLORS table.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    static_cast<void>(offset);
    // Cleared first so that each later failure leaves the caller with null rather than an old
    // pointer.
    if (bits) *bits = nullptr;
    if (section) return Fail<HBITMAP>(ERROR_NOT_SUPPORTED, nullptr);
    if (!info) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
    BITMAPINFOHEADER header;
    // Copied out because info may not be suitably aligned for direct access.
    std::memcpy(&header, info, sizeof header);
    // Larger headers are accepted and only their common first part is used. Width must be
    // positive; height may be negative, which marks rows stored from the top down.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biPlanes != 1 || usage > DIB_PAL_COLORS) {
        return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // Masks or colours start after the header size that the caller states, not after
    // sizeof(BITMAPINFOHEADER).
    const BYTE* table = reinterpret_cast<const BYTE*>(info) + header.biSize;
    gdi::PixelFormat format;
    DWORD masks[3] = {0, 0, 0};
    switch (header.biBitCount) {
        case 8:
            if (header.biCompression != BI_RGB) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
            format = gdi::PixelFormat::Index8;
            break;
        case 24:
            if (header.biCompression != BI_RGB) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
            format = gdi::PixelFormat::Bgr24;
            break;
        case 16:
            if (header.biCompression == BI_BITFIELDS) {
                std::memcpy(masks, table, sizeof masks);
                // Only the 5-6-5 and 5-5-5 layouts have a pixel format here, so other masks are
                // refused.
                if (std::equal(masks, masks + 3, kMasks565)) {
                    format = gdi::PixelFormat::Rgb565;
                } else if (std::equal(masks, masks + 3, kMasks555)) {
                    format = gdi::PixelFormat::Rgb555;
                } else {
                    return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
                }
            } else if (header.biCompression == BI_RGB) {
                // Without explicit masks, 16 bits means 5-5-5; the masks are filled in so that
                // GetObject can report them.
                format = gdi::PixelFormat::Rgb555;
                std::copy(std::begin(kMasks555), std::end(kMasks555), masks);
            } else {
                return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
            }
            break;
        default: return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // For 8-bit images biClrUsed of 0 means the full 256 entries. Other depths get no table,
    // whatever biClrUsed says.
    const DWORD tableSize = header.biBitCount == 8 ? (header.biClrUsed ? header.biClrUsed : 256) : 0;
    // Bounds the table copies below, since biClrUsed comes from the caller.
    if (tableSize > 256) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);

    // Widened before negation because the lowest 32-bit value has no positive counterpart. A
    // height of -240 gives 240 rows.
    const std::uint64_t height = header.biHeight < 0 ? static_cast<std::uint64_t>(-std::int64_t{header.biHeight})
                                                     : static_cast<std::uint64_t>(header.biHeight);
    std::size_t stride = 0;
    std::size_t bytes = 0;
    if (!RowBytes(static_cast<std::uint64_t>(header.biWidth), height, header.biBitCount, stride, bytes)) {
        return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }

    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    const gdi::DC* owner = nullptr;
    if (dc) {
        owner = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
        if (!owner) return Fail<HBITMAP>(ERROR_INVALID_HANDLE, nullptr);
    }
    // An early refusal before the tables are built; AddBitmap repeats the test right before it
    // allocates.
    if (!gdi.Fits(lock, bytes)) return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);

    auto bitmap = std::make_unique<gdi::Bitmap>();
    bitmap->width = header.biWidth;
    bitmap->height = static_cast<LONG>(height);
    bitmap->bitCount = header.biBitCount;
    bitmap->format = format;
    bitmap->stride = static_cast<LONG>(stride);
    bitmap->topDown = header.biHeight < 0;
    bitmap->section = true;
    // usage only matters where there is a table, so deeper formats are forced to DIB_RGB_COLORS.
    bitmap->usage = header.biBitCount == 8 ? usage : DIB_RGB_COLORS;
    bitmap->header = header;
    // Replaces the caller's figure with the computed size, capped at what the 32-bit field can
    // hold.
    bitmap->header.biSizeImage = static_cast<DWORD>(std::min<std::size_t>(bytes, 0xFFFFFFFF));
    std::copy(std::begin(masks), std::end(masks), bitmap->masks);
    if (bitmap->usage == DIB_RGB_COLORS) {
        bitmap->colors.resize(tableSize);
        if (tableSize) std::memcpy(bitmap->colors.data(), table, tableSize * sizeof(RGBQUAD));
    } else {
        bitmap->paletteIndices.resize(tableSize);
        // A DIB_PAL_COLORS table holds 16-bit palette indices, not RGBQUADs, so its entries are
        // two bytes wide.
        if (tableSize) std::memcpy(bitmap->paletteIndices.data(), table, tableSize * sizeof(WORD));
        // Keeps a snapshot of the colours under the DC's palette, or the stock one without a DC.
        // ColorsThrough falls back on it when no palette is given, as for a bitmap that is not
        // selected.
        bitmap->colors = bitmap->ColorsThrough(&gdi::PaletteOf(gdi, lock, owner));
    }
    return static_cast<HBITMAP>(AddBitmap(gdi, lock, std::move(bitmap), bytes, bits));
}

// Makes a bitmap in the format of the one held by a memory DC; a window DC or a null dc gives
// 5-6-5. A fresh memory DC holds the 1x1 monochrome stock bitmap, so the result is monochrome
// until another bitmap is selected.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (width <= 0 || height <= 0) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto bitmap = std::make_unique<gdi::Bitmap>();
    bitmap->format = gdi::PixelFormat::Rgb565;
    bitmap->bitCount = 16;
    std::copy(std::begin(kMasks565), std::end(kMasks565), bitmap->masks);
    if (dc) {
        auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
        if (!context) return Fail<HBITMAP>(ERROR_INVALID_HANDLE, nullptr);
        const auto* held = gdi.ResolveAs<gdi::Bitmap>(lock, context->bitmap, gdi::Kind::Bitmap);
        if (!context->window && held) {
            bitmap->format = held->format;
            bitmap->bitCount = held->bitCount;
            // The colours are resolved through the DC's current palette and stored as plain
            // values. The index table is not copied.
            bitmap->colors = held->ColorsThrough(&gdi::PaletteOf(gdi, lock, context));
            std::copy(std::begin(held->masks), std::end(held->masks), bitmap->masks);
        }
    }
    std::size_t stride = 0;
    std::size_t bytes = 0;
    if (!RowBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), bitmap->bitCount, stride,
                  bytes)) {
        return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = static_cast<LONG>(stride);
    bitmap->topDown = true;
    // No address is handed out, as this call has no bits parameter.
    return static_cast<HBITMAP>(AddBitmap(gdi, lock, std::move(bitmap), bytes, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette) return Fail<HPALETTE>(ERROR_INVALID_PARAMETER, nullptr);
    // The version and entry count are the two leading WORDs, copied out so that alignment does not
    // matter.
    WORD head[2];
    std::memcpy(head, palette, sizeof head);
    if (head[0] != kPaletteVersion || head[1] == 0 || head[1] > kMaxPaletteEntries) {
        return Fail<HPALETTE>(ERROR_INVALID_PARAMETER, nullptr);
    }
    auto object = std::make_unique<gdi::Palette>();
    const auto* entries = reinterpret_cast<const PALETTEENTRY*>(reinterpret_cast<const BYTE*>(palette) +
                                                                 offsetof(LOGPALETTE, palPalEntry));
    // Reads as many entries as the header claims, so the caller's block must really be that long.
    object->entries.assign(entries, entries + head[1]);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    return static_cast<HPALETTE>(gdi.Add(lock, std::move(object)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    const auto* object = gdi.ResolveAs<gdi::Palette>(lock, palette, gdi::Kind::Palette);
    if (!object) return Fail<UINT>(ERROR_INVALID_HANDLE, 0);
    const std::size_t size = object->entries.size();
    // A null buffer asks for the palette's total size; start and count are ignored.
    if (!entries) return static_cast<UINT>(size);
    // Also keeps size - start below from wrapping. With 20 entries, start 16 and count 10, n
    // becomes 4.
    if (start >= size) return 0;
    const std::size_t n = std::min<std::size_t>(count, size - start);
    std::copy_n(object->entries.begin() + start, n, entries);
    return static_cast<UINT>(n);
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto* object = gdi.ResolveAs<gdi::Palette>(lock, palette, gdi::Kind::Palette);
    if (!object) return Fail<UINT>(ERROR_INVALID_HANDLE, 0);
    if (!entries) return Fail<UINT>(ERROR_INVALID_PARAMETER, 0);
    // The stock palette is shared by new DCs and is the fallback of PaletteOf, so it may not
    // change.
    if (object->stock) return Fail<UINT>(ERROR_INVALID_PARAMETER, 0);
    const std::size_t size = object->entries.size();
    if (start >= size) return 0;
    const std::size_t n = std::min<std::size_t>(count, size - start);
    // Nothing is redrawn. DIB_PAL_COLORS bitmaps pick up the new entries when their table is next
    // resolved.
    std::copy_n(entries, n, object->entries.begin() + start);
    return static_cast<UINT>(n);
}

// Puts a palette into a DC and returns the previous one so that the caller can restore it.
// forceBackground has no effect.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
    static_cast<void>(forceBackground);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    auto* object = gdi.ResolveAs<gdi::Palette>(lock, palette, gdi::Kind::Palette);
    if (!context || !object) return Fail<HPALETTE>(ERROR_INVALID_HANDLE, nullptr);
    const HPALETTE previous = context->palette;
    if (previous == palette) return previous;
    // The old palette loses a count and the new one gains it, which is what later allows or bars
    // DeleteObject.
    if (auto* old = gdi.ResolveAs<gdi::Palette>(lock, previous, gdi::Kind::Palette)) --old->selections;
    ++object->selections;
    context->palette = palette;
    return previous;
}

// Maps nothing; it reports how many entries the DC's palette has, and GDI_ERROR for a bad handle.
UINT RealizePalette(HDC dc) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    const auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<UINT>(ERROR_INVALID_HANDLE, GDI_ERROR);
    return static_cast<UINT>(gdi::PaletteOf(gdi, lock, context).entries.size());
}

HGDIOBJ GetStockObject(int which) {
    HGDIOBJ object = gdi::TheGdi().Stock(which);
    return object ? object : Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
}

// ---------------------------------------------------------------------------------------------
// DCs

HDC CreateCompatibleDC(HDC dc) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    // dc is only checked for validity. Nothing is copied from it, so the new DC starts with the
    // stock objects.
    if (dc && !gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC)) return Fail<HDC>(ERROR_INVALID_HANDLE, nullptr);
    return static_cast<HDC>(gdi.Add(lock, FreshDC(gdi, lock)));
}

BOOL DeleteDC(HDC dc) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    // Window DCs are removed through DeleteWindowDC, by code that already holds the lock.
    if (context->window) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    ReleaseHeld(gdi, lock, *context);
    gdi.Remove(lock, dc);
    return TRUE;
}

namespace {

// Swaps the DC's brush, pen or font for object; returns the previous one.
template <class Handle>
HGDIOBJ Swap(Gdi& gdi, Lock& lock, Handle& slot, gdi::Object& object, HGDIOBJ handle) {
    const HGDIOBJ previous = slot;
    // Reselecting the current object changes nothing, so its count stays at one for this DC.
    if (previous == handle) return previous;
    if (gdi::Object* old = gdi.Resolve(lock, previous)) --old->selections;
    ++object.selections;
    slot = static_cast<Handle>(handle);
    return previous;
}

}  // namespace

// Selects a brush, pen, font or bitmap according to the object's own kind and returns what it
// replaces. Palettes are refused here and go through SelectPalette. Bitmaps take a separate path
// because each non-stock one may be held by a single DC.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    gdi::Object* target = gdi.Resolve(lock, object);
    if (!context || !target) return Fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
    switch (target->kind) {
        case gdi::Kind::Brush: return Swap(gdi, lock, context->brush, *target, object);
        case gdi::Kind::Pen: return Swap(gdi, lock, context->pen, *target, object);
        case gdi::Kind::Font: return Swap(gdi, lock, context->font, *target, object);
        case gdi::Kind::Bitmap: break;
        default: return Fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
    }
    auto* bitmap = static_cast<gdi::Bitmap*>(target);
    // A window DC keeps the bitmap it was created with.
    if (context->window) return Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
    const HBITMAP handle = static_cast<HBITMAP>(object);
    const HBITMAP previous = context->bitmap;
    // Must come before the holder test: a bitmap already in this DC has selectedInto set and would
    // otherwise be refused.
    if (previous == handle) return previous;
    if (!bitmap->stock && bitmap->selectedInto) return Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
    if (auto* old = gdi.ResolveAs<gdi::Bitmap>(lock, previous, gdi::Kind::Bitmap)) {
        // Frees the outgoing bitmap for deletion or for another DC.
        if (!old->stock) old->selectedInto = nullptr;
    }
    if (!bitmap->stock) bitmap->selectedInto = dc;
    context->bitmap = handle;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    gdi::Object* target = gdi.Resolve(lock, object);
    if (!target || target->kind == gdi::Kind::DC) return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    // Reports success but deletes nothing, so a program may pass stock handles here without harm.
    if (target->stock) return TRUE;
    // Bitmaps record their holder and the other kinds a count, so the in-use test differs.
    const bool selected = target->kind == gdi::Kind::Bitmap ? static_cast<gdi::Bitmap*>(target)->selectedInto != nullptr
                                                            : target->selections > 0;
    if (selected) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    gdi.Remove(lock, object);
    return TRUE;
}

namespace {

// Copies a whole record or nothing. A null buffer asks for the size needed; a buffer that is too
// small fails without a partial copy.
template <class Record>
int Give(const Record& record, int size, void* buffer) {
    if (!buffer) return static_cast<int>(sizeof(Record));
    if (size < static_cast<int>(sizeof(Record))) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    std::memcpy(buffer, &record, sizeof record);
    return static_cast<int>(sizeof record);
}

}  // namespace

int GetObject(HGDIOBJ object, int size, void* buffer) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    gdi::Object* target = gdi.Resolve(lock, object);
    if (!target || target->kind == gdi::Kind::DC) return Fail<int>(ERROR_INVALID_HANDLE, 0);

    switch (target->kind) {
        case gdi::Kind::Palette:
            // The record for a palette is just its entry count, as a WORD.
            return Give(static_cast<WORD>(static_cast<gdi::Palette*>(target)->entries.size()), size, buffer);
        case gdi::Kind::Brush: {
            const auto* brush = static_cast<gdi::Brush*>(target);
            return Give(LOGBRUSH{brush->style, brush->color, 0}, size, buffer);
        }
        case gdi::Kind::Pen: {
            const auto* pen = static_cast<gdi::Pen*>(target);
            return Give(LOGPEN{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->color}, size, buffer);
        }
        case gdi::Kind::Font: return Give(static_cast<gdi::Font*>(target)->logical, size, buffer);
        default: break;
    }

    auto* bitmap = static_cast<gdi::Bitmap*>(target);
    // A section answers with the longer DIBSECTION, whose first member is the BITMAP that other
    // bitmaps give.
    const int full = static_cast<int>(bitmap->section ? sizeof(DIBSECTION) : sizeof(BITMAP));
    if (!buffer) return full;
    if (size < static_cast<int>(sizeof(BITMAP))) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    // Zeroed so that fields not set below, such as the masks of an 8-bit section, reach the caller
    // as zero.
    DIBSECTION record{};
    record.dsBm.bmType = 0;
    record.dsBm.bmWidth = bitmap->width;
    record.dsBm.bmHeight = bitmap->height;
    // Sections report their 4-byte rows; device bitmaps the platform's 2-byte rows.
    record.dsBm.bmWidthBytes = bitmap->section ? bitmap->stride : (bitmap->width * bitmap->bitCount + 15) / 16 * 2;
    record.dsBm.bmPlanes = 1;
    record.dsBm.bmBitsPixel = bitmap->bitCount;
    // Only sections expose their pixels. The pointer goes stale when the bitmap is deleted.
    record.dsBm.bmBits = bitmap->section ? bitmap->pixels.data() : nullptr;
    // A section queried with room for only a BITMAP still succeeds, with the short record.
    if (!bitmap->section || size < static_cast<int>(sizeof(DIBSECTION))) {
        std::memcpy(buffer, &record.dsBm, sizeof(BITMAP));
        return static_cast<int>(sizeof(BITMAP));
    }
    record.dsBmih = bitmap->header;
    if (bitmap->bitCount == 16) std::copy(std::begin(bitmap->masks), std::end(bitmap->masks), record.dsBitfields);
    std::memcpy(buffer, &record, sizeof record);
    return static_cast<int>(sizeof record);
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    const auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
    switch (type) {
        case OBJ_PEN: return context->pen;
        case OBJ_BRUSH: return context->brush;
        case OBJ_PAL: return context->palette;
        case OBJ_FONT: return context->font;
        case OBJ_BITMAP: return context->bitmap;
        default: return Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
    }
}

namespace {

// Reads or changes one field of a DC under the lock; `bad` for a handle that is not a DC.
template <class T, class F>
T WithDC(HDC dc, T bad, F&& f) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<T>(ERROR_INVALID_HANDLE, bad);
    // f runs with the mutex held, so it must not call anything that takes the lock.
    return f(*context);
}

}  // namespace

COLORREF SetBkColor(HDC dc, COLORREF color) {
    // The colour is stored as given; a palette reference is not resolved here.
    return WithDC(dc, CLR_INVALID, [&](gdi::DC& c) { return std::exchange(c.bkColor, color); });
}

COLORREF GetBkColor(HDC dc) {
    return WithDC(dc, CLR_INVALID, [](gdi::DC& c) { return c.bkColor; });
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    return WithDC(dc, CLR_INVALID, [&](gdi::DC& c) { return std::exchange(c.textColor, color); });
}

COLORREF GetTextColor(HDC dc) {
    return WithDC(dc, CLR_INVALID, [](gdi::DC& c) { return c.textColor; });
}

int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        // Goes through WithDC even though the mode is bad, so that an invalid handle is still the
        // error reported first.
        return WithDC(dc, 0, [](gdi::DC&) { return Fail<int>(ERROR_INVALID_PARAMETER, 0); });
    }
    return WithDC(dc, 0, [&](gdi::DC& c) { return std::exchange(c.bkMode, mode); });
}

int GetBkMode(HDC dc) {
    return WithDC(dc, 0, [](gdi::DC& c) { return c.bkMode; });
}

int SetStretchBltMode(HDC dc, int mode) {
    // Accepts the whole range from BLACKONWHITE to BILINEAR, ends included.
    if (mode < BLACKONWHITE || mode > BILINEAR) {
        return WithDC(dc, 0, [](gdi::DC&) { return Fail<int>(ERROR_INVALID_PARAMETER, 0); });
    }
    return WithDC(dc, 0, [&](gdi::DC& c) { return std::exchange(c.stretchMode, mode); });
}

int GetStretchBltMode(HDC dc) {
    return WithDC(dc, 0, [](gdi::DC& c) { return c.stretchMode; });
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    return WithDC(dc, FALSE, [&](gdi::DC& c) {
        // Saved before the new origin is stored, as the next line overwrites it.
        if (previous) *previous = c.viewport;
        c.viewport = POINT{x, y};
        return TRUE;
    });
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
    if (!origin) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return WithDC(dc, FALSE, [&](gdi::DC& c) {
        *origin = c.viewport;
        return TRUE;
    });
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

namespace gdi {

Gdi& TheGdi() { return Device::Current().gdi(); }

// Value form of IntersectRect for internal use: no overlap gives the zero rectangle instead of a
// FALSE result.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (Empty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

// Swaps crossed edges, so (10,0,3,5) becomes (3,0,10,5).
RECT Normalised(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Plain LONG sums without the wrapping of OffsetRect, so coordinates and shift must stay within
// range.
RECT Moved(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// Gives the DC's palette, or the stock one if there is no DC or its handle no longer resolves. The
// final dereference relies on the stock palette being present for the life of the Gdi. The
// reference must not outlive the lock.
const Palette& PaletteOf(Gdi& gdi, Lock& lock, const DC* dc) {
    const Palette* palette = dc ? gdi.ResolveAs<Palette>(lock, dc->palette, Kind::Palette) : nullptr;
    if (!palette) palette = gdi.ResolveAs<Palette>(lock, gdi.StockPalette(), Kind::Palette);
    return *palette;
}

COLORREF Resolve(COLORREF color, const Palette& palette) {
    // A high byte of 1 marks a palette index in the low 16 bits: 0x01000003 under the default
    // palette is its entry 3, (128,128,0). With other high bytes, that byte is dropped and the
    // rest taken as RGB.
    if ((color >> 24) == 0x01) return ColorOf(EntryOr(palette, color & 0xFFFF));
    return color & 0x00FFFFFF;
}

// Decodes the pixel at x of a row. x is not checked, so callers must clip first. The table is used
// only by Mono and Index8, where a value beyond its end reads as black.
COLORREF ReadPixel(PixelFormat format, const BYTE* row, LONG x, const std::vector<RGBQUAD>& table) {
    switch (format) {
        case PixelFormat::Mono: {
            // The leftmost pixel is the top bit of a byte: x = 10 is byte 1, shifted right by 5.
            const std::size_t bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            return bit < table.size() ? ColorOf(table[bit]) : RGB(0, 0, 0);
        }
        case PixelFormat::Index8: {
            const std::size_t index = row[x];
            return index < table.size() ? ColorOf(table[index]) : RGB(0, 0, 0);
        }
        case PixelFormat::Rgb565: {
            WORD p;
            // memcpy makes no demand on the alignment of the row pointer.
            std::memcpy(&p, row + 2 * static_cast<std::size_t>(x), 2);
            return ColorOf565(p);
        }
        case PixelFormat::Rgb555: {
            WORD p;
            std::memcpy(&p, row + 2 * static_cast<std::size_t>(x), 2);
            const unsigned r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
            // Repeats the top three bits in the low ones so that the range reaches both ends: 31
            // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 3) | (g >> 2)),
                       static_cast<BYTE>((b << 3) | (b >> 2)));
        }
        case PixelFormat::Bgr24: {
            const BYTE* p = row + 3 * static_cast<std::size_t>(x);
            // Bytes lie in the order blue, green, red.
            return RGB(p[2], p[1], p[0]);
        }
    }
    return 0;
}

// Stores a value made by Encode for the same format. Like ReadPixel it trusts x, so clipping comes
// first.
void WritePixel(PixelFormat format, BYTE* row, LONG x, DWORD pixel) {
    switch (format) {
        case PixelFormat::Mono: {
            const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
            // A non-zero value sets the bit; neighbouring pixels in the byte are kept. For x = 10
            // the mask is 0x20 in byte 1.
            row[x >> 3] = static_cast<BYTE>(pixel ? row[x >> 3] | mask : row[x >> 3] & ~mask);
            break;
        }
        case PixelFormat::Index8: row[x] = static_cast<BYTE>(pixel); break;
        case PixelFormat::Rgb565:
        case PixelFormat::Rgb555: {
            const WORD p = static_cast<WORD>(pixel);
            std::memcpy(row + 2 * static_cast<std::size_t>(x), &p, 2);
            break;
        }
        case PixelFormat::Bgr24: {
            BYTE* p = row + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<BYTE>(pixel);
            p[1] = static_cast<BYTE>(pixel >> 8);
            p[2] = static_cast<BYTE>(pixel >> 16);
            break;
        }
    }
}

// Turns a plain RGB colour into the stored value of a format. Direct formats pack the channels;
// Mono and Index8 search the table for the nearest entry. Palette references must go through
// Resolve beforehand, since only the three channels are read.
DWORD Encode(PixelFormat format, COLORREF color, const std::vector<RGBQUAD>& table) {
    const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (format) {
        case PixelFormat::Rgb565: return Rgb565(color);
        // Drops the low three bits of each channel: (255,128,0) gives 31, 16 and 0, packed as
        // 0x7E00.
        case PixelFormat::Rgb555: return (DWORD{r} >> 3 << 10) | (DWORD{g} >> 3 << 5) | (DWORD{b} >> 3);
        case PixelFormat::Bgr24: return DWORD{b} | (DWORD{g} << 8) | (DWORD{r} << 16);
        case PixelFormat::Mono:
        case PixelFormat::Index8: break;
    }
    // Remains 0 if the table is empty.
    DWORD best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const long dr = long{table[i].rgbRed} - r;
        const long dg = long{table[i].rgbGreen} - g;
        const long db = long{table[i].rgbBlue} - b;
        // Squared distance in RGB. With a table of black and white, grey (100,100,100) is 30000
        // from black and 72075 from white, so black wins. The largest possible value, 195075, fits
        // a long easily.
        const long distance = dr * dr + dg * dg + db * db;
        // Strictly less, so among equal or duplicate entries the lowest index is chosen.
        if (distance < bestDistance) {
            best = static_cast<DWORD>(i);
            bestDistance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

// Encodes a run of colours, remembering table searches so that a repeated colour costs one lookup.
// Direct formats skip the cache because packing is cheap. Cached values depend on table_, so it
// must not change once encoding has begun.
DWORD Encoder::operator()(COLORREF color) {
    if (format_ != PixelFormat::Mono && format_ != PixelFormat::Index8) return Encode(format_, color, table_);
    const auto it = cache_.find(color);
    if (it != cache_.end()) return it->second;
    const DWORD pixel = Encode(format_, color, table_);
    cache_.emplace(color, pixel);
    return pixel;
}

void Canvas::Fill(const RECT& device, DWORD pixel) {
    // device must have its edges in order, since Intersect does not swap them as Bitmap::Fill
    // does.
    const RECT r = Intersect(device, clip);
    if (Empty(r)) return;
    bitmap->Fill(r, pixel);
}

// Gathers what is needed to draw on a DC. The canvas points into objects owned by the table, so
// use it only while the same lock is held. On failure the error is set and canvas is left
// unchanged.
bool MakeCanvas(Gdi& gdi, Lock& lock, HDC dc, Canvas& canvas) {
    auto* context = gdi.ResolveAs<DC>(lock, dc, Kind::DC);
    if (!context) return Fail<bool>(ERROR_INVALID_HANDLE, false);
    auto* bitmap = gdi.ResolveAs<Bitmap>(lock, context->bitmap, Kind::Bitmap);
    if (!bitmap) return Fail<bool>(ERROR_INVALID_HANDLE, false);
    canvas.dc = context;
    canvas.bitmap = bitmap;
    canvas.palette = &PaletteOf(gdi, lock, context);
    // Resolved once here, so drawing does not look up the palette for each pixel.
    canvas.table = bitmap->ColorsThrough(canvas.palette);
    // Logical coordinates plus this offset give bitmap coordinates: viewport (5,5) with origin
    // (0,26) gives (5,31).
    canvas.offset = POINT{context->viewport.x + context->origin.x, context->viewport.y + context->origin.y};
    const RECT bounds{0, 0, bitmap->width, bitmap->height};
    // Limiting to the bitmap's bounds matters for window DCs too, as their clip may reach beyond
    // the bitmap.
    canvas.clip = context->window ? Intersect(bounds, context->clip) : bounds;
    return true;
}

// Finds the bitmap to read from, given a DC or, where bitmapAllowed says so, a bitmap handle.
// Pointers in source last only as long as the lock. No clip is set up here, so the caller must
// keep its reads within the bitmap.
bool MakeSource(Gdi& gdi, Lock& lock, HANDLE handle, bool bitmapAllowed, Source& source) {
    Object* object = gdi.Resolve(lock, handle);
    if (object && object->kind == Kind::DC) {
        auto* context = static_cast<DC*>(object);
        source.bitmap = gdi.ResolveAs<Bitmap>(lock, context->bitmap, Kind::Bitmap);
        if (!source.bitmap) return Fail<bool>(ERROR_INVALID_HANDLE, false);
        source.palette = &PaletteOf(gdi, lock, context);
        source.offset = POINT{context->viewport.x + context->origin.x, context->viewport.y + context->origin.y};
        return true;
    }
    if (bitmapAllowed && object && object->kind == Kind::Bitmap) {
        source.bitmap = static_cast<Bitmap*>(object);
        // A bare bitmap borrows the palette of the DC that holds it. Without a holder the palette
        // is null, and ColorsThrough then returns the stored colours.
        const DC* holder = source.bitmap->selectedInto ? gdi.ResolveAs<DC>(lock, source.bitmap->selectedInto, Kind::DC)
                                                       : nullptr;
        source.palette = holder ? &PaletteOf(gdi, lock, holder) : nullptr;
        // The holder's viewport does not apply when the bitmap itself is named.
        source.offset = POINT{0, 0};
        return true;
    }
    return Fail<bool>(ERROR_INVALID_HANDLE, false);
}

}  // namespace gdi

}  // namespace ce
