// Text: fonts, extents, metrics, ExtTextOut and DrawText.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"
#include "platform/text.h"

namespace ce {

using gdi::Canvas;
using gdi::Face;
using detail::Fail;
using gdi::Lock;

namespace gdi {

// Turns UTF-16 units into code points: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
// A surrogate without its partner passes through as its own value. ExtTextOut and
// GetTextExtentExPoint repeat this pair test, and all three must agree, or advances stop lining up
// with characters.
std::u32string Decode(const WCHAR* text, std::size_t count) {
    std::u32string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

// The face is realised once and kept in the font, so later calls reuse it. The font object owns
// the result: use the pointer only while the lock is held.
Face* FaceOf(Gdi& gdi, Lock& lock, const DC& dc) {
    auto* font = gdi.ResolveAs<Font>(lock, dc.font, Kind::Font);
    if (!font) return Fail<Face*>(ERROR_INVALID_HANDLE, nullptr);
    if (!font->face) {
        DWORD error = ERROR_SUCCESS;
        font->face = gdi.Text(lock).Realise(font->logical, error);
        if (!font->face) return Fail<Face*>(error, nullptr);
    }
    return font->face.get();
}

}  // namespace gdi

namespace {

// One character to draw. Only Prefixed sets underline; an underlined font is handled apart,
// through the face's metrics.
struct Char {
    char32_t ch;
    bool underline = false;
};
using Run = std::vector<Char>;

// Sums the advances of [from, to), not the extent of the ink. Clamping to makes the default npos
// mean the end of the run.
LONG Width(Face& face, const Run& run, std::size_t from = 0, std::size_t to = std::string::npos) {
    LONG width = 0;
    to = std::min(to, run.size());
    for (std::size_t i = from; i < to; ++i) width += face.GlyphOf(run[i].ch).advance;
    return width;
}

// Draws a run with its cell's top-left at device (x, y), inside clip.
void DrawRun(Canvas& canvas, Face& face, const Run& run, const std::vector<int>* advances, LONG x, LONG y,
             const RECT& clip, COLORREF color) {
    // The clip must lie inside the bitmap: rows and columns are checked against the clip alone.
    gdi::Bitmap& bitmap = *canvas.bitmap;
    const COLORREF ink = canvas.Plain(color);
    const LONG baseline = y + face.metrics.tmAscent;
    // The laid-out lines hold glyph coverage only, so a run with an underline or strike-out has to
    // take the glyph-by-glyph path below.
    const bool lined = face.metrics.tmUnderlined || face.metrics.tmStruckOut ||
                       std::any_of(run.begin(), run.end(), [](const Char& c) { return c.underline; });
    if (bitmap.format == gdi::PixelFormat::Rgb565 && !lined) {
        // The screen's own format (every label of the camera): the line laid out once, kept by
        // the face, and blended whole rows at a time.
        std::u32string text(run.size(), U'\0');
        std::transform(run.begin(), run.end(), text.begin(), [](const Char& c) { return c.ch; });
        // The face's cache is keyed by text alone, so a line with the caller's own spacing is laid
        // for this call and not kept.
        if (advances) {
            gdi::LaidLine::Lay(face, text.data(), text.size(), advances->data()).Draw(bitmap, x, baseline, clip, ink);
        } else {
            face.lines.Get(face, text).Draw(bitmap, x, baseline, clip, ink);
        }
        return;
    }
    const DWORD solid = canvas.PixelFor(ink);
    gdi::Encoder encode(bitmap.format, canvas.table);
    LONG pen = x;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const gdi::Glyph& glyph = face.GlyphOf(run[i].ch);
        // Advances go by run element, not by WCHAR, so the vector needs one entry for each Char.
        const LONG advance = advances ? (*advances)[i] : glyph.advance;
        const LONG left = pen + glyph.left;
        const LONG top = baseline - glyph.top;
        // The glyph's columns inside the clip, once per glyph.
        const LONG firstColumn = std::max<LONG>(0, clip.left - left);
        const LONG endColumn = std::min<LONG>(glyph.width, clip.right - left);
        // The same rounding as BlendCoverage565, so both paths mix alike: a = 128 with ink 0 over
        // 255 gives (255 * 127 + 127) / 255 = 127.
        auto mix = [](unsigned a, unsigned fg, unsigned bg) {
            return static_cast<BYTE>((fg * a + bg * (255 - a) + 127) / 255);
        };
        for (int gy = 0; gy < glyph.height; ++gy) {
            const LONG py = top + gy;
            // Rows above the clip come first, so this skips the row rather than ending the loop.
            if (py < clip.top || py >= clip.bottom) continue;
            BYTE* row = bitmap.Row(py);
            const BYTE* coverage = glyph.coverage.data() + static_cast<std::size_t>(gy * glyph.width);
            for (LONG gx = firstColumn; gx < endColumn; ++gx) {
                const LONG px = left + gx;
                const unsigned a = coverage[gx];
                if (a == 0) continue;
                // Full coverage needs neither the pixel below nor a new encoding: the ink's pixel
                // value was worked out once for the run.
                if (a == 255) {
                    gdi::WritePixel(bitmap.format, row, px, solid);
                    continue;
                }
                const COLORREF under = gdi::ReadPixel(bitmap.format, row, px, canvas.table);
                const COLORREF blended = RGB(mix(a, GetRValue(ink), GetRValue(under)),
                                             mix(a, GetGValue(ink), GetGValue(under)),
                                             mix(a, GetBValue(ink), GetBValue(under)));
                gdi::WritePixel(bitmap.format, row, px, encode(blended));
            }
        }
        const LONG lineTop = baseline + face.underlineOffset;
        // The line spans the whole advance, not just the glyph, so neighbouring underlined
        // characters join up. Filling through a copy of the canvas keeps the narrower clip from
        // the caller's canvas.
        if (run[i].underline || face.metrics.tmUnderlined) {
            Canvas within = canvas;
            within.clip = gdi::Intersect(clip, canvas.clip);
            within.Fill(RECT{pen, lineTop, pen + advance, lineTop + face.lineThickness}, solid);
        }
        if (face.metrics.tmStruckOut) {
            // A third of the ascent above the baseline: 4 pixels up for an ascent of 12.
            const LONG strike = baseline - face.metrics.tmAscent / 3;
            Canvas within = canvas;
            within.clip = gdi::Intersect(clip, canvas.clip);
            within.Fill(RECT{pen, strike, pen + advance, strike + face.lineThickness}, solid);
        }
        pen += advance;
    }
}

// Leaves every underline mark off, so text for ExtTextOut shows "&" as it stands.
Run Plain(const std::u32string& text) {
    Run run;
    run.reserve(text.size());
    for (char32_t ch : text) run.push_back(Char{ch});
    return run;
}

// Text and face of a DC; false (error set) for a bad DC, text or font.
bool Prepare(Gdi& gdi, Lock& lock, HDC dc, Canvas& canvas, Face*& face) {
    // The canvas comes first because the font is looked up through its dc.
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return false;
    face = gdi::FaceOf(gdi, lock, *canvas.dc);
    return face != nullptr;
}

}  // namespace

// Realising the face here makes a font that has none fail at creation instead of at its first
// drawing. The object joins the handle table only after that, so a failure leaves nothing behind.
HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font) return Fail<HFONT>(ERROR_INVALID_PARAMETER, nullptr);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto object = std::make_unique<gdi::Font>();
    object->logical = *font;
    DWORD error = ERROR_SUCCESS;
    object->face = gdi.Text(lock).Realise(object->logical, error);
    if (!object->face) return Fail<HFONT>(error, nullptr);
    return static_cast<HFONT>(gdi.Add(lock, std::move(object)));
}

// On failure the caller's structure is left untouched.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
    if (!metrics) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    Face* face = nullptr;
    if (!Prepare(gdi, lock, dc, canvas, face)) return FALSE;
    *metrics = face->metrics;
    return TRUE;
}

// extents takes one running width per WCHAR, so it needs room for count entries. With advances of
// 7, 7 and 7 and maxExtent 15, extents are 7, 14 and 21, fit is 2 and size->cx is 21: the limit
// affects fit alone, and the loop still measures the whole text.
BOOL GetTextExtentExPoint(HDC dc, const WCHAR* text, int count, int maxExtent, int* fit, int* extents,
                          SIZE* size) {
    if (count < 0 || (count > 0 && !text) || !size) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    Face* face = nullptr;
    if (!Prepare(gdi, lock, dc, canvas, face)) return FALSE;
    LONG width = 0;
    int fitting = 0;
    for (int i = 0; i < count; ++i) {
        char32_t ch = text[i];
        const bool pair = ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        width += face->GlyphOf(ch).advance;
        if (extents) extents[i] = width;
        if (width <= maxExtent) fitting = i + 1;
        // Both halves of a pair get the width after the whole character, and fit moves past both
        // or neither, so it does not split a pair.
        if (pair) {
            ++i;
            if (extents) extents[i] = width;
            if (width <= maxExtent) fitting = i + 1;
        }
    }
    if (fit) *fit = fitting;
    *size = SIZE{width, face->metrics.tmHeight};
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, const WCHAR* text, int count, SIZE* size) {
    // No lock is taken here: the callee takes it, and std::mutex cannot be locked twice by one
    // thread. The limit of 0 has no effect, as fit is null.
    return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPoint(HDC dc, const WCHAR* text, int count, SIZE* size) {
    return GetTextExtentPoint32(dc, text, count, size);
}

// Paints in layers: the opaque rectangle, then the text's own background, then the glyphs. A
// different order would cover the text.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                const int* dx) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    // The font is left for later, unlike in Prepare, so that a call that only fills a rectangle
    // needs none.
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return FALSE;
    if (count > 0 && !text) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    // Normalised first, so a rectangle given with its edges swapped still fills and clips; from
    // here on it is in device pixels.
    const RECT area = rect ? canvas.Device(gdi::Normalised(*rect)) : RECT{0, 0, 0, 0};
    if ((options & ETO_OPAQUE) && rect) canvas.Fill(area, canvas.PixelFor(canvas.dc->bkColor));
    // Reached after the fill, so empty text with ETO_OPAQUE just clears the rectangle.
    if (count == 0) return TRUE;
    Face* face = gdi::FaceOf(gdi, lock, *canvas.dc);
    if (!face) return FALSE;

    const std::u32string points = gdi::Decode(text, count);
    const Run run = Plain(points);
    std::vector<int> advances;
    if (dx) {
        // One advance per character; a surrogate pair takes both of its entries.
        for (UINT i = 0; i < count; ++i) {
            const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
                              text[i + 1] < 0xE000;
            // For "A" and a surrogate pair with dx {5, 6, 0} this gives {5, 6}, matching the two
            // elements of run. The i + 1 < count test also keeps dx[i + 1] in range.
            advances.push_back(pair ? dx[i] + dx[i + 1] : dx[i]);
            if (pair) ++i;
        }
    }
    LONG width = 0;
    if (dx) {
        for (int a : advances) width += a;
    } else {
        width = Width(*face, run);
    }
    const POINT at = canvas.Device(x, y);
    // ETO_CLIPPED can only narrow the DC's clip, never widen it.
    const RECT clip = (options & ETO_CLIPPED) && rect ? gdi::Intersect(area, canvas.clip) : canvas.clip;
    if (canvas.dc->bkMode == OPAQUE) {
        Canvas within = canvas;
        within.clip = clip;
        // The background is as wide as the summed advances, whether they come from dx or from the
        // font.
        within.Fill(RECT{at.x, at.y, at.x + width, at.y + face->metrics.tmHeight}, canvas.PixelFor(canvas.dc->bkColor));
    }
    DrawRun(canvas, *face, run, dx ? &advances : nullptr, at.x, at.y, clip, canvas.dc->textColor);
    return TRUE;
}

namespace {

// The text as drawn: "&x" marks x and "&&" is "&", unless prefixes are off.
Run Prefixed(const std::u32string& text, bool prefixes) {
    Run run;
    run.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (prefixes && text[i] == U'&') {
            // A lone "&" at the end is dropped: "Save &" becomes "Save ".
            if (i + 1 >= text.size()) break;
            ++i;
            // "&File" gives an underlined F, while "&&" gives one "&" without a mark.
            run.push_back(Char{text[i] == U'\t' ? U' ' : text[i], text[i] != U'&'});
            continue;
        }
        run.push_back(Char{text[i] == U'\t' ? U' ' : text[i]});
    }
    return run;
}

// Splits at "\r", "\n" or "\r\n", the last counting as one break. It starts with one paragraph, so
// empty input still gives a line, and a trailing break gives an empty last one. With single the
// break characters just vanish: "a\nb" becomes "ab".
std::vector<Run> Paragraphs(const Run& run, bool single) {
    std::vector<Run> out(1);
    out.back().reserve(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        const char32_t ch = run[i].ch;
        if (ch == U'\r' || ch == U'\n') {
            if (single) continue;
            if (ch == U'\r' && i + 1 < run.size() && run[i + 1].ch == U'\n') ++i;
            out.emplace_back();
            continue;
        }
        out.back().push_back(run[i]);
    }
    return out;
}

// Breaks before a word that would pass maxWidth; the spaces at a break go.
void BreakWords(Face& face, const Run& paragraph, LONG maxWidth, std::vector<Run>& lines) {
    // With advances of 10 and maxWidth 50, "ab cd ef" grows to 20, then 50, and " ef" would make
    // 80, so the lines are "ab cd" and "ef". The do-while lets an empty paragraph add its blank
    // line.
    const std::size_t n = paragraph.size();
    std::size_t start = 0;
    do {
        LONG width = 0;
        std::size_t end = start;
        bool any = false;
        std::size_t pos = start;
        while (pos < n) {
            std::size_t wordStart = pos;
            while (wordStart < n && paragraph[wordStart].ch == U' ') ++wordStart;
            std::size_t wordEnd = wordStart;
            while (wordEnd < n && paragraph[wordEnd].ch != U' ') ++wordEnd;
            const LONG grown = width + Width(face, paragraph, pos, wordEnd);
            // The first word is taken even when it is too wide. That guarantees progress; without
            // any, start would never move and the loop would not end.
            if (grown > maxWidth && any) break;
            width = grown;
            end = wordEnd;
            pos = wordEnd;
            any = true;
            // An overlong word stays whole on a line of its own.
            if (grown > maxWidth) break;
        }
        lines.emplace_back(paragraph.begin() + static_cast<std::ptrdiff_t>(start),
                           paragraph.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
        while (start < n && paragraph[start].ch == U' ') ++start;
    } while (start < n);
}

// Drops characters from the end until the rest and three dots fit. With advances of 10 and
// maxWidth 60, eight characters become three and the dots. If not even the dots fit, they stand
// alone and may pass maxWidth.
void Ellipsise(Face& face, Run& line, LONG maxWidth) {
    if (Width(face, line) <= maxWidth) return;
    const Run dots(3, Char{U'.'});
    const LONG dotsWidth = Width(face, dots);
    while (!line.empty() && Width(face, line) + dotsWidth > maxWidth) line.pop_back();
    line.insert(line.end(), dots.begin(), dots.end());
}

}  // namespace

// Decodes the text, resolves prefixes, splits paragraphs, wraps and shortens them, then either
// measures (DT_CALCRECT) or draws the lines. Returns a height in logical units, or 0 on failure
// and for empty text.
int DrawText(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format) {
    if (!rect || (!text && count != 0)) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    Face* face = nullptr;
    if (!Prepare(gdi, lock, dc, canvas, face)) return 0;
    // A negative count means the text ends with a null; the check above has already refused a null
    // pointer for it.
    const std::size_t length = count < 0 ? wcslen(text) : static_cast<std::size_t>(count);
    if (length == 0) {
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }

    const bool single = (format & DT_SINGLELINE) != 0;
    const LONG boxWidth = rect->right - rect->left;
    std::vector<Run> lines;
    // Paragraphs copies the characters it keeps. The decoded and prefixed temporaries may be gone
    // once the loop starts, so it must not return views into them.
    for (Run& paragraph : Paragraphs(Prefixed(gdi::Decode(text, length), !(format & DT_NOPREFIX)), single)) {
        if ((format & DT_WORDBREAK) && !single) {
            BreakWords(*face, paragraph, boxWidth, lines);
        } else {
            lines.push_back(std::move(paragraph));
        }
    }
    // Done before measuring, so DT_CALCRECT reports the shortened widths.
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        for (Run& line : lines) Ellipsise(*face, line, boxWidth);
    }

    const LONG lineHeight = face->metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? face->metrics.tmExternalLeading : 0);
    const LONG total = lineHeight * static_cast<LONG>(lines.size());
    // Only right and bottom change; the top-left corner stays, and nothing is drawn.
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (const Run& line : lines) widest = std::max(widest, Width(*face, line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }

    LONG y = rect->top;
    // Line placement by DT_VCENTER or DT_BOTTOM changes the return value to the distance from
    // rect->top to the line's bottom. In a box 40 high with lines of 20, centring starts at 10 and
    // returns 30; bottom alignment returns 40.
    const bool placed = single && (format & (DT_VCENTER | DT_BOTTOM));
    if (single && (format & DT_VCENTER)) {
        // Negative when the line is taller than the box: it then starts above rect->top, and the
        // clip trims it unless DT_NOCLIP is set.
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    } else if (single && (format & DT_BOTTOM)) {
        y = rect->bottom - lineHeight;
    }
    const RECT clip = (format & DT_NOCLIP) ? canvas.clip : gdi::Intersect(canvas.Device(*rect), canvas.clip);
    const DWORD background = canvas.PixelFor(canvas.dc->bkColor);
    const LONG firstLine = y;
    for (const Run& line : lines) {
        const LONG width = Width(*face, line);
        LONG x = rect->left;
        if (format & DT_CENTER) {
            x = rect->left + (boxWidth - width) / 2;
        } else if (format & DT_RIGHT) {
            x = rect->right - width;
        }
        // Layout stays in logical coordinates up to here; only the finished position is converted.
        const POINT at = canvas.Device(x, y);
        if (canvas.dc->bkMode == OPAQUE) {
            Canvas within = canvas;
            within.clip = clip;
            // Uses lineHeight, so the background also covers any external leading and leaves no
            // stripes between lines.
            within.Fill(RECT{at.x, at.y, at.x + width, at.y + lineHeight}, background);
        }
        DrawRun(canvas, *face, line, nullptr, at.x, at.y, clip, canvas.dc->textColor);
        y += lineHeight;
    }
    return placed ? firstLine - rect->top + lineHeight : total;
}

}  // namespace ce
