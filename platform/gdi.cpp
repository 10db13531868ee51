/*
 * Implements rectangle arithmetic and a small drawing-object layer in which bitmaps, palettes and
 * DCs live in one table owned by the current device. Handles are keys into that table, so a call
 * takes the table's lock, resolves its handles to objects and works on them before the lock is
 * released. DCs refer to their bitmap and palette by handle, and the objects record being selected
 * so that deletion can be refused while they are in use. Painting goes from a DC's colour through
 * its palette to a pixel value, which is then written into the selected bitmap. Failures set the
 * last error and return the call's failure value.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/device.h"
#include "platform/kernel.h"

namespace ce {

namespace {

// 32-bit wrap, as the phone's processor computes rectangle coordinates.
LONG Wrap(std::int64_t value) { return static_cast<LONG>(static_cast<std::uint32_t>(value)); }

// A rectangle is empty when either extent is zero or negative, so {5, 0, 5, 10} and the inverted
// {9, 0, 3, 10} both count as empty.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void Zero(RECT* r) { *r = RECT{0, 0, 0, 0}; }

// The 20 static colours of the default palette.
constexpr PALETTEENTRY kDefaultPalette[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// Looked up afresh by each caller, so a handle is resolved in the table of whichever device is
// current at that moment.
Gdi& TheGdi() { return Device::Current().gdi(); }

// Records the error and yields the failure value in one expression. Callers passing nullptr name T
// explicitly, since deduction would otherwise give std::nullptr_t instead of the handle type.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// Takes red, green, blue but fills the struct blue first, which is the field order of RGBQUAD.
RGBQUAD Quad(BYTE red, BYTE green, BYTE blue) { return RGBQUAD{blue, green, red, 0}; }

// An index past the end of the palette gives black instead of failing, so colour tables and
// palette-index colours may hold indices the palette lacks.
RGBQUAD EntryOr(const gdi::Palette& palette, std::size_t index) {
    if (index >= palette.entries.size()) return Quad(0, 0, 0);
    const PALETTEENTRY& e = palette.entries[index];
    return Quad(e.peRed, e.peGreen, e.peBlue);
}

// The palette a DC draws through: its own, or the default one.
const gdi::Palette& PaletteOf(Gdi& gdi, std::unique_lock<std::mutex>& lock, const gdi::DC* dc) {
    // A null DC, or one whose palette handle no longer resolves, falls through to the stock
    // palette. The returned reference points into the object table, so it may be used only while
    // the caller still holds the lock.
    const gdi::Palette* palette =
        dc ? gdi.ResolveAs<gdi::Palette>(lock, dc->palette, gdi::Kind::Palette) : nullptr;
    // This lookup can be dereferenced without a test because Remove ignores stock objects, so the
    // stock palette stays in the table.
    if (!palette) palette = gdi.ResolveAs<gdi::Palette>(lock, gdi.StockPalette(), gdi::Kind::Palette);
    return *palette;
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

// A null rectangle counts as empty and gives TRUE, unlike the other rectangle calls, where null
// gives FALSE.
BOOL IsRectEmpty(const RECT* rect) { return !rect || Empty(*rect) ? TRUE : FALSE; }

// Compares coordinates only: two empty rectangles with different coordinates are unequal, and two
// null pointers give FALSE.
BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The left and top edges are inside, the right and bottom edges outside. For {0, 0, 10, 10} the
// point (0, 0) is in and (10, 5) is not, so adjoining rectangles never share a point.
BOOL PtInRect(const RECT* rect, POINT point) {
    if (!rect) return FALSE;
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

// Moves each edge outwards, so the width grows by twice dx; negative amounts shrink it. Nothing is
// clamped: {0, 0, 4, 4} with dx = -3 gives left 3 and right 1, an empty rectangle.
BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    // The sum is formed in 64 bits and then cut to 32, because signed 32-bit overflow is undefined
    // in C++. A left of -2147483648 with dx = 1 wraps to 2147483647.
    rect->left = Wrap(std::int64_t{rect->left} - dx);
    rect->right = Wrap(std::int64_t{rect->right} + dx);
    rect->top = Wrap(std::int64_t{rect->top} - dy);
    rect->bottom = Wrap(std::int64_t{rect->bottom} + dy);
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left = Wrap(std::int64_t{rect->left} + dx);
    rect->right = Wrap(std::int64_t{rect->right} + dx);
    rect->top = Wrap(std::int64_t{rect->top} + dy);
    rect->bottom = Wrap(std::int64_t{rect->bottom} + dy);
    return TRUE;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // The overlap is built in a local before dest is written, so dest may be the same rectangle as
    // a or b. Rectangles that merely touch give a zero extent and count as not overlapping.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (Empty(r)) {
        Zero(dest);
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

// Gives the smallest rectangle enclosing both. An empty input is ignored, whatever its
// coordinates, so it cannot stretch the result; two empty inputs zero dest and return FALSE.
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    const RECT ra = *a;
    const RECT rb = *b;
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

// Removes b from a only where the remainder is still a single rectangle; otherwise dest receives a
// unchanged and the call still returns TRUE. It returns FALSE, with dest zeroed, when a is empty
// or wholly covered.
BOOL SubtractRect(RECT* dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b) return FALSE;
    // Both inputs are copied first, so dest may alias either of them.
    const RECT ra = *a;
    const RECT rb = *b;
    if (Empty(ra)) {
        Zero(dest);
        return FALSE;
    }
    RECT result = ra;
    RECT common;
    if (IntersectRect(&common, &ra, &rb)) {
        if (EqualRect(&common, &ra)) {
            Zero(dest);
            return FALSE;
        }
        // The overlap must span the full height, or in the other branch the full width, and touch
        // one edge. With a = {0, 0, 10, 10} and b = {0, 0, 4, 20} the overlap is {0, 0, 4, 10}, so
        // left becomes 4. A corner overlap or a strip through the middle matches no case and
        // leaves a whole.
        if (common.top == ra.top && common.bottom == ra.bottom) {
            if (common.left == ra.left) {
                result.left = common.right;
            } else if (common.right == ra.right) {
                result.right = common.left;
            }
        } else if (common.left == ra.left && common.right == ra.right) {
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

// Turns a colour into the value Fill stores. A top byte of 0x01 marks the low 16 bits as an index
// into the given palette; any other top byte is ignored and the low three bytes are read as RGB.
DWORD Bitmap::PixelFor(COLORREF color, const Palette& palette) const {
    const RGBQUAD c = (color >> 24) == 0x01
                          ? EntryOr(palette, color & 0xFFFF)
                          : Quad(GetRValue(color), GetGValue(color), GetBValue(color));
    // 24-bit pixels hold the colour itself, with blue in the low byte, matching the order in which
    // Fill writes the three bytes.
    if (bitCount == 24) {
        return DWORD{c.rgbBlue} | (DWORD{c.rgbGreen} << 8) | (DWORD{c.rgbRed} << 16);
    }
    // Other depths take the table entry with the smallest squared RGB distance. The strict
    // comparison lets the lowest index win a tie, and an empty table gives 0. For (250, 0, 0)
    // against black and white, the distances are 62500 and 130075, so index 0 is chosen.
    DWORD best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const long dr = long{colors[i].rgbRed} - c.rgbRed;
        const long dg = long{colors[i].rgbGreen} - c.rgbGreen;
        const long db = long{colors[i].rgbBlue} - c.rgbBlue;
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = static_cast<DWORD>(i);
            bestDistance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

// Paints the half-open rectangle, clipped to the bitmap, so callers may pass coordinates outside
// it. The pixel must already be in this bitmap's format, as PixelFor returns it.
void Bitmap::Fill(const RECT& rect, DWORD pixel) {
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min(rect.right, width);
    const LONG bottom = std::min(rect.bottom, height);
    if (left >= right || top >= bottom) return;
    for (LONG y = top; y < bottom; ++y) {
        BYTE* row = Row(y);
        switch (bitCount) {
            case 1:
                for (LONG x = left; x < right; ++x) {
                    // The leftmost pixel is the highest bit of its byte: x = 10 lands in byte 1
                    // with mask 0x80 >> 2 = 0x20. Neighbouring pixels share the byte, so it is
                    // read, changed and written back.
                    const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
                    row[x >> 3] = static_cast<BYTE>(pixel ? row[x >> 3] | mask : row[x >> 3] & ~mask);
                }
                break;
            case 8:
                std::memset(row + left, static_cast<int>(pixel & 0xFF), static_cast<std::size_t>(right - left));
                break;
            case 24:
                for (LONG x = left; x < right; ++x) {
                    BYTE* p = row + static_cast<std::size_t>(x) * 3;
                    p[0] = static_cast<BYTE>(pixel);
                    p[1] = static_cast<BYTE>(pixel >> 8);
                    p[2] = static_cast<BYTE>(pixel >> 16);
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace gdi

Gdi::Gdi() {
    // Add requires a held lock, so the constructor takes it even while setting up its own stock
    // objects.
    auto lock = Lock();

    auto palette = std::make_unique<gdi::Palette>();
    palette->stock = true;
    palette->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    stockPalette_ = static_cast<HPALETTE>(Add(lock, std::move(palette)));

    // What a memory DC holds before a program selects its own bitmap.
    auto bitmap = std::make_unique<gdi::Bitmap>();
    // The stock flag has to be set before Add, which reads it to decide whether the object is
    // charged against the memory limit and counted as stock.
    bitmap->stock = true;
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->bitCount = 1;
    bitmap->stride = 4;
    bitmap->topDown = true;
    bitmap->pixels.assign(4, 0);
    // Index 0 is black and index 1 white, so the zeroed pixel starts black.
    bitmap->colors = {Quad(0, 0, 0), Quad(255, 255, 255)};
    stockBitmap_ = static_cast<HBITMAP>(Add(lock, std::move(bitmap)));
}

Gdi::~Gdi() = default;

// Lowering the limit below the present use frees nothing; it only makes Fits refuse further
// objects until enough have been removed.
void Gdi::SetMemoryLimit(std::size_t bytes) {
    auto lock = Lock();
    memoryLimit_ = bytes;
}

std::size_t Gdi::MemoryInUse() const {
    auto lock = Lock();
    return memoryInUse_;
}

std::size_t Gdi::ObjectCount() const {
    auto lock = Lock();
    // Stock objects are left out, so the count covers only what the programs have created and not
    // yet deleted.
    return objects_.size() - stockCount_;
}

// The returned lock is handed to Fits, Add, Resolve and Remove as a sign that the mutex is held;
// they do not lock it themselves. The mutex is not recursive, so SetMemoryLimit, MemoryInUse and
// ObjectCount must not be called by a thread that already holds it.
std::unique_lock<std::mutex> Gdi::Lock() const { return std::unique_lock<std::mutex>(mutex_); }

bool Gdi::Fits(std::unique_lock<std::mutex>&, std::size_t bytes) const {
    // The first test guards the unsigned subtraction: with a limit of 100 and 150 in use, 100 -
    // 150 would wrap to a huge number and let anything fit. Subtracting also avoids the overflow
    // that memoryInUse_ + bytes could give.
    return memoryInUse_ <= memoryLimit_ && bytes <= memoryLimit_ - memoryInUse_;
}

// Takes ownership and returns the new handle. When the object does not fit, it is destroyed on
// return and the caller gets null with the error already set.
HGDIOBJ Gdi::Add(std::unique_lock<std::mutex>& lock, std::unique_ptr<gdi::Object> object) {
    const std::size_t bytes = object->stock ? 0 : object->Bytes();
    if (!Fits(lock, bytes)) return Fail<HGDIOBJ>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    memoryInUse_ += bytes;
    if (object->stock) ++stockCount_;
    const std::uintptr_t key = next_;
    // Keys only move forward, so the handle of a removed object is not handed to a later one and a
    // stale handle resolves to nothing.
    next_ += 4;
    objects_.emplace(key, std::move(object));
    return reinterpret_cast<HGDIOBJ>(key);
}

// The pointer is borrowed from the table and stays valid only until the object is removed, so it
// should not be kept past the lock. An unknown handle gives null and leaves the last error alone.
gdi::Object* Gdi::Resolve(std::unique_lock<std::mutex>&, HGDIOBJ handle) const {
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second.get();
}

void Gdi::Remove(std::unique_lock<std::mutex>&, HGDIOBJ handle) {
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end() || it->second->stock) return;
    // Gives back what Add charged, so Bytes() must return the same amount here as it did then; a
    // change of an object's size in between would upset the total.
    memoryInUse_ -= it->second->Bytes();
    objects_.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    static_cast<void>(offset);
    // Cleared before any check, so each failure path leaves the caller with a null pixel pointer.
    if (bits) *bits = nullptr;
    if (section) return Fail<HBITMAP>(ERROR_NOT_SUPPORTED, nullptr);
    if (!info) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
    BITMAPINFOHEADER header;
    std::memcpy(&header, info, sizeof header);
    // Accepts uncompressed 8-bit and 24-bit images only. The width must be positive, but the
    // height may be negative, which marks rows stored top-down.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biPlanes != 1 || (header.biBitCount != 8 && header.biBitCount != 24) ||
        header.biCompression != BI_RGB || usage > DIB_PAL_COLORS) {
        return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // A count of 0 in an 8-bit header stands for the full 256 entries; 24-bit images get no table,
    // whatever the header says.
    const DWORD tableSize = header.biBitCount == 8 ? (header.biClrUsed ? header.biClrUsed : 256) : 0;
    if (tableSize > 256) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);

    const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
    // Widened before negation because -(-2147483648) does not fit in 32 bits.
    const std::uint64_t height = header.biHeight < 0 ? static_cast<std::uint64_t>(-std::int64_t{header.biHeight})
                                                     : static_cast<std::uint64_t>(header.biHeight);
    // Rows are padded to whole 32-bit units. A 24-bit image 5 pixels wide needs 120 bits: (120 +
    // 31) / 32 = 4 units, or 16 bytes.
    const std::uint64_t stride = (width * header.biBitCount + 31) / 32 * 4;
    // The height is compared with the maximum divided by stride before the product is formed, so
    // stride * height cannot wrap. The width is at least 1 here, so stride is never zero.
    if (stride > static_cast<std::uint64_t>(std::numeric_limits<LONG>::max()) ||
        height > std::numeric_limits<std::uint64_t>::max() / stride ||
        stride * height > std::numeric_limits<std::size_t>::max()) {
        return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    const std::size_t bytes = static_cast<std::size_t>(stride * height);

    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    const gdi::DC* owner = nullptr;
    if (dc) {
        owner = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
        if (!owner) return Fail<HBITMAP>(ERROR_INVALID_HANDLE, nullptr);
    }
    // Tested before allocating, so an oversized request is turned down without first claiming the
    // memory. Add repeats the test with the object's own Bytes().
    if (!gdi.Fits(lock, bytes)) return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);

    auto bitmap = std::make_unique<gdi::Bitmap>();
    bitmap->width = header.biWidth;
    bitmap->height = static_cast<LONG>(height);
    bitmap->bitCount = header.biBitCount;
    bitmap->stride = static_cast<LONG>(stride);
    bitmap->topDown = header.biHeight < 0;
    bitmap->section = true;
    bitmap->usage = usage;
    bitmap->header = header;
    bitmap->header.biSizeImage = static_cast<DWORD>(std::min<std::size_t>(bytes, 0xFFFFFFFF));
    // The table starts after biSize bytes, not after the 40-byte structure, so longer header
    // variants are skipped correctly.
    const BYTE* table = reinterpret_cast<const BYTE*>(info) + header.biSize;
    if (usage == DIB_RGB_COLORS) {
        bitmap->colors.resize(tableSize);
        if (tableSize) std::memcpy(bitmap->colors.data(), table, tableSize * sizeof(RGBQUAD));
    } else {
        bitmap->paletteIndices.resize(tableSize);
        if (tableSize) std::memcpy(bitmap->paletteIndices.data(), table, tableSize * sizeof(WORD));
        // Palette indices are turned into colours once, here, through the DC's palette or the
        // default one. Selecting another palette later does not change this bitmap's colours.
        const gdi::Palette& palette = PaletteOf(gdi, lock, owner);
        for (WORD index : bitmap->paletteIndices) bitmap->colors.push_back(EntryOr(palette, index));
    }
    // A request within the configured limit can still exceed what the host can supply, so that
    // failure is reported like the limit's own.
    try {
        bitmap->pixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    // Taken before the bitmap is moved away. Moving the unique_ptr does not move the bitmap, so
    // the address stays good until the bitmap is deleted.
    void* pixels = bitmap->pixels.data();
    HGDIOBJ handle = gdi.Add(lock, std::move(bitmap));
    if (handle && bits) *bits = pixels;
    return static_cast<HBITMAP>(handle);
}

// ---------------------------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette) return Fail<HPALETTE>(ERROR_INVALID_PARAMETER, nullptr);
    // The version and entry count are copied out and checked first, since the count decides how
    // many entries are then read from the caller's block.
    WORD head[2];
    std::memcpy(head, palette, sizeof head);
    if (head[0] != kPaletteVersion || head[1] == 0 || head[1] > kMaxPaletteEntries) {
        return Fail<HPALETTE>(ERROR_INVALID_PARAMETER, nullptr);
    }
    auto object = std::make_unique<gdi::Palette>();
    object->entries.resize(head[1]);
    std::memcpy(object->entries.data(), reinterpret_cast<const BYTE*>(palette) + offsetof(LOGPALETTE, palPalEntry),
                head[1] * sizeof(PALETTEENTRY));
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    return static_cast<HPALETTE>(gdi.Add(lock, std::move(object)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    const auto* object = gdi.ResolveAs<gdi::Palette>(lock, palette, gdi::Kind::Palette);
    if (!object) return Fail<UINT>(ERROR_INVALID_HANDLE, 0);
    const std::size_t size = object->entries.size();
    // A null buffer asks for the total number of entries; start and count are then ignored.
    if (!entries) return static_cast<UINT>(size);
    if (start >= size) return 0;
    // The request is cut to what remains: with 20 entries, start 18 and count 5 copy 2. A start at
    // or past the end returned 0 above without setting an error.
    const std::size_t n = std::min<std::size_t>(count, size - start);
    std::copy_n(object->entries.begin() + start, n, entries);
    return static_cast<UINT>(n);
}

// Returns the palette it replaces, so a caller can put it back later. A created palette may be in
// several DCs at once, hence a count of selections instead of the single owner a bitmap records.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
    static_cast<void>(forceBackground);
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    auto* object = gdi.ResolveAs<gdi::Palette>(lock, palette, gdi::Kind::Palette);
    if (!context || !object) return Fail<HPALETTE>(ERROR_INVALID_HANDLE, nullptr);
    const HPALETTE previous = context->palette;
    if (previous == palette) return previous;
    if (auto* old = gdi.ResolveAs<gdi::Palette>(lock, previous, gdi::Kind::Palette)) --old->selections;
    ++object->selections;
    context->palette = palette;
    return previous;
}

// The default palette is the only stock object on offer; any other number fails.
HGDIOBJ GetStockObject(int which) {
    if (which == DEFAULT_PALETTE) return TheGdi().StockPalette();
    return Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
}

// ---------------------------------------------------------------------------------------------
// DCs

HDC CreateCompatibleDC(HDC dc) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    // The source DC is only checked for validity. Nothing is copied from it: the new DC starts
    // with the stock bitmap and palette.
    if (dc && !gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC)) return Fail<HDC>(ERROR_INVALID_HANDLE, nullptr);
    auto context = std::make_unique<gdi::DC>();
    context->bitmap = gdi.StockBitmap();
    context->palette = gdi.StockPalette();
    return static_cast<HDC>(gdi.Add(lock, std::move(context)));
}

BOOL DeleteDC(HDC dc) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    // The bitmap and palette are released before the DC is removed, because their handles are read
    // from it. Without this they would stay marked as selected and DeleteObject would go on
    // refusing them.
    if (auto* bitmap = gdi.ResolveAs<gdi::Bitmap>(lock, context->bitmap, gdi::Kind::Bitmap)) {
        if (!bitmap->stock) bitmap->selectedInto = nullptr;
    }
    if (auto* palette = gdi.ResolveAs<gdi::Palette>(lock, context->palette, gdi::Kind::Palette)) {
        --palette->selections;
    }
    gdi.Remove(lock, dc);
    return TRUE;
}

// Handles bitmaps only; palettes go through SelectPalette, and any other handle fails. The
// previous bitmap is returned for restoring later.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    auto* bitmap = gdi.ResolveAs<gdi::Bitmap>(lock, object, gdi::Kind::Bitmap);
    if (!context || !bitmap) return Fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
    const HBITMAP handle = static_cast<HBITMAP>(object);
    const HBITMAP previous = context->bitmap;
    // Must come before the ownership test, which would otherwise reject a bitmap already selected
    // into this same DC.
    if (previous == handle) return previous;
    // A created bitmap can be in one DC at a time. The stock bitmap is exempt because every new DC
    // starts with it.
    if (!bitmap->stock && bitmap->selectedInto) return Fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
    if (auto* old = gdi.ResolveAs<gdi::Bitmap>(lock, previous, gdi::Kind::Bitmap)) {
        if (!old->stock) old->selectedInto = nullptr;
    }
    if (!bitmap->stock) bitmap->selectedInto = dc;
    context->bitmap = handle;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    gdi::Object* target = gdi.Resolve(lock, object);
    // DCs are refused here and belong to DeleteDC, which also releases their selections. That
    // leaves bitmaps and palettes, on which the casts below rely.
    if (!target || target->kind == gdi::Kind::DC) return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    // Deleting a stock object reports success but leaves it in place, so other users of it are
    // unaffected.
    if (target->stock) return TRUE;
    const bool selected = target->kind == gdi::Kind::Bitmap ? static_cast<gdi::Bitmap*>(target)->selectedInto != nullptr
                                                            : static_cast<gdi::Palette*>(target)->selections > 0;
    if (selected) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    gdi.Remove(lock, object);
    return TRUE;
}

// A null buffer returns the size needed. Otherwise the record is written and the bytes stored are
// returned: a 16-bit entry count for a palette, a BITMAP or DIBSECTION for a bitmap.
int GetObject(HGDIOBJ object, int size, void* buffer) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    gdi::Object* target = gdi.Resolve(lock, object);
    if (!target || target->kind == gdi::Kind::DC) return Fail<int>(ERROR_INVALID_HANDLE, 0);

    if (target->kind == gdi::Kind::Palette) {
        if (!buffer) return static_cast<int>(sizeof(WORD));
        if (size < static_cast<int>(sizeof(WORD))) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
        const WORD count = static_cast<WORD>(static_cast<gdi::Palette*>(target)->entries.size());
        std::memcpy(buffer, &count, sizeof count);
        return static_cast<int>(sizeof count);
    }

    auto* bitmap = static_cast<gdi::Bitmap*>(target);
    const int full = static_cast<int>(bitmap->section ? sizeof(DIBSECTION) : sizeof(BITMAP));
    if (!buffer) return full;
    if (size < static_cast<int>(sizeof(BITMAP))) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    DIBSECTION record{};
    record.dsBm.bmType = 0;
    record.dsBm.bmWidth = bitmap->width;
    record.dsBm.bmHeight = bitmap->height;
    // Sections report their 4-byte rows; device bitmaps the platform's 2-byte rows.
    record.dsBm.bmWidthBytes = bitmap->section ? bitmap->stride : (bitmap->width * bitmap->bitCount + 15) / 16 * 2;
    record.dsBm.bmPlanes = 1;
    record.dsBm.bmBitsPixel = bitmap->bitCount;
    record.dsBm.bmBits = bitmap->section ? bitmap->pixels.data() : nullptr;
    // A section asked for with a buffer too small for the full DIBSECTION still gets the BITMAP
    // part, and the return value tells the caller which was written.
    if (!bitmap->section || size < static_cast<int>(sizeof(DIBSECTION))) {
        std::memcpy(buffer, &record.dsBm, sizeof(BITMAP));
        return static_cast<int>(sizeof(BITMAP));
    }
    record.dsBmih = bitmap->header;
    std::memcpy(buffer, &record, sizeof record);
    return static_cast<int>(sizeof record);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<COLORREF>(ERROR_INVALID_HANDLE, CLR_INVALID);
    // The colour is stored as given. A palette-index colour is resolved only when ExtTextOut
    // paints, so it follows the palette selected at that time.
    return std::exchange(context->bkColor, color);
}

COLORREF GetBkColor(HDC dc) {
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    const auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<COLORREF>(ERROR_INVALID_HANDLE, CLR_INVALID);
    return context->bkColor;
}

// Works as a rectangle fill: with no characters, ETO_OPAQUE and a rectangle, it paints the area in
// the background colour. Without the flag or the rectangle it succeeds and draws nothing.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                const int* dx) {
    static_cast<void>(x);
    static_cast<void>(y);
    static_cast<void>(dx);
    Gdi& gdi = TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    // Checked before painting, so a refused call with text leaves the bitmap untouched.
    if (count > 0) return Fail<BOOL>(text ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER, FALSE);
    if ((options & ETO_OPAQUE) && rect) {
        RECT area = *rect;
        // Edges given in reverse order are swapped, since Fill would treat such a rectangle as
        // empty: {10, 0, 2, 5} paints columns 2 to 9.
        if (area.left > area.right) std::swap(area.left, area.right);
        if (area.top > area.bottom) std::swap(area.top, area.bottom);
        auto* bitmap = gdi.ResolveAs<gdi::Bitmap>(lock, context->bitmap, gdi::Kind::Bitmap);
        if (bitmap) bitmap->Fill(area, bitmap->PixelFor(context->bkColor, PaletteOf(gdi, lock, context)));
    }
    return TRUE;
}

}  // namespace ce
