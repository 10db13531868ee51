/*
 * Lays a line of text out as boxes of glyph coverage, which can then be blended into RGB565
 * bitmaps whole rows at a time. Positions in a laid line are relative to the pen's start and the
 * baseline, so one layout serves any place, clip and ink. The cache keeps lines laid with the
 * font's own advances, calls Lay on a miss and drops the least recently used lines to stay within
 * its limits.
 */
#include "platform/gdi/gdi_text_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gdi/gdi_text_blend.h"

namespace ce::gdi {

namespace {

// Rows of a box padded to whole blocks of the widest blend, so that it seldom runs a tail.
constexpr LONG kPad = 32;

}  // namespace

std::size_t LaidLine::Bytes() const {
    std::size_t bytes = sizeof(LaidLine);
    for (const Box& box : boxes) bytes += sizeof(Box) + box.coverage.size();
    return bytes;
}

// Glyphs gather in pending until one overlaps or the text ends, and close then copies them into a
// box. Their addresses are held until then, so references from GlyphOf must stay valid across
// further calls.
LaidLine LaidLine::Lay(GlyphSource& glyphs, const char32_t* text, std::size_t count, const int* advances) {
    LaidLine line;
    struct Placed {
        const Glyph* glyph;
        LONG left;
    };
    std::vector<Placed> pending;
    LONG right = std::numeric_limits<LONG>::min();
    auto close = [&] {
        if (pending.empty()) return;
        Box box;
        box.left = pending.front().left;
        LONG top = std::numeric_limits<LONG>::max(), bottom = std::numeric_limits<LONG>::min();
        for (const Placed& p : pending) {
            top = std::min<LONG>(top, -p.glyph->top);
            bottom = std::max<LONG>(bottom, p.glyph->height - p.glyph->top);
        }
        box.top = top;
        box.height = bottom - top;
        // Rounds up to a multiple of kPad: 40 columns become 64. The added columns have zero
        // coverage and draw nothing.
        box.width = (right - box.left + kPad - 1) / kPad * kPad;
        box.coverage.assign(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height), 0);
        for (const Placed& p : pending) {
            const Glyph& g = *p.glyph;
            for (int y = 0; y < g.height; ++y) {
                // A plain copy is enough because glyphs within one box never share columns.
                std::memcpy(box.coverage.data() + static_cast<std::size_t>(y - g.top - top) * static_cast<std::size_t>(box.width) +
                                static_cast<std::size_t>(p.left - box.left),
                            g.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width),
                            static_cast<std::size_t>(g.width));
            }
        }
        line.boxes.push_back(std::move(box));
        pending.clear();
    };
    LONG pen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Glyph& glyph = glyphs.GlyphOf(text[i]);
        if (glyph.width > 0 && glyph.height > 0) {
            const LONG left = pen + glyph.left;
            // A glyph that meets the box's columns goes over it: it starts the next box.
            if (left < right) close();
            // Starts right afresh for a new box; a value left from the closed one could make it
            // too wide.
            if (pending.empty()) right = left;
            pending.push_back(Placed{&glyph, left});
            right = std::max<LONG>(right, left + glyph.width);
        }
        pen += advances ? advances[i] : glyph.advance;
    }
    close();
    return line;
}

// Writes two bytes a pixel, so the bitmap must be 16-bit 565, and the clip must lie within it.
void LaidLine::Draw(Bitmap& bitmap, LONG x, LONG baseline, const RECT& clip, COLORREF ink) const {
    for (const Box& box : boxes) {
        const LONG left = x + box.left;
        const LONG top = baseline + box.top;
        const LONG firstColumn = std::max<LONG>(left, clip.left);
        const LONG endColumn = std::min<LONG>(left + box.width, clip.right);
        const LONG firstRow = std::max<LONG>(top, clip.top);
        const LONG endRow = std::min<LONG>(top + box.height, clip.bottom);
        // A negative width would turn into a huge count in the cast below.
        if (firstColumn >= endColumn) continue;
        for (LONG y = firstRow; y < endRow; ++y) {
            BlendCoverage565(bitmap.Row(y) + 2 * static_cast<std::size_t>(firstColumn),
                             box.coverage.data() + static_cast<std::size_t>(y - top) * static_cast<std::size_t>(box.width) +
                                 static_cast<std::size_t>(firstColumn - left),
                             static_cast<std::size_t>(endColumn - firstColumn), ink);
        }
    }
}

// The reference holds only until the next Get, which may evict the entry or overwrite uncached_.
const LaidLine& LineCache::Get(GlyphSource& glyphs, const std::u32string& text) {
    const auto found = lines_.find(text);
    if (found != lines_.end()) {
        found->second.used = ++clock_;
        return found->second.line;
    }
    LaidLine line = LaidLine::Lay(glyphs, text.data(), text.size(), nullptr);
    const std::size_t bytes = line.Bytes() + text.size() * sizeof(char32_t);
    // A line over the whole budget would empty the cache and still not fit.
    if (bytes > kMaxBytes) {
        uncached_ = std::move(line);
        return uncached_;
    }
    while (!lines_.empty() && (lines_.size() >= kMaxLines || bytes_ + bytes > kMaxBytes)) {
        auto oldest = std::min_element(lines_.begin(), lines_.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        // Must come before erase, which invalidates oldest.
        bytes_ -= oldest->second.bytes;
        lines_.erase(oldest);
    }
    bytes_ += bytes;
    Entry& entry = lines_[text];
    entry.line = std::move(line);
    entry.bytes = bytes;
    entry.used = ++clock_;
    return entry.line;
}

}  // namespace ce::gdi
