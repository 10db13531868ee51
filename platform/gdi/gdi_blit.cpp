// Copies between bitmaps: BitBlt, StretchBlt, TransparentImage; and GradientFill.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"

namespace ce {

namespace gdi {

// An 8-bit picture as pixels of one 16-bit format through one colour table and key. A row is
// converted when first drawn and again whenever its bits differ from the ones it was made from,
// since programs write a section's bits directly.
class IndexedArt {
public:
    PixelFormat format = PixelFormat::Rgb565;
    std::vector<RGBQUAD> table;
    // What table was made from: the bitmap's own colours, or its indices into a palette's entries.
    bool throughPalette = false;
    std::vector<WORD> indices;
    std::vector<PALETTEENTRY> entries;
    int keyKind = 0;
    DWORD keyValue = 0;
    WORD pixelOf[256] = {};
    bool skipOf[256] = {};
    LONG width = 0;
    std::vector<char> ready;  // per row
    std::vector<BYTE> seen;   // the indices each row was converted from
    std::vector<WORD> pixels;
    std::vector<BYTE> opaque;  // 0xFF where the key leaves the pixel in
    std::vector<std::vector<LONG>> runs;  // per row, start and end of each run left in
};

}  // namespace gdi

using gdi::Canvas;
using detail::Fail;
using gdi::Lock;
using gdi::PixelFormat;

namespace {

// Which source column (or row) each destination column of a clipped span reads: nearest
// neighbour, sampling the source at the destination pixel's centre; -1 outside the source.
std::vector<LONG> Samples(LONG destStart, LONG destSize, LONG first, LONG last, LONG sourceStart, LONG sourceSize,
                          bool mirrored, LONG sourceLimit) {
    std::vector<LONG> samples;
    const std::size_t count = static_cast<std::size_t>(std::max<LONG>(last - first, 0));
    if (sourceSize == destSize && !mirrored) {
        // Unscaled, each centre falls inside its own source pixel: (2i + 1) n / 2n is i.
        samples.assign(count, -1);
        const std::int64_t base = std::int64_t{first} - destStart + sourceStart;
        const std::int64_t n = static_cast<std::int64_t>(count);
        const std::int64_t inFirst = std::clamp<std::int64_t>(-base, 0, n);
        const std::int64_t inLast = std::clamp<std::int64_t>(sourceLimit - base, inFirst, n);
        std::iota(samples.begin() + inFirst, samples.begin() + inLast, static_cast<LONG>(base + inFirst));
        return samples;
    }
    samples.reserve(count);
    for (LONG d = first; d < last; ++d) {
        const std::int64_t i = d - destStart;
        std::int64_t s = (2 * i + 1) * sourceSize / (2 * std::int64_t{destSize});
        if (mirrored) s = sourceSize - 1 - s;
        s += sourceStart;
        samples.push_back(s >= 0 && s < sourceLimit ? static_cast<LONG>(s) : -1);
    }
    return samples;
}

struct Span {
    LONG start;
    LONG size;
    bool mirrored;
};

// A signed extent as a start and a positive size; a negative size mirrors.
Span Normal(LONG start, LONG size) {
    if (size < 0) return Span{start + size, -size, true};
    return Span{start, size, false};
}

enum class KeyKind { None, Raw, Table };

struct Key {
    KeyKind kind = KeyKind::None;
    DWORD raw = 0;
    COLORREF color = 0;
    const gdi::Source* source = nullptr;  // Table: whose colours

    // Whether the key leaves out a source pixel of this raw value.
    bool Skips(DWORD value) const {
        if (kind == KeyKind::Raw) return value == raw;
        if (kind == KeyKind::None) return false;
        const std::size_t index = value & 0xFF;
        // Indices past the table read as black.
        const std::vector<RGBQUAD>& table = source->Table();
        return index < table.size() ? gdi::ColorOf(table[index]) == color : color == 0;
    }
};

Key MakeKey(const gdi::Source& source, COLORREF color) {
    Key key;
    key.color = color & 0x00FFFFFF;
    const PixelFormat format = source.bitmap->format;
    if (format == PixelFormat::Index8 || format == PixelFormat::Mono) {
        key.kind = KeyKind::Table;
        key.source = &source;
    } else {
        key.kind = KeyKind::Raw;
        key.raw = gdi::Encode(format, key.color, source.Table());
    }
    return key;
}

DWORD RawPixel(PixelFormat format, const BYTE* row, LONG x) {
    switch (format) {
        case PixelFormat::Mono: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case PixelFormat::Index8: return row[x];
        case PixelFormat::Rgb565:
        case PixelFormat::Rgb555: {
            WORD p;
            std::memcpy(&p, row + 2 * static_cast<std::size_t>(x), 2);
            return p;
        }
        case PixelFormat::Bgr24: {
            const BYTE* p = row + 3 * static_cast<std::size_t>(x);
            return DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16);
        }
    }
    return 0;
}

// One row of 16-bit pixels copied over another, leaving out those equal to skip. Eight at a
// time, each output lane choosing the source pixel or the one already there, so the compiler
// needs no branch per pixel (this copy composes the whole screen on every paint).
void KeyedRow(BYTE* out, const BYTE* in, std::size_t count, WORD skip) {
    using Lanes = WORD __attribute__((vector_size(16)));
    constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(WORD);
    Lanes key;
    for (std::size_t k = 0; k < kLanes; ++k) key[k] = skip;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes p, q;
        std::memcpy(&p, in + 2 * i, sizeof p);
        std::memcpy(&q, out + 2 * i, sizeof q);
        const Lanes keep = reinterpret_cast<Lanes>(p == key);
        q = (q & keep) | (p & ~keep);
        std::memcpy(out + 2 * i, &q, sizeof q);
    }
    for (; i < count; ++i) {
        WORD p;
        std::memcpy(&p, in + 2 * i, 2);
        if (p != skip) std::memcpy(out + 2 * i, &p, 2);
    }
}

// count 16-bit pixels of one value, eight at a time.
void FillRow(BYTE* out, WORD pixel, std::size_t count) {
    using Lanes = WORD __attribute__((vector_size(16)));
    constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(WORD);
    Lanes lanes;
    for (std::size_t k = 0; k < kLanes; ++k) lanes[k] = pixel;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) std::memcpy(out + 2 * i, &lanes, sizeof lanes);
    for (; i < count; ++i) std::memcpy(out + 2 * i, &pixel, 2);
}

// Each index's pixel in an 8-bit source's colours, and whether the key leaves it out.
void IndexTables(const gdi::Source& source, const Key& key, gdi::Encoder& encode, DWORD (&pixel)[256],
                 bool (&skipped)[256]) {
    for (int v = 0; v < 256; ++v) {
        const BYTE index = static_cast<BYTE>(v);
        pixel[v] = encode(gdi::ReadPixel(PixelFormat::Index8, &index, 0, source.Table()));
        skipped[v] = key.Skips(index);
    }
}

template <class T>
bool SameItems(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool ThroughPalette(const gdi::Source& source) {
    return source.bitmap->usage == DIB_PAL_COLORS && source.palette != nullptr;
}

// Whether the art's table is the one the source's colours would make now, from what made it.
bool MadeFrom(const gdi::IndexedArt& art, const gdi::Source& source) {
    const gdi::Bitmap& from = *source.bitmap;
    if (!ThroughPalette(source)) return !art.throughPalette && SameItems(art.table, from.colors);
    return art.throughPalette && SameItems(art.indices, from.paletteIndices) &&
           SameItems(art.entries, source.palette->entries);
}

constexpr std::size_t kArtKept = 4;  // a picture drawn through a few palettes keeps each

// The source's converted form for the destination's 16-bit format, made or moved to the front.
gdi::IndexedArt& ArtFor(const gdi::Source& source, PixelFormat format, const Key& key, gdi::Encoder& encode) {
    gdi::Bitmap& from = *source.bitmap;
    const int kind = static_cast<int>(key.kind);
    const DWORD value = key.kind == KeyKind::Raw ? key.raw : key.kind == KeyKind::Table ? key.color : 0;
    auto& kept = from.converted;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        gdi::IndexedArt& art = *kept[i];
        if (art.format != format || art.keyKind != kind || art.keyValue != value || !MadeFrom(art, source)) continue;
        const auto at = kept.begin() + static_cast<std::ptrdiff_t>(i);
        std::rotate(kept.begin(), at, at + 1);
        return *kept.front();
    }
    auto art = std::make_shared<gdi::IndexedArt>();
    art->format = format;
    art->table = source.Table();
    art->throughPalette = ThroughPalette(source);
    if (art->throughPalette) {
        art->indices = from.paletteIndices;
        art->entries = source.palette->entries;
    }
    art->keyKind = kind;
    art->keyValue = value;
    DWORD pixel[256];
    IndexTables(source, key, encode, pixel, art->skipOf);
    for (int v = 0; v < 256; ++v) art->pixelOf[v] = static_cast<WORD>(pixel[v]);
    art->width = from.width;
    const std::size_t size = static_cast<std::size_t>(from.width) * static_cast<std::size_t>(from.height);
    art->ready.assign(static_cast<std::size_t>(from.height), 0);
    art->seen.resize(size);
    art->pixels.resize(size);
    art->opaque.resize(size);
    art->runs.resize(static_cast<std::size_t>(from.height));
    if (kept.size() >= kArtKept) kept.pop_back();
    kept.insert(kept.begin(), std::move(art));
    return *kept.front();
}

// Whether count bytes at a and b are the same: sixty-four at a time in four chains, the last
// sixteen overlapping, without a call or an early exit, since they almost always are.
[[gnu::always_inline]] inline bool SameBytes(const BYTE* a, const BYTE* b, std::size_t count) {
    using Chunk = std::uint64_t __attribute__((vector_size(16)));
    constexpr std::size_t kChunk = sizeof(Chunk);
    if (count < kChunk) {
        std::uint64_t rest = 0;
        for (std::size_t i = 0; i < count; ++i) rest |= static_cast<std::uint64_t>(a[i] ^ b[i]);
        return rest == 0;
    }
    auto differ = [&](std::size_t at) {
        Chunk x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x ^ y;
    };
    Chunk d0{}, d1{}, d2{}, d3{};
    std::size_t i = 0;
    for (; i + 4 * kChunk <= count; i += 4 * kChunk) {
        d0 |= differ(i);
        d1 |= differ(i + kChunk);
        d2 |= differ(i + 2 * kChunk);
        d3 |= differ(i + 3 * kChunk);
    }
    for (; i + kChunk <= count; i += kChunk) d0 |= differ(i);
    d1 |= differ(count - kChunk);
    const Chunk all = (d0 | d1) | (d2 | d3);
    return (all[0] | all[1]) == 0;
}

// Row y of the converted form made from bits.
[[gnu::noinline]] void Convert(gdi::IndexedArt& art, const BYTE* bits, LONG y) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(art.width);
    BYTE* seen = art.seen.data() + at;
    WORD* pixels = art.pixels.data() + at;
    BYTE* opaque = art.opaque.data() + at;
    std::vector<LONG>& runs = art.runs[static_cast<std::size_t>(y)];
    runs.clear();
    bool in = false;
    for (LONG x = 0; x < art.width; ++x) {
        const BYTE index = bits[x];
        seen[x] = index;
        pixels[x] = art.pixelOf[index];
        const bool drawn = !art.skipOf[index];
        opaque[x] = drawn ? 0xFF : 0x00;
        if (drawn != in) runs.push_back(x);
        in = drawn;
    }
    if (in) runs.push_back(art.width);
    art.ready[static_cast<std::size_t>(y)] = 1;
}

// Row y of the converted form, made again from bits when columns [first, last) changed; inlined
// into the row loops, since it runs on every row of every draw.
[[gnu::always_inline]] inline void Refresh(gdi::IndexedArt& art, const BYTE* bits, LONG y, LONG first, LONG last) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(art.width);
    if (art.ready[static_cast<std::size_t>(y)] &&
        SameBytes(art.seen.data() + at + first, bits + first, static_cast<std::size_t>(last - first))) {
        return;
    }
    Convert(art, bits, y);
}

// Converted pixels chosen by a mask of 0xFF bytes over a row, eight at a time without a branch.
void MaskedRow(BYTE* out, const WORD* in, const BYTE* mask, std::size_t count) {
    using Lanes = std::int16_t __attribute__((vector_size(16)));
    using Bytes = std::int8_t __attribute__((vector_size(8)));
    constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(std::int16_t);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes p, q;
        Bytes m;
        std::memcpy(&p, in + i, sizeof p);
        std::memcpy(&q, out + 2 * i, sizeof q);
        std::memcpy(&m, mask + i, sizeof m);
        const Lanes keep = __builtin_convertvector(m, Lanes);  // 0xFF widens to 0xFFFF
        q = (p & keep) | (q & ~keep);
        std::memcpy(out + 2 * i, &q, sizeof q);
    }
    for (; i < count; ++i) {
        if (mask[i]) std::memcpy(out + 2 * i, in + i, 2);
    }
}

// Pixels copied without a call where the call costs more than a run of a button's edge:
// sixteen bytes at a time, the last step overlapping the one before.
[[gnu::always_inline]] inline void CopyRun(BYTE* out, const WORD* in, std::size_t count) {
    const BYTE* from = reinterpret_cast<const BYTE*>(in);
    const std::size_t bytes = 2 * count;
    if (bytes > 128) {
        std::memcpy(out, from, bytes);  // long enough to repay the call
    } else if (bytes >= 16) {
        for (std::size_t i = 0; i + 16 < bytes; i += 16) std::memcpy(out + i, from + i, 16);
        std::memcpy(out + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + bytes - 4, from + bytes - 4, 4);
    } else if (bytes == 2) {
        std::memcpy(out, from, 2);
    }
}

// Columns [first, last) of converted row y onto out, which holds the first of them: run by run
// where the key leaves few runs, masked where it leaves many.
[[gnu::always_inline]] inline void ArtRow(const gdi::IndexedArt& art, LONG y, LONG first, LONG last, BYTE* out) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(art.width);
    const WORD* pixels = art.pixels.data() + at;
    const std::vector<LONG>& runs = art.runs[static_cast<std::size_t>(y)];
    if (runs.size() * 16 > static_cast<std::size_t>(art.width)) {
        MaskedRow(out, pixels + first, art.opaque.data() + at + first, static_cast<std::size_t>(last - first));
        return;
    }
    const LONG* run = runs.data();
    const LONG* const end = run + runs.size();
    if (first == 0 && last == art.width) {
        // The whole row, no run to cut.
        for (; run != end; run += 2) {
            CopyRun(out + 2 * static_cast<std::size_t>(run[0]), pixels + run[0], static_cast<std::size_t>(run[1] - run[0]));
        }
        return;
    }
    for (; run != end && run[0] < last; run += 2) {
        const LONG start = std::max(run[0], first);
        const LONG stop = std::min(run[1], last);
        if (start < stop) {
            CopyRun(out + 2 * static_cast<std::size_t>(start - first), pixels + start,
                    static_cast<std::size_t>(stop - start));
        }
    }
}

// An unscaled copy of 8-bit art onto a 16-bit bitmap, source columns [first, last) and rows from
// top on, onto dest's area: row pointers stepped rather than sampled.
[[gnu::noinline]] void ArtCopy(gdi::IndexedArt& art, gdi::Bitmap& from, gdi::Bitmap& dest, const RECT& area,
                               LONG first, LONG last, LONG top) {
    const LONG rows = area.bottom - area.top;
    const std::ptrdiff_t inStep = from.topDown ? from.stride : -static_cast<std::ptrdiff_t>(from.stride);
    const std::ptrdiff_t outStep = dest.topDown ? dest.stride : -static_cast<std::ptrdiff_t>(dest.stride);
    const BYTE* in = from.Row(top);
    BYTE* out = dest.Row(area.top) + 2 * static_cast<std::size_t>(area.left);
    for (LONG j = 0; j < rows; ++j, in += inStep, out += outStep) {
        Refresh(art, in, top + j, first, last);
        ArtRow(art, top + j, first, last, out);
    }
}

// Copies source (sx, sy, sw, sh) onto the canvas's (dx, dy, dw, dh), device pixels, stretching
// and mirroring as the signs say, leaving out pixels that match the key.
void Copy(Canvas& canvas, const gdi::Source& source, LONG dx, LONG dy, LONG dw, LONG dh, LONG sx, LONG sy, LONG sw,
          LONG sh, const Key& key) {
    const Span destX = Normal(dx, dw), destY = Normal(dy, dh);
    const Span sourceX = Normal(sx, sw), sourceY = Normal(sy, sh);
    const RECT area = gdi::Intersect(RECT{destX.start, destY.start, destX.start + destX.size, destY.start + destY.size},
                                     canvas.clip);
    if (gdi::Empty(area) || sourceX.size == 0 || sourceY.size == 0) return;
    gdi::Bitmap& dest = *canvas.bitmap;
    gdi::Bitmap& from = *source.bitmap;
    const bool dest16 = dest.format == PixelFormat::Rgb565 || dest.format == PixelFormat::Rgb555;
    const LONG areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (from.format == PixelFormat::Index8 && dest16 && &dest != &from && sourceX.size == destX.size &&
        sourceY.size == destY.size && !destX.mirrored && !sourceX.mirrored && !destY.mirrored &&
        !sourceY.mirrored && std::int64_t{areaWidth} * areaHeight >= 1024) {
        // Unscaled art onto the screen's format, the everyday case, from its converted form.
        const LONG first = sourceX.start + (area.left - destX.start);
        const LONG top = sourceY.start + (area.top - destY.start);
        if (first >= 0 && first + areaWidth <= from.width && top >= 0 && top + areaHeight <= from.height) {
            gdi::Encoder encode(dest.format, canvas.table);
            ArtCopy(ArtFor(source, dest.format, key, encode), from, dest, area, first, first + areaWidth, top);
            return;
        }
    }
    const std::vector<LONG> columns = Samples(destX.start, destX.size, area.left, area.right, sourceX.start,
                                              sourceX.size, destX.mirrored != sourceX.mirrored, from.width);
    const std::vector<LONG> rows = Samples(destY.start, destY.size, area.top, area.bottom, sourceY.start,
                                           sourceY.size, destY.mirrored != sourceY.mirrored, from.height);

    // Reading and writing the same pixels: read from a copy.
    std::vector<BYTE> copy;
    if (&dest == &from) copy = from.pixels;
    auto sourceRow = [&](LONG y) -> const BYTE* {
        const BYTE* row = from.Row(y);
        return copy.empty() ? row : copy.data() + (row - from.pixels.data());
    };

    const bool same16 = from.format == dest.format &&
                        (dest.format == PixelFormat::Rgb565 || dest.format == PixelFormat::Rgb555);
    const bool straight = !columns.empty() && columns.front() >= 0 && columns.back() >= 0 &&
                          columns.back() - columns.front() == static_cast<LONG>(columns.size()) - 1;
    const bool oneColumn = sourceX.size == 1 && !columns.empty() && columns.front() >= 0;
    gdi::Encoder encode(dest.format, canvas.table);
    // An 8-bit picture (every control's art) onto the screen's format: each index's pixel and
    // key test once per copy rather than a colour read, encode and key test per pixel.
    const bool indexed = from.format == PixelFormat::Index8 && columns.size() * rows.size() >= 1024;
    // Art stretched only upright also from its converted form.
    gdi::IndexedArt* art = indexed && dest16 && straight ? &ArtFor(source, dest.format, key, encode) : nullptr;
    DWORD indexPixel[256];
    bool indexSkipped[256];
    if (indexed && !art) IndexTables(source, key, encode, indexPixel, indexSkipped);
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j] < 0) continue;
        const BYTE* in = sourceRow(rows[j]);
        BYTE* out = dest.Row(area.top + static_cast<LONG>(j));
        if (art) {
            const LONG first = columns.front(), last = columns.back() + 1;
            Refresh(*art, in, rows[j], first, last);
            ArtRow(*art, rows[j], first, last, out + 2 * static_cast<std::size_t>(area.left));
            continue;
        }
        if (indexed) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const LONG c = columns[i];
                if (c < 0) continue;
                const BYTE index = in[c];
                if (indexSkipped[index]) continue;
                if (dest16) {
                    const WORD p = static_cast<WORD>(indexPixel[index]);
                    std::memcpy(out + 2 * (static_cast<std::size_t>(area.left) + i), &p, 2);
                } else {
                    gdi::WritePixel(dest.format, out, area.left + static_cast<LONG>(i), indexPixel[index]);
                }
            }
            continue;
        }
        if (same16 && key.kind == KeyKind::None && straight) {
            std::memcpy(out + 2 * static_cast<std::size_t>(area.left), in + 2 * static_cast<std::size_t>(columns.front()),
                        2 * columns.size());
            continue;
        }
        if (same16 && straight) {
            // The controls' everyday copy: one row of a scratch image over the compose bitmap.
            KeyedRow(out + 2 * static_cast<std::size_t>(area.left), in + 2 * static_cast<std::size_t>(columns.front()),
                     columns.size(), static_cast<WORD>(key.raw));
            continue;
        }
        if (same16 && oneColumn) {
            // One source column stretched across: the row is that pixel or left alone.
            WORD p;
            std::memcpy(&p, in + 2 * static_cast<std::size_t>(columns.front()), 2);
            if (key.kind == KeyKind::Raw && p == static_cast<WORD>(key.raw)) continue;
            FillRow(out + 2 * static_cast<std::size_t>(area.left), p, columns.size());
            continue;
        }
        if (same16) {
            const WORD skip = static_cast<WORD>(key.raw);
            const bool keyed = key.kind == KeyKind::Raw;
            BYTE* o = out + 2 * static_cast<std::size_t>(area.left);
            for (std::size_t i = 0; i < columns.size(); ++i, o += 2) {
                const LONG c = columns[i];
                if (c < 0) continue;
                WORD p;
                std::memcpy(&p, in + 2 * static_cast<std::size_t>(c), 2);
                if (keyed && p == skip) continue;
                std::memcpy(o, &p, 2);
            }
            continue;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const LONG c = columns[i];
            if (c < 0) continue;
            if (key.kind != KeyKind::None) {
                const DWORD raw = RawPixel(from.format, in, c);
                if (key.Skips(raw)) continue;
            }
            const COLORREF color = gdi::ReadPixel(from.format, in, c, source.Table());
            gdi::WritePixel(dest.format, out, area.left + static_cast<LONG>(i), encode(color));
        }
    }
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dest, canvas)) return FALSE;
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
        COLORREF color = rop == WHITENESS ? RGB(255, 255, 255) : RGB(0, 0, 0);
        if (rop == PATCOPY && !gdi::BrushColor(gdi, lock, canvas.dc->brush, color)) return TRUE;
        canvas.Fill(canvas.Device(gdi::Normalised(RECT{x, y, x + width, y + height})), canvas.PixelFor(color));
        return TRUE;
    }
    if (rop != SRCCOPY) return Fail<BOOL>(ERROR_NOT_SUPPORTED, FALSE);
    gdi::Source from;
    if (!gdi::MakeSource(gdi, lock, source, false, from)) return FALSE;
    const POINT d = canvas.Device(x, y);
    Copy(canvas, from, d.x, d.y, width, height, sourceX + from.offset.x, sourceY + from.offset.y, width, height, Key{});
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    if (rop != SRCCOPY) return Fail<BOOL>(ERROR_NOT_SUPPORTED, FALSE);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dest, canvas)) return FALSE;
    gdi::Source from;
    if (!gdi::MakeSource(gdi, lock, source, false, from)) return FALSE;
    const POINT d = canvas.Device(x, y);
    Copy(canvas, from, d.x, d.y, width, height, sourceX + from.offset.x, sourceY + from.offset.y, sourceWidth,
         sourceHeight, Key{});
    return TRUE;
}

BOOL TransparentImage(HDC dest, int x, int y, int width, int height, HANDLE source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, COLORREF transparent) {
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    }
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dest, canvas)) return FALSE;
    gdi::Source from;
    if (!gdi::MakeSource(gdi, lock, source, true, from)) return FALSE;
    const COLORREF key = gdi::Resolve(transparent, gdi::PaletteOf(gdi, lock, canvas.dc));
    const POINT d = canvas.Device(x, y);
    Copy(canvas, from, d.x, d.y, width, height, sourceX + from.offset.x, sourceY + from.offset.y, sourceWidth,
         sourceHeight, MakeKey(from, key));
    return TRUE;
}

BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode) {
    if (!vertices || !mesh) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return Fail<BOOL>(ERROR_NOT_SUPPORTED, FALSE);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG m = 0; m < meshCount; ++m) {
        if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) {
            return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
        }
    }
    gdi::Encoder encode(canvas.bitmap->format, canvas.table);
    const bool horizontal = mode == GRADIENT_FILL_RECT_H;
    for (ULONG m = 0; m < meshCount; ++m) {
        TRIVERTEX a = vertices[rects[m].UpperLeft];
        TRIVERTEX b = vertices[rects[m].LowerRight];
        // The colour runs from the vertex with the smaller coordinate along the gradient.
        if (horizontal ? a.x > b.x : a.y > b.y) std::swap(a, b);
        const POINT p = canvas.Device(std::min(a.x, b.x), std::min(a.y, b.y));
        const POINT q = canvas.Device(std::max(a.x, b.x), std::max(a.y, b.y));
        const RECT whole{p.x, p.y, q.x, q.y};
        const RECT area = gdi::Intersect(whole, canvas.clip);
        if (gdi::Empty(area)) continue;
        const LONG from = horizontal ? whole.left : whole.top;
        const LONG span = horizontal ? whole.right - whole.left : whole.bottom - whole.top;
        auto channel = [&](COLOR16 c0, COLOR16 c1, LONG t) {
            const std::int64_t v = c0 + (std::int64_t{c1} - c0) * t / span;
            return static_cast<BYTE>(v >> 8);
        };
        const LONG first = horizontal ? area.left : area.top;
        const LONG last = horizontal ? area.right : area.bottom;
        gdi::Bitmap& bitmap = *canvas.bitmap;
        const std::size_t pixelBytes = bitmap.format == PixelFormat::Bgr24   ? 3
                                       : bitmap.format == PixelFormat::Index8 ? 1
                                       : bitmap.format == PixelFormat::Mono   ? 0
                                                                              : 2;
        if (horizontal && pixelBytes > 0) {
            // Every row of a horizontal gradient is the same: the first one pixel by pixel, the
            // others copied from it (a bar is hundreds of one-pixel strips otherwise).
            BYTE* top = bitmap.Row(area.top);
            if (bitmap.format == PixelFormat::Rgb565) {
                // The screen's format, encoded in the loop rather than by a call a pixel.
                for (LONG s = first; s < last; ++s) {
                    const LONG t = s - from;
                    const WORD p = Rgb565(
                        RGB(channel(a.Red, b.Red, t), channel(a.Green, b.Green, t), channel(a.Blue, b.Blue, t)));
                    std::memcpy(top + 2 * static_cast<std::size_t>(s), &p, 2);
                }
            } else {
                for (LONG s = first; s < last; ++s) {
                    const LONG t = s - from;
                    gdi::WritePixel(bitmap.format, top, s,
                                    encode(RGB(channel(a.Red, b.Red, t), channel(a.Green, b.Green, t),
                                               channel(a.Blue, b.Blue, t))));
                }
            }
            const std::size_t offset = pixelBytes * static_cast<std::size_t>(area.left);
            const std::size_t bytes = pixelBytes * static_cast<std::size_t>(area.right - area.left);
            for (LONG y = area.top + 1; y < area.bottom; ++y) std::memcpy(bitmap.Row(y) + offset, top + offset, bytes);
            continue;
        }
        for (LONG s = first; s < last; ++s) {
            const LONG t = s - from;
            const COLORREF color = RGB(channel(a.Red, b.Red, t), channel(a.Green, b.Green, t), channel(a.Blue, b.Blue, t));
            const RECT strip = horizontal ? RECT{s, area.top, s + 1, area.bottom} : RECT{area.left, s, area.right, s + 1};
            canvas.bitmap->Fill(strip, encode(color));
        }
    }
    return TRUE;
}

}  // namespace ce
