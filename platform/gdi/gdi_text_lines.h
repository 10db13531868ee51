// Glyphs, and lines of them laid out once and kept by their face: the glyphs' coverage in boxes
// that no two glyphs share, blended a whole row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"

namespace ce::gdi {

struct Glyph {
    int advance = 0;
    int left = 0;  // from the pen position to the first column
    int top = 0;   // from the baseline up to the first row
    int width = 0;
    int height = 0;
    std::vector<BYTE> coverage;  // width x height, 255 = all text colour
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    virtual const Glyph& GlyphOf(char32_t ch) = 0;
};

// A line of text laid out in one face: its glyphs' coverage in boxes, in the order of the text,
// no two glyphs of a box sharing a column, placed from the pen's start on the baseline. Drawn
// box by box it leaves what the glyphs laid one by one leave.
struct LaidLine {
    struct Box {
        LONG left = 0;
        LONG top = 0;  // rows below the baseline (above it: negative)
        LONG width = 0;
        LONG height = 0;
        std::vector<BYTE> coverage;  // width x height
    };
    std::vector<Box> boxes;

    // advances: one a character, or null for the glyphs' own.
    static LaidLine Lay(GlyphSource& glyphs, const char32_t* text, std::size_t count, const int* advances);
    // In the ink's colour over an RGB565 bitmap, the pen's start at (x, baseline), inside clip.
    void Draw(Bitmap& bitmap, LONG x, LONG baseline, const RECT& clip, COLORREF ink) const;
    std::size_t Bytes() const;
};

// The lines a face drew lately. A face's glyphs never change, so a line is known by its text;
// the least recently drawn go when there are too many or they take too much memory.
class LineCache {
public:
    static constexpr std::size_t kMaxLines = 64;
    static constexpr std::size_t kMaxBytes = 256 * 1024;

    // Valid until the next call.
    const LaidLine& Get(GlyphSource& glyphs, const std::u32string& text);
    std::size_t Count() const { return lines_.size(); }
    std::size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        LaidLine line;
        std::size_t bytes = 0;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::u32string, Entry> lines_;
    LaidLine uncached_;  // a line too large to keep
    std::uint64_t clock_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace ce::gdi
