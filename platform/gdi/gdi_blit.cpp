// Copies between bitmaps: BitBlt, StretchBlt, TransparentImage; and GradientFill.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"

namespace ce {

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
    samples.reserve(static_cast<std::size_t>(std::max<LONG>(last - first, 0)));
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
    std::vector<bool> skip;  // per table index
};

Key MakeKey(const gdi::Source& source, COLORREF color) {
    Key key;
    const PixelFormat format = source.bitmap->format;
    if (format == PixelFormat::Index8 || format == PixelFormat::Mono) {
        key.kind = KeyKind::Table;
        key.skip.resize(256, false);
        for (std::size_t i = 0; i < source.table.size() && i < 256; ++i) {
            key.skip[i] = gdi::ColorOf(source.table[i]) == (color & 0x00FFFFFF);
        }
        // Indices past the table read as black.
        const bool black = (color & 0x00FFFFFF) == 0;
        for (std::size_t i = source.table.size(); i < 256; ++i) key.skip[i] = black;
    } else {
        key.kind = KeyKind::Raw;
        key.raw = gdi::Encode(format, color & 0x00FFFFFF, source.table);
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
    gdi::Encoder encode(dest.format, canvas.table);
    // An 8-bit picture (every control's art) onto the screen's format: each index's pixel and
    // key test once per copy rather than a colour read, encode and key test per pixel.
    const bool indexed = from.format == PixelFormat::Index8 && columns.size() * rows.size() >= 1024;
    const bool dest16 = dest.format == PixelFormat::Rgb565 || dest.format == PixelFormat::Rgb555;
    DWORD indexPixel[256];
    bool indexSkipped[256];
    if (indexed) {
        for (int v = 0; v < 256; ++v) {
            const BYTE index = static_cast<BYTE>(v);
            indexPixel[v] = encode(gdi::ReadPixel(PixelFormat::Index8, &index, 0, source.table));
            indexSkipped[v] = key.kind == KeyKind::Table   ? static_cast<bool>(key.skip[index])
                              : key.kind == KeyKind::Raw ? key.raw == index
                                                         : false;
        }
    }
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j] < 0) continue;
        const BYTE* in = sourceRow(rows[j]);
        BYTE* out = dest.Row(area.top + static_cast<LONG>(j));
        if (indexed && dest16 && straight) {
            const BYTE* src = in + columns.front();
            BYTE* o = out + 2 * static_cast<std::size_t>(area.left);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const BYTE index = src[i];
                WORD p;
                std::memcpy(&p, o + 2 * i, 2);
                if (!indexSkipped[index]) p = static_cast<WORD>(indexPixel[index]);
                std::memcpy(o + 2 * i, &p, 2);
            }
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
                if (key.kind == KeyKind::Raw ? raw == key.raw : key.skip[raw & 0xFF]) continue;
            }
            const COLORREF color = gdi::ReadPixel(from.format, in, c, source.table);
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
            for (LONG s = first; s < last; ++s) {
                const LONG t = s - from;
                gdi::WritePixel(bitmap.format, top, s,
                                encode(RGB(channel(a.Red, b.Red, t), channel(a.Green, b.Green, t),
                                           channel(a.Blue, b.Blue, t))));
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
