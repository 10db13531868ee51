// Faces: the DejaVu files through FreeType, and the built-in fixed-advance test face.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gdi.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"
#include "platform/text.h"

namespace ce::gdi {

namespace {

LONG RoundScaled(long value, long numerator, long denominator) {
    return static_cast<LONG>(std::lround(static_cast<double>(value) * numerator / denominator));
}

bool IsBlank(char32_t ch) { return ch == U' ' || ch == U'\t' || ch == U'\r' || ch == U'\n' || ch == 0xA0 || ch < 0x20; }

void Fill(TEXTMETRIC& m, LONG ascent, LONG descent, LONG em, LONG average, LONG maximum, const LOGFONT& font) {
    m.tmHeight = ascent + descent;
    m.tmAscent = ascent;
    m.tmDescent = descent;
    m.tmInternalLeading = std::max<LONG>(m.tmHeight - em, 0);
    m.tmExternalLeading = 0;
    m.tmAveCharWidth = average;
    m.tmMaxCharWidth = maximum;
    m.tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    m.tmDigitizedAspectX = 96;
    m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 0x20;
    m.tmLastChar = 0xFFFC;
    m.tmDefaultChar = 0x1F;
    m.tmBreakChar = 0x20;
    m.tmItalic = font.lfItalic;
    m.tmUnderlined = font.lfUnderline;
    m.tmStruckOut = font.lfStrikeOut;
    m.tmCharSet = font.lfCharSet;
}

// Every glyph a box of one advance: layout tests can count pixels.
class FixedFace : public Face {
public:
    FixedFace(const LOGFONT& font, LONG height, LONG advance) : advance_(advance) {
        const LONG descent = height / 4;
        ascent_ = height - descent;
        Fill(metrics, ascent_, descent, height, advance, advance, font);
        metrics.tmPitchAndFamily = 0;  // fixed pitch
        underlineOffset = 0;           // the row under the boxes
    }

    const Glyph& GlyphOf(char32_t ch) override {
        const int kind = IsBlank(ch) ? 0 : ch == U'.' ? 1 : 2;
        Glyph& glyph = glyphs_[kind];
        if (glyph.advance == 0) {
            glyph.advance = advance_;
            if (kind != 0) {
                glyph.width = std::max(advance_ - 1, 1);
                glyph.height = kind == 1 ? 1 : ascent_;
                glyph.top = glyph.height;
                glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 255);
            }
        }
        return glyph;
    }

private:
    LONG advance_;
    LONG ascent_ = 0;
    Glyph glyphs_[3];
};

class FreeTypeFace : public Face {
public:
    FreeTypeFace(FT_Face face, bool smooth) : face_(face), smooth_(smooth) {}
    ~FreeTypeFace() override { FT_Done_Face(face_); }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    const Glyph& GlyphOf(char32_t ch) override {
        if (ch < kDirect && direct_[ch]) return *direct_[ch];
        auto it = glyphs_.find(ch);
        if (it == glyphs_.end()) {
            it = glyphs_.emplace(ch, Glyph{}).first;
            Render(ch, it->second);
        }
        // The map's elements stay where they are as it grows.
        if (ch < kDirect) direct_[ch] = &it->second;
        return it->second;
    }

private:
    // The first code points (every label of the camera) without a search.
    static constexpr char32_t kDirect = 256;

    void Render(char32_t ch, Glyph& glyph) {
        const FT_Int32 flags = FT_LOAD_RENDER | (smooth_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
        if (FT_Load_Char(face_, ch, flags) != 0) return;
        const FT_GlyphSlot slot = face_->glyph;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (IsBlank(ch)) return;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
        for (int y = 0; y < glyph.height; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < glyph.width; ++x) {
                BYTE value = 0;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                } else {
                    value = row[x];
                }
                glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = value;
            }
        }
    }

    FT_Face face_;
    bool smooth_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::array<const Glyph*, kDirect> direct_{};
};

enum class Family { Sans, Mono, Serif, Fixed };

Family FamilyOf(const std::u16string& name) {
    static const struct {
        const char16_t* name;
        Family family;
    } kNames[] = {
        {u"CeTestFixed", Family::Fixed},     {u"Courier New", Family::Mono},  {u"Courier", Family::Mono},
        {u"Lucida Console", Family::Mono},   {u"DejaVu Sans Mono", Family::Mono},
        {u"Times New Roman", Family::Serif}, {u"Times", Family::Serif},       {u"Georgia", Family::Serif},
        {u"DejaVu Serif", Family::Serif},
    };
    for (const auto& entry : kNames) {
        if (EqualNoCase(name, entry.name)) return entry.family;
    }
    // "System", "Tahoma", "Arial", the HelveticaNeue faces and every other name.
    return Family::Sans;
}

const char* FileOf(Family family, bool bold, bool italic) {
    static const char* const kFiles[3][4] = {
        {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"},
        {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
         "DejaVuSansMono-BoldOblique.ttf"},
        {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"},
    };
    return kFiles[static_cast<int>(family)][(bold ? 1 : 0) + (italic ? 2 : 0)];
}

constexpr LONG kDefaultHeight = 16;

}  // namespace

struct TextEngine::Library {
    FT_Library library = nullptr;
    ~Library() {
        if (library) FT_Done_FreeType(library);
    }
};

TextEngine::TextEngine() : folder_("/usr/share/fonts/truetype/dejavu") {}

TextEngine::~TextEngine() = default;

void TextEngine::SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

std::shared_ptr<Face> TextEngine::Realise(const LOGFONT& font, DWORD& error) {
    std::u16string name(font.lfFaceName, std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0'));
    const Family family = FamilyOf(name);
    const LONG height = font.lfHeight == 0 ? kDefaultHeight : std::abs(font.lfHeight);
    const LONG width = std::max<LONG>(font.lfWidth, 0);
    const bool smooth = font.lfQuality != NONANTIALIASED_QUALITY;
    const bool bold = font.lfWeight >= FW_SEMIBOLD;
    const bool italic = font.lfItalic != 0;

    std::string key;
    std::filesystem::path path;
    if (family == Family::Fixed) {
        key = "fixed";
    } else {
        path = folder_ / FileOf(family, bold, italic);
        key = path.string() + (smooth ? "|smooth" : "|mono");
    }
    key += "|" + std::to_string(font.lfHeight) + "|" + std::to_string(width) + "|" +
           std::to_string(font.lfUnderline ? 1 : 0) + std::to_string(font.lfStrikeOut ? 1 : 0) + "|" +
           std::to_string(font.lfWeight) + "|" + std::to_string(font.lfCharSet);
    if (auto known = faces_[key].lock()) return known;

    std::shared_ptr<Face> face;
    if (family == Family::Fixed) {
        face = std::make_shared<FixedFace>(font, height, width ? width : std::max<LONG>(height / 2, 1));
    } else {
        if (!library_) {
            auto library = std::make_unique<Library>();
            if (FT_Init_FreeType(&library->library) != 0) {
                error = ERROR_NOT_ENOUGH_MEMORY;
                return nullptr;
            }
            library_ = std::move(library);
        }
        FT_Face ft = nullptr;
        if (FT_New_Face(library_->library, path.string().c_str(), 0, &ft) != 0) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        const long units = ft->units_per_EM;
        long ascender = ft->ascender, descender = -ft->descender, average = units / 2;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
            ascender = os2->usWinAscent;
            descender = os2->usWinDescent;
            if (os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth;
        }
        // A positive height is the cell's (ascent + descent), a negative one the em's.
        const LONG em = font.lfHeight > 0 ? std::max<LONG>(RoundScaled(height, units, ascender + descender), 1) : height;
        const LONG emWidth = width ? std::max<LONG>(RoundScaled(width, units, average), 1) : em;
        if (FT_Set_Pixel_Sizes(ft, static_cast<FT_UInt>(emWidth), static_cast<FT_UInt>(em)) != 0) {
            FT_Done_Face(ft);
            error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        auto made = std::make_shared<FreeTypeFace>(ft, smooth);
        Fill(made->metrics, RoundScaled(ascender, em, units), RoundScaled(descender, em, units), em,
             width ? width : RoundScaled(average, emWidth, units), RoundScaled(ft->max_advance_width, emWidth, units),
             font);
        made->metrics.tmPitchAndFamily = family == Family::Mono ? 0 : 1;
        made->underlineOffset = std::max<int>(1, RoundScaled(-ft->underline_position, em, units));
        made->lineThickness = std::max<int>(1, RoundScaled(ft->underline_thickness, em, units));
        face = made;
    }
    faces_[key] = face;
    return face;
}

}  // namespace ce::gdi
