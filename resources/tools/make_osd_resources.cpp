// Draws the pictures and sounds of the camera's resource libraries.
//
// Usage: make-osd-resources OUTPUT-FOLDER LIBRARY, LIBRARY one of main, launch, startup. Writes
// OUTPUT-FOLDER/OSDGIFSRC/<id>.gif and OUTPUT-FOLDER/WAVE/<id>.wav for the resources of that
// library, the folder that tools/resource_pack turns into a pack.
//
// An on-screen picture is a horizontal strip of equal frames in one palette GIF whose palette
// entry 0 is transparent. A button's strip holds its normal frames in the first half and the
// same frames pressed in the second. No drawn colour comes out as the screen's key colour
// RGB(0, 8, 0) (RGB565 0x0040), nor as the transparent entry's colour, in RGB565.
// Sounds are 16-bit mono PCM WAVs with the plain 44-byte header.

#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979;

// The ordering lets colours be keys of the map in ToPaletteFrame, which also fixes the order of
// the palette: by red, then green, then blue.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
    bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// Stored as palette entry 0. Transparent pixels are told apart by their index, not by this colour,
// but Safe keeps drawn colours off it for a screen that compares RGB565 values.
constexpr Rgb kTransparent{255, 0, 255};

// Drops the low 3, 2 and 3 bits, so many colours share one value: RGB(0, 8, 0) and RGB(7, 11, 7)
// both give 2 << 5, that is 0x0040.
int Rgb565(Rgb c) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3; }

// A colour that the screen would take for the key or for the transparent entry moves one green
// step up.
Rgb Safe(Rgb c) {
    while (Rgb565(c) == 0x0040 || Rgb565(c) == Rgb565(kTransparent)) c.g = static_cast<std::uint8_t>(c.g + 4);
    // One step is enough and cannot overflow: RGB(0, 8, 0) leaves as (0, 12, 0), 0x0060, and
    // RGB(255, 0, 255) as (255, 4, 255), 0xF83F.
    return c;
}

// At t = 0 the result is a, at t = 1 it is b. t has to stay within 0 to 1, or a channel may leave
// the range of a byte.
Rgb Mix(Rgb a, Rgb b, double t) {
    // The channels come in as int so that a falling one works: from 250 to 30 at t = 0.25 gives
    // 250 - 55 = 195.
    const auto m = [t](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Edges in canvas pixels, y growing downwards. They are fractions of a pixel more often than not;
// Fill turns them into smoothed edges.
struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double cx() const { return (left + right) / 2; }
    double cy() const { return (top + bottom) / 2; }
    // The box shrunk by a fraction of its smaller side on every edge.
    Box Inset(double fraction) const {
        // Both directions lose the same distance: a 154 x 103 frame with fraction 0.03 loses 3.09
        // pixels on all four sides, so a rim drawn this way is evenly thick.
        const double d = std::min(width(), height()) * fraction;
        return {left + d, top + d, right - d, bottom - d};
    }
    // The square of the given side centred in the box.
    Box Square(double side) const { return {cx() - side / 2, cy() - side / 2, cx() + side / 2, cy() + side / 2}; }
};

struct Point {
    double x, y;
};

using Inside = std::function<bool(double x, double y)>;

// The shapes are tests of a single point, which Fill calls for its samples. They capture their
// measures by value, so they stay valid after the function that made them returns.
Inside Circle(double cx, double cy, double r) {
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; };
}
// The radius should be at most half the smaller side; at exactly half, as on the slider track, the
// ends become half circles.
Inside RoundRect(Box b, double radius) {
    return [=](double x, double y) {
        if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
        // How far the point lies beyond the inner rectangle that holds the corner centres, 0 when
        // within it. In a box at 0, 0 with radius 10, point (4, 3) gives 6 and 7, and 36 + 49 is
        // inside 100; point (1, 1) gives 9 and 9, and 162 is outside.
        const double dx = std::max({b.left + radius - x, 0.0, x - (b.right - radius)});
        const double dy = std::max({b.top + radius - y, 0.0, y - (b.bottom - radius)});
        return dx * dx + dy * dy <= radius * radius;
    };
}
// A stroke with round ends that reach half the thickness past a and b. The two points must differ,
// since the squared length is a divisor.
Inside Line(Point a, Point b, double thickness) {
    return [=](double x, double y) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The place along the stroke nearest to the point, 0 at a and 1 at b. Without the clamp
        // the stroke would run on endlessly in both directions.
        const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)) <= thickness / 2;
    };
}
// Even-odd rule, so that any simple polygon works.
Inside Polygon(std::vector<Point> points) {
    return [points = std::move(points)](double x, double y) {
        bool in = false;
        // j starts at the last point, so the edge that closes the outline is tested too and
        // callers need not repeat the first point.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& p = points[i];
            const Point& q = points[j];
            // Counts the edges crossed by a ray going right. An edge has to have one end above y
            // and one not, which counts a shared corner once and also rules out level edges, whose
            // height would make the division fail.
            if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
        }
        return in;
    };
}

// Holds the FreeType library and the one face that all canvases share. It is not copyable, because
// two copies would release the same handles twice.
class Font {
public:
    Font() {
        if (FT_Init_FreeType(&library_)) throw std::runtime_error("FreeType cannot start");
        const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        if (FT_New_Face(library_, path.c_str(), 0, &face_)) throw std::runtime_error(path + ": cannot open the font");
    }
    ~Font() {
        // The face goes first: closing the library releases the faces it still has, and the face
        // handle would then be dead.
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    // Changes the size of the shared face, so the returned face keeps this size only until the
    // next call. Width 0 means the same as the height.
    FT_Face face(int pixels) {
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
        return face_;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Full-colour pixels that are either transparent or opaque. A shape's edge is smoothed against
// what is already drawn; against transparency it stays hard, since a GIF pixel is one or the
// other.
class Canvas {
public:
    // All pixels start transparent. The canvas keeps a reference to the font, which must outlive
    // it.
    Canvas(int width, int height, Font& font) : width_(width), height_(height), font_(font), pixels_(width * height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // Neither this nor at() checks its range; callers stay within width and height.
    bool opaque(int x, int y) const { return pixels_[y * width_ + x].opaque; }
    Rgb at(int x, int y) const { return pixels_[y * width_ + x].colour; }

    // Fills the shape within its bounding box, 4 x 4 samples a pixel.
    void Fill(Box bounds, const Inside& inside, Rgb colour) {
        // Bounds are cut to the canvas, not to a frame, so a painter that is given bounds beyond
        // its own frame would draw into the neighbour in the strip.
        const int x0 = std::max(0, static_cast<int>(std::floor(bounds.left)));
        const int y0 = std::max(0, static_cast<int>(std::floor(bounds.top)));
        // One column more than the bounds need is tested. What a shape has beyond that is cut off,
        // so bounds must enclose whatever is meant to show.
        const int x1 = std::min(width_, static_cast<int>(std::ceil(bounds.right)) + 1);
        const int y1 = std::min(height_, static_cast<int>(std::ceil(bounds.bottom)) + 1);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // The samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions; 16
                // hits mean full coverage.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                Blend(x, y, hits / 16.0, colour);
            }
        }
    }
    // Right and bottom edges are left out, so two rectangles that share an edge do not both claim
    // the samples on it.
    void FillRect(Box b, Rgb colour) {
        Fill(b, [=](double x, double y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }, colour);
    }
    // One line of text centred on (cx, cy), `pixels` the em size.
    void Text(const std::string& text, double cx, double cy, int pixels, Rgb colour) {
        FT_Face face = font_.face(pixels);
        // A first pass adds up the advances to find where the text has to start. FreeType gives
        // them in 64ths of a pixel.
        double advance = 0;
        for (const char ch : text) {
            // A character that does not load is skipped in both passes, so the rest stays centred.
            // Bytes are taken one by one as character codes, which suits the plain ASCII words
            // drawn here.
            if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_DEFAULT)) continue;
            advance += face->glyph->advance.x / 64.0;
        }
        const double ascender = face->size->metrics.ascender / 64.0;
        const double descender = face->size->metrics.descender / 64.0;
        double penX = std::round(cx - advance / 2);
        // The descender is negative. With ascender 30 and descender -8 around cy = 50 the baseline
        // is 61, and the line reaches from 31 to 69, evenly about the centre.
        const double baseline = std::round(cy + (ascender + descender) / 2);
        for (const char ch : text) {
            if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            const int left = static_cast<int>(penX) + glyph->bitmap_left;
            const int top = static_cast<int>(baseline) - glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                    // Glyphs that overhang the canvas are cut here, since the pixel array itself
                    // has no range check.
                    if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
                    // Rows are pitch bytes apart, which may be more than the width. The bytes are
                    // coverage from 0 to 255.
                    Blend(x, y, bitmap.buffer[row * bitmap.pitch + col] / 255.0, colour);
                }
            }
            penX += glyph->advance.x / 64.0;
        }
    }

private:
    // The colour has a meaning only while opaque is set.
    struct Pixel {
        Rgb colour{0, 0, 0};
        bool opaque = false;
    };
    void Blend(int x, int y, double coverage, Rgb colour) {
        Pixel& p = pixels_[y * width_ + x];
        // Eight levels keep a picture's colours few enough for an exact palette.
        coverage = std::round(coverage * 8) / 8;
        // One hit of 16 is 0.0625, which rounds up to an eighth, so Fill leaves a pixel untouched
        // here only when no sample hit.
        if (coverage <= 0) return;
        if (!p.opaque) {
            // On transparency a pixel is taken whole or not at all. From Fill, 7 hits of 16 round
            // up to 0.5 and set it, while 6 make 0.375 and leave it clear.
            if (coverage >= 0.5) p = {colour, true};
            return;
        }
        p.colour = Mix(p.colour, colour, coverage);
    }

    int width_;
    int height_;
    Font& font_;
    std::vector<Pixel> pixels_;
};

// --- what the pictures show ---

const Rgb kWhite{250, 250, 250};
// The face of an unpressed plate. Symbols get the same colour as their fill, so holes painted with
// it look cut through to the plate; kPressedFill does this for pressed frames.
const Rgb kDark{36, 40, 48};
const Rgb kEdge{190, 196, 204};
const Rgb kPressedFill{236, 140, 28};
const Rgb kPressedInk{30, 30, 34};
const Rgb kAccent{255, 204, 0};

// How one frame is drawn: the state it shows and whether it is the pressed copy.
struct Frame {
    // The frame's place in the whole strip, so painters must measure from this box and not from 0.
    Box box;
    // Counts from 0 and is the same for a normal frame and its pressed copy.
    int state;
    bool pressed;
    Rgb ink() const { return pressed ? kPressedInk : kWhite; }
};

// The backdrop of a button: a rounded plate, orange while pressed.
void Plate(Canvas& c, const Frame& f, double radiusFraction = 0.18) {
    const Box b = f.box.Inset(0.03);
    const double r = std::min(b.width(), b.height()) * radiusFraction;
    // The whole plate is filled in the rim colour first and the smaller face is laid over it; what
    // remains visible is the rim. On a 95 x 95 button the rim is about 3.6 pixels wide.
    c.Fill(b, RoundRect(b, r), f.pressed ? Rgb{255, 250, 235} : kEdge);
    const Box inner = b.Inset(0.04);
    c.Fill(inner, RoundRect(inner, r * 0.85), f.pressed ? kPressedFill : kDark);
}

// The strokes run from corner to corner, and their round ends are trimmed by the bounds to about
// the box.
void Cross(Canvas& c, Box b, Rgb ink) {
    const double t = b.width() * 0.14;
    c.Fill(b, Line({b.left, b.top}, {b.right, b.bottom}, t), ink);
    c.Fill(b, Line({b.right, b.top}, {b.left, b.bottom}, t), ink);
}

void Check(Canvas& c, Box b, Rgb ink) {
    const double t = b.width() * 0.16;
    // Both strokes end at the same point, 40% across, so their round ends form a closed joint.
    // Raising it by t / 2 keeps the lower rim of the stroke on the box's bottom.
    c.Fill(b, Line({b.left + b.width() * 0.05, b.cy()}, {b.left + b.width() * 0.4, b.bottom - t / 2}, t), ink);
    c.Fill(b, Line({b.left + b.width() * 0.4, b.bottom - t / 2}, {b.right, b.top + t / 2}, t), ink);
}

void Envelope(Canvas& c, Box b, Rgb ink, Rgb fill) {
    const Box e{b.left, b.top + b.height() * 0.2, b.right, b.bottom - b.height() * 0.2};
    c.FillRect(e, ink);
    // The fill leaves a border of ink, and the two strokes from the upper corners to the middle
    // then draw the flap over it.
    c.FillRect(e.Inset(0.07), fill);
    const double t = b.width() * 0.07;
    c.Fill(e, Line({e.left, e.top}, {e.cx(), e.cy()}, t), ink);
    c.Fill(e, Line({e.right, e.top}, {e.cx(), e.cy()}, t), ink);
}

void Person(Canvas& c, Box b, Rgb ink) {
    const double r = b.width() * 0.2;
    c.Fill(b, Circle(b.cx(), b.top + r * 1.1, r), ink);
    // The body runs a whole box height past the bottom, so its lower rounded corners fall outside
    // and only the shoulders show. In a 100 pixel box the head spans 2 to 42 and the body starts
    // at 50.
    const Box body{b.left + b.width() * 0.12, b.top + r * 2.5, b.right - b.width() * 0.12, b.bottom + b.height()};
    const Box clip{b.left, b.top, b.right, b.bottom};
    // The extra test of y is needed because Fill also samples a row past the bounds, where the
    // body goes on.
    c.Fill(clip, [=](double x, double y) { return y <= clip.bottom && RoundRect(body, body.width() * 0.45)(x, y); }, ink);
}

void Gear(Canvas& c, Box b, Rgb ink, Rgb hole) {
    const double r = b.width() / 2;
    c.Fill(b, [=](double x, double y) {
        const double a = std::atan2(y - b.cy(), x - b.cx());
        const double d = std::hypot(x - b.cx(), y - b.cy());
        // Splits the turn into eight parts of 45 degrees, half tooth and half gap. atan2 can be
        // negative and fmod keeps the sign, so a full turn is added first.
        const bool tooth = std::fmod(a + 2 * kPi + kPi / 8, kPi / 4) < kPi / 8;
        return d <= (tooth ? r : r * 0.78);
    }, ink);
    c.Fill(b, Circle(b.cx(), b.cy(), r * 0.32), hole);
}

void Sun(Canvas& c, Box b, Rgb ink, double core = 0.28) {
    const double r = b.width() / 2;
    c.Fill(b, Circle(b.cx(), b.cy(), r * core), ink);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        c.Fill(b, Line({b.cx() + std::cos(a) * r * (core + 0.14), b.cy() + std::sin(a) * r * (core + 0.14)},
                       {b.cx() + std::cos(a) * r * 0.95, b.cy() + std::sin(a) * r * 0.95}, r * 0.12), ink);
    }
}

void Cloud(Canvas& c, Box b, Rgb ink) {
    const double w = b.width();
    c.Fill(b, Circle(b.left + w * 0.32, b.cy() + w * 0.05, w * 0.2), ink);
    c.Fill(b, Circle(b.left + w * 0.55, b.cy() - w * 0.08, w * 0.26), ink);
    c.Fill(b, Circle(b.left + w * 0.75, b.cy() + w * 0.08, w * 0.18), ink);
    // Fills the space between the puffs and gives a flat base at 0.26 w below the middle, level
    // with the bottom of the right-hand puff.
    c.FillRect({b.left + w * 0.3, b.cy() + w * 0.05, b.left + w * 0.78, b.cy() + w * 0.26}, ink);
}

void Bulb(Canvas& c, Box b, Rgb ink, Rgb fill) {
    const double w = b.width();
    c.Fill(b, Circle(b.cx(), b.top + w * 0.36, w * 0.32), ink);
    // Leaves a ring of ink 0.1 w thick as the glass; the strip of fill drawn last divides the base
    // in the same way.
    c.Fill(b, Circle(b.cx(), b.top + w * 0.36, w * 0.22), fill);
    c.FillRect({b.cx() - w * 0.14, b.top + w * 0.62, b.cx() + w * 0.14, b.bottom - w * 0.06}, ink);
    c.FillRect({b.cx() - w * 0.14, b.top + w * 0.74, b.cx() + w * 0.14, b.top + w * 0.78}, fill);
}

void Tube(Canvas& c, Box b, Rgb ink) {
    const double w = b.width();
    for (int i = 0; i < 3; ++i) {
        // The three tubes lie at 0.25, 0.5 and 0.75 of the height, between the two end bars drawn
        // below.
        const double y = b.top + w * (0.25 + 0.25 * i);
        c.Fill(b, Line({b.left + w * 0.12, y}, {b.right - w * 0.12, y}, w * 0.12), ink);
    }
    c.FillRect({b.left, b.top + w * 0.12, b.left + w * 0.08, b.bottom - w * 0.12}, ink);
    c.FillRect({b.right - w * 0.08, b.top + w * 0.12, b.right, b.bottom - w * 0.12}, ink);
}

// Layers from back to front: body, finder hump, lens ring in the fill colour, lens in ink. Heights
// are worked out from the width, so the box should be square.
void CameraBody(Canvas& c, Box b, Rgb ink, Rgb fill) {
    const double w = b.width();
    const Box body{b.left, b.top + w * 0.22, b.right, b.bottom - w * 0.1};
    c.Fill(body, RoundRect(body, w * 0.1), ink);
    c.FillRect({b.left + w * 0.3, b.top + w * 0.1, b.left + w * 0.62, b.top + w * 0.24}, ink);
    c.Fill(body, Circle(body.cx(), body.cy(), w * 0.22), fill);
    c.Fill(body, Circle(body.cx(), body.cy(), w * 0.14), ink);
}

void VideoCamera(Canvas& c, Box b, Rgb ink) {
    const double w = b.width();
    const Box body{b.left, b.top + w * 0.25, b.left + w * 0.66, b.bottom - w * 0.25};
    c.Fill(body, RoundRect(body, w * 0.08), ink);
    // The wedge points at the body and widens to the right, with a gap of 0.04 w between the two.
    c.Fill(b, Polygon({{b.left + w * 0.7, b.cy()}, {b.right, b.top + w * 0.28}, {b.right, b.bottom - w * 0.28}}), ink);
}

// An arrow pointing in direction 0 right, 1 down, 2 left, 3 up.
void Arrow(Canvas& c, Box b, int direction, Rgb ink) {
    // The outline of an arrow pointing right in a unit square, turned about its middle and then
    // scaled to the box.
    std::vector<Point> p = {{0.5, 0.0}, {1.0, 0.5}, {0.5, 1.0}, {0.5, 0.7}, {0.0, 0.7}, {0.0, 0.3}, {0.5, 0.3}};
    for (Point& q : p) {
        const double x = q.x - 0.5, y = q.y - 0.5;
        // As y grows downwards, a positive angle turns clockwise: for direction 1 the tip (0.5, 0)
        // moves to (0, 0.5), which points down.
        const double a = direction * kPi / 2;
        q = {b.cx() + (x * std::cos(a) - y * std::sin(a)) * b.width(), b.cy() + (x * std::sin(a) + y * std::cos(a)) * b.height()};
    }
    c.Fill(b, Polygon(std::move(p)), ink);
}

void Stopwatch(Canvas& c, Box b, Rgb ink, Rgb fill, const std::string& label) {
    const double w = b.width();
    c.FillRect({b.cx() - w * 0.08, b.top, b.cx() + w * 0.08, b.top + w * 0.14}, ink);
    // The dial sits 0.06 w below the middle, so that with radius 0.44 w it just reaches the bottom
    // and leaves the top free for the knob.
    c.Fill(b, Circle(b.cx(), b.cy() + w * 0.06, w * 0.44), ink);
    c.Fill(b, Circle(b.cx(), b.cy() + w * 0.06, w * 0.36), fill);
    // Labels of three characters, such as OFF, get a smaller em size to stay inside the dial.
    c.Text(label, b.cx(), b.cy() + w * 0.06, static_cast<int>(w * (label.size() > 2 ? 0.3 : 0.38)), ink);
}

// The capture kinds' symbols, by kind: photo, video, picture theme, contact picture, MMS video,
// panorama, sport, burst, GPS photo, video share.
void ModeSymbol(Canvas& c, Box b, int kind, Rgb ink, Rgb fill) {
    const double w = b.width();
    // The order of the cases must match kModeNames and kModeCells, which are indexed by the same
    // kind. Any kind above 8 ends up as video share.
    switch (kind) {
        case 0:
            CameraBody(c, b, ink, fill);
            break;
        case 1:
            VideoCamera(c, b, ink);
            break;
        case 2: {  // a picture frame with a star in it
            c.FillRect(b.Inset(0.05), ink);
            c.FillRect(b.Inset(0.16), fill);
            std::vector<Point> star;
            // Ten corners 36 degrees apart, by turns 0.28 w and 0.12 w from the middle. The first
            // is an outer one at -90 degrees, so the star stands on two points.
            for (int i = 0; i < 10; ++i) {
                const double a = -kPi / 2 + i * kPi / 5, r = (i % 2 ? 0.12 : 0.28) * w;
                star.push_back({b.cx() + std::cos(a) * r, b.cy() + std::sin(a) * r});
            }
            c.Fill(b, Polygon(std::move(star)), kAccent);
            break;
        }
        case 3:
            Person(c, b.Inset(0.08), ink);
            break;
        case 4: {  // an envelope carrying a film
            Envelope(c, b, ink, fill);
            const Box p = b.Square(w * 0.36);
            c.Fill(p, Polygon({{p.left + w * 0.08, p.top + w * 0.04}, {p.right, p.cy() + w * 0.02}, {p.left + w * 0.08, p.bottom}}), kAccent);
            break;
        }
        case 5: {  // a wide picture of mountains
            const Box p{b.left, b.top + w * 0.25, b.right, b.bottom - w * 0.25};
            c.FillRect(p, ink);
            // The box is 0.5 w high, so this border is 0.06 w thick; the mountains' base is set to
            // the same 0.06 w and meets it without a gap.
            c.FillRect(p.Inset(0.12), fill);
            c.Fill(p, Polygon({{p.left + w * 0.08, p.bottom - w * 0.06}, {p.left + w * 0.35, p.top + w * 0.1},
                               {p.left + w * 0.55, p.bottom - w * 0.2}, {p.left + w * 0.7, p.top + w * 0.16},
                               {p.right - w * 0.08, p.bottom - w * 0.06}}),
                   ink);
            break;
        }
        case 6:  // a ball flying, with speed lines
            c.Fill(b, Circle(b.left + w * 0.68, b.cy(), w * 0.26), ink);
            for (int i = 0; i < 3; ++i) {
                const double y = b.cy() + (i - 1) * w * 0.18;
                c.Fill(b, Line({b.left + w * 0.02, y}, {b.left + w * 0.32, y}, w * 0.08), ink);
            }
            break;
        case 7:  // three pictures one behind the other
            // Drawn from the back one, at the upper right, to the front one, at the lower left;
            // the other order would hide the front picture behind the rest.
            for (int i = 2; i >= 0; --i) {
                const Box p{b.left + i * w * 0.14, b.top + (2 - i) * w * 0.12 + w * 0.1,
                            b.left + i * w * 0.14 + w * 0.66, b.top + (2 - i) * w * 0.12 + w * 0.56};
                c.FillRect(p, ink);
                c.FillRect(p.Inset(0.1), fill);
            }
            break;
        case 8:  // a map pin
            c.Fill(b, Circle(b.cx(), b.top + w * 0.36, w * 0.32), ink);
            c.Fill(b, Polygon({{b.cx() - w * 0.28, b.top + w * 0.5}, {b.cx(), b.bottom}, {b.cx() + w * 0.28, b.top + w * 0.5}}), ink);
            c.Fill(b, Circle(b.cx(), b.top + w * 0.36, w * 0.13), fill);
            break;
        default: {  // video share: a film camera and a wave going out
            const Box cam{b.left, b.top + w * 0.15, b.left + w * 0.7, b.top + w * 0.85};
            VideoCamera(c, cam, ink);
            for (int i = 0; i < 2; ++i) {
                // A ring 0.07 w thick, of which only the part right of 0.7 w is kept, so that it
                // looks like a wave leaving the camera and does not cross its body.
                c.Fill(b, [=](double x, double y) {
                    const double d = std::hypot(x - (b.left + w * 0.62), y - b.cy());
                    const double r = w * (0.28 + 0.14 * i);
                    return d <= r && d >= r - w * 0.07 && x > b.left + w * 0.7;
                }, kAccent);
            }
            break;
        }
    }
}

// Indexed by kind: captions of the large launch frames as well as the descriptions of the mode
// cells.
const char* const kModeNames[] = {"Photo", "Video", "Theme", "Contact", "MMS video",
                                  "Panorama", "Sport", "Burst", "GPS photo", "Video share"};

// A control-panel cell: its label is drawn over the top band by the panel, the symbol goes below.
Box CellSymbolBox(const Frame& f) {
    // For a 154 x 103 cell the top 30.9 and bottom 8.24 pixels are left free, which gives a square
    // symbol box of 63.86 pixels.
    const Box below{f.box.left, f.box.top + f.box.height() * 0.3, f.box.right, f.box.bottom - f.box.height() * 0.08};
    return below.Square(below.height());
}

using Painter = std::function<void(Canvas&, const Frame&)>;

// The resource libraries: bit 1 the main one, 2 the launch one, 4 the start-up one.
enum Library : unsigned { kMain = 1, kLaunch = 2, kStartUp = 4 };

// One row describes a whole strip. WritePicture works out the number of frames from states and
// pressable and calls paint once for each frame.
struct Picture {
    // Becomes the file's name, so two pictures written for the same library must not share it.
    int id;
    // A mask of Library bits; a picture with several bits set is written for each of those
    // libraries.
    unsigned libraries;
    int states;      // the frames show this many states...
    bool pressable;  // ...each once more, pressed, in the second half
    int width, height;  // of one frame
    const char* what;
    Painter paint;
};

// Turns a symbol into a painter that draws the plate first. size is the symbol's side as a part of
// the frame's smaller side, and the symbol is owned by the painter, which is called long after
// this returns.
Painter Button(std::function<void(Canvas&, Box, Rgb ink, Rgb fill)> symbol, double size = 0.5) {
    return [symbol = std::move(symbol), size](Canvas& c, const Frame& f) {
        Plate(c, f);
        symbol(c, f.box.Square(std::min(f.box.width(), f.box.height()) * size), f.ink(), f.pressed ? kPressedFill : kDark);
    };
}

// Like Button, but the symbol also learns the state and is placed below the label band.
Painter Cell(std::function<void(Canvas&, Box, int state, Rgb ink, Rgb fill)> symbol) {
    return [symbol = std::move(symbol)](Canvas& c, const Frame& f) {
        Plate(c, f, 0.12);
        symbol(c, CellSymbolBox(f), f.state, f.ink(), f.pressed ? kPressedFill : kDark);
    };
}

void WhiteBalance(Canvas& c, Box b, int state, Rgb ink, Rgb fill) {
    switch (state) {
        case 0:  // automatic: a sun with an A
            Sun(c, b, ink, 0.4);
            // The letter is drawn in the fill colour over the disc of ink, hence the larger core.
            c.Text("A", b.cx(), b.cy(), static_cast<int>(b.width() * 0.38), fill);
            break;
        case 1:
            Sun(c, b, ink);
            break;
        case 2:
            Cloud(c, b, ink);
            break;
        case 3:
            Bulb(c, b, ink, fill);
            break;
        default:
            Tube(c, b, ink);
            break;
    }
}

// A short word where a symbol would not read, on a plate.
Painter Label(std::string text, double size = 0.34) {
    return [text = std::move(text), size](Canvas& c, const Frame& f) {
        Plate(c, f);
        // The width counts as 2.2 ems at most, which keeps four letters inside a square button: at
        // 95 x 95 and size 0.26 the em is 22 pixels. On a 160 x 95 button with size 0.3 it is 43.
        c.Text(text, f.box.cx(), f.box.cy(), static_cast<int>(std::min(f.box.height(), f.box.width() / 2.2) * size * 2), f.ink());
    };
}

// A symbol with a word under it.
Painter SymbolAndLabel(std::function<void(Canvas&, Box, Rgb ink, Rgb fill)> symbol, std::string text) {
    return [symbol = std::move(symbol), text = std::move(text)](Canvas& c, const Frame& f) {
        Plate(c, f);
        // The symbol gets the upper 70%. On a 95 pixel button that is 66.5 pixels with a symbol of
        // 46.55, and the word of em size 19 is centred at 76.
        const Box top{f.box.left, f.box.top, f.box.right, f.box.bottom - f.box.height() * 0.3};
        symbol(c, top.Square(top.height() * 0.7), f.ink(), f.pressed ? kPressedFill : kDark);
        c.Text(text, f.box.cx(), f.box.bottom - f.box.height() * 0.2, static_cast<int>(f.box.height() * 0.2), f.pressed ? kPressedInk : kAccent);
    };
}

// An indicator of two states: frame 0 dim, frame 1 lit.
Painter Indicator(std::function<void(Canvas&, Box, Rgb ink)> symbol, Rgb lit) {
    // No plate is drawn, so whatever the symbol leaves free stays transparent over the picture
    // below.
    return [symbol = std::move(symbol), lit](Canvas& c, const Frame& f) {
        symbol(c, f.box.Inset(0.06), f.state == 1 ? lit : Rgb{150, 150, 150});
    };
}

void Trash(Canvas& c, Box b, Rgb ink) {
    const double w = b.width();
    c.FillRect({b.left + w * 0.1, b.top + w * 0.12, b.right - w * 0.1, b.top + w * 0.22}, ink);
    c.FillRect({b.cx() - w * 0.12, b.top, b.cx() + w * 0.12, b.top + w * 0.12}, ink);
    c.Fill(b, Polygon({{b.left + w * 0.18, b.top + w * 0.28}, {b.right - w * 0.18, b.top + w * 0.28},
                       {b.right - w * 0.26, b.bottom}, {b.left + w * 0.26, b.bottom}}), ink);
}

void Play(Canvas& c, Box b, Rgb ink) {
    c.Fill(b, Polygon({{b.left + b.width() * 0.2, b.top}, {b.right, b.cy()}, {b.left + b.width() * 0.2, b.bottom}}), ink);
}

void PlusMinus(Canvas& c, Box b, bool plus, Rgb ink) {
    const double t = b.width() * 0.16;
    c.Fill(b, Line({b.left, b.cy()}, {b.right, b.cy()}, t), ink);
    if (plus) c.Fill(b, Line({b.cx(), b.top}, {b.cx(), b.bottom}, t), ink);
}

// The four corners of a focus frame.
void Corners(Canvas& c, Box b, Rgb ink) {
    // The strokes' centre lines are moved in by t / 2, which puts their outer rims on the box's
    // edge. The smaller side sets both measures, so the corners look alike in a wide box.
    const double t = std::min(b.width(), b.height()) * 0.13, l = std::min(b.width(), b.height()) * 0.45;
    for (const double x : {b.left + t / 2, b.right - t / 2})
        for (const double y : {b.top + t / 2, b.bottom - t / 2}) {
            // Both arms run from the corner towards the middle, whichever of the four corners it
            // is.
            const double dx = x < b.cx() ? l : -l, dy = y < b.cy() ? l : -l;
            c.Fill(b, Line({x, y}, {x + dx, y}, t), ink);
            c.Fill(b, Line({x, y}, {x, y + dy}, t), ink);
        }
}

std::vector<Picture> SetPictures() {
    const auto symbol = [](auto draw, double size = 0.5) {
        return Button([draw](Canvas& c, Box b, Rgb ink, Rgb fill) { draw(c, b, ink, fill); }, size);
    };
    // Static, so that the painters, which outlive this call, can use them without capturing them.
    static constexpr Rgb recordRed{220, 30, 30}, green{40, 200, 70};
    return {
        {1301, kMain, 1, false, 490, 272, "control panel frame", [](Canvas& c, const Frame& f) {
             const Box b = f.box.Inset(0.01);
             c.Fill(b, RoundRect(b, 16), kEdge);
             // The face is about 3 pixels inside the rim, and a radius of 13 against 16 keeps the
             // rim evenly wide round the corners.
             c.Fill(b.Inset(0.012), RoundRect(b.Inset(0.012), 13), Rgb{28, 32, 40});
         }},
        {1302, kMain, 1, true, 64, 64, "exposure step", symbol([](Canvas& c, Box b, Rgb ink, Rgb) {
             c.Fill(b, Circle(b.cx(), b.cy(), b.width() * 0.3), ink);
         })},
        {1303, kMain, 1, true, 200, 80, "box button", [](Canvas& c, const Frame& f) {
             const Box b = f.box.Inset(0.04);
             c.Fill(b, RoundRect(b, 14), f.pressed ? kPressedFill : Rgb{214, 218, 224});
             c.Fill(b.Inset(0.06), RoundRect(b.Inset(0.06), 10), f.pressed ? Rgb{250, 180, 80} : Rgb{238, 240, 244});
         }},
        {1304, kMain, 1, false, 540, 200, "drop-down list", [](Canvas& c, const Frame& f) {
             c.FillRect(f.box, Rgb{120, 124, 130});
             c.FillRect(f.box.Inset(0.01), Rgb{246, 246, 246});
         }},
        {1305, kMain, 1, false, 40, 40, "focus mark", [](Canvas& c, const Frame& f) {
             c.Fill(f.box, Circle(f.box.cx(), f.box.cy(), f.box.width() * 0.45), kDark);
             Arrow(c, f.box.Inset(0.22), 0, kAccent);
         }},
        {1306, kMain, 1, true, 64, 64, "brightness down", symbol([](Canvas& c, Box b, Rgb ink, Rgb) {
             Sun(c, b, ink, 0.22);
             PlusMinus(c, b.Square(b.width() * 0.3), false, kAccent);
         }, 0.7)},
        {1307, kMain, 1, true, 64, 64, "brightness up", symbol([](Canvas& c, Box b, Rgb ink, Rgb) {
             Sun(c, b, ink, 0.22);
             PlusMinus(c, b.Square(b.width() * 0.3), true, kAccent);
         }, 0.7)},
        {1308, kMain, 1, true, 95, 95, "switch camera", SymbolAndLabel([](Canvas& c, Box b, Rgb ink, Rgb fill) {
             CameraBody(c, b, ink, fill);
         }, "1/2")},
        {1309, kMain, 2, true, 95, 95, "exposure panel: closed, open", [](Canvas& c, const Frame& f) {
             // Makes a label painter and runs it at once. It draws the plate as well, so it has to
             // come before the arrow.
             Label("EV")(c, f);
             // State 1, open, shows the arrow down and state 0 shows it up. Its 16 pixel box is a
             // fixed size and fits the 95 pixel frame.
             Arrow(c, Box{f.box.cx() - 8, f.box.bottom - 26, f.box.cx() + 8, f.box.bottom - 10}, f.state ? 1 : 3, kAccent);
         }},
        {1310, kMain, 1, true, 95, 95, "album", symbol([](Canvas& c, Box b, Rgb ink, Rgb fill) { ModeSymbol(c, b, 7, ink, fill); }, 0.6)},
        {1311, kMain, 2, true, 95, 95, "capture-mode panel: closed, open", [](Canvas& c, const Frame& f) {
             Label("MODE", 0.26)(c, f);
             Arrow(c, Box{f.box.cx() - 8, f.box.bottom - 26, f.box.cx() + 8, f.box.bottom - 10}, f.state ? 1 : 3, kAccent);
         }},
        {1312, kMain, 1, true, 95, 95, "next template", SymbolAndLabel([](Canvas& c, Box b, Rgb ink, Rgb fill) {
             ModeSymbol(c, b, 2, ink, fill);
         }, "NEXT")},
        {1313, kMain, 1, true, 95, 95, "finish", SymbolAndLabel([](Canvas& c, Box b, Rgb ink, Rgb) { Check(c, b, ink); }, "DONE")},
        {1314, kMain, 3, true, 95, 95, "self-timer: off, 2 s, 10 s", [](Canvas& c, const Frame& f) {
             // Indexed by state, so it needs as many entries as the row has states; the pressed
             // frames come back to the same three.
             static const char* const kLabels[] = {"OFF", "2", "10"};
             Plate(c, f);
             Stopwatch(c, f.box.Square(f.box.width() * 0.6), f.ink(), f.pressed ? kPressedFill : kDark, kLabels[f.state]);
         }},
        {1315, kMain, 2, false, 40, 40, "recording: dim, lit", Indicator([](Canvas& c, Box b, Rgb ink) {
             c.Fill(b, Circle(b.cx(), b.cy(), b.width() * 0.45), ink);
         }, recordRed)},
        {1316, kMain, 1, true, 95, 95, "back to the camera", symbol([](Canvas& c, Box b, Rgb ink, Rgb fill) { CameraBody(c, b, ink, fill); }, 0.6)},
        {1317, kMain, 1, true, 95, 95, "delete", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Trash(c, b, ink); })},
        {1318, kMain, 1, true, 95, 95, "keep and view", Label("VIEW", 0.26)},
        {1319, kMain, 1, true, 95, 95, "play", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Play(c, b, ink); }, 0.45)},
        {1320, kMain, 1, true, 95, 95, "cancel", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Cross(c, b, ink); }, 0.4)},
        {1321, kMain, 1, true, 64, 64, "zoom in", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { PlusMinus(c, b, true, ink); })},
        {1323, kMain, 1, true, 64, 64, "zoom out", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { PlusMinus(c, b, false, ink); })},
        {1324, kMain, 1, false, 40, 40, "chosen row", [](Canvas& c, const Frame& f) {
             c.Fill(f.box, Circle(f.box.cx(), f.box.cy(), f.box.width() * 0.4), Rgb{60, 60, 60});
             c.Fill(f.box, Circle(f.box.cx(), f.box.cy(), f.box.width() * 0.2), kAccent);
         }},
        {1325, kMain, 1, true, 80, 80, "previous", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Arrow(c, b, 2, ink); })},
        {1326, kMain, 1, true, 80, 80, "next", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Arrow(c, b, 0, ink); })},
        {1327, kMain, 2, false, 48, 48, "GPS: no position, position", Indicator([](Canvas& c, Box b, Rgb ink) {
             // There is no plate behind an indicator, so the hole of the pin gets a fixed dark
             // colour.
             ModeSymbol(c, b, 8, ink, kDark);
         }, green)},
        {1328, kMain, 2, false, 160, 120, "focus: focusing, locked", Indicator([](Canvas& c, Box b, Rgb ink) {
             Corners(c, b, ink);
         }, green)},
        {1329, kMain, 1, false, 64, 40, "recording without sound", [](Canvas& c, const Frame& f) {
             c.Fill(f.box, RoundRect(f.box.Inset(0.05), 6), kDark);
             c.Text("MUTE", f.box.cx(), f.box.cy(), 16, kAccent);
         }},
        {1330, kMain, 1, true, 95, 95, "live video share", symbol([](Canvas& c, Box b, Rgb ink, Rgb fill) { ModeSymbol(c, b, 9, ink, fill); }, 0.6)},
        {1331, kMain, 2, false, 40, 40, "check box: clear, set", [](Canvas& c, const Frame& f) {
             const Box b = f.box.Inset(0.1);
             c.FillRect(b, Rgb{60, 60, 60});
             c.FillRect(b.Inset(0.1), Rgb{246, 246, 246});
             if (f.state == 1) Check(c, b.Inset(0.18), Rgb{30, 120, 40});
         }},
        {1332, kMain, 2, false, 48, 48, "uploading: waiting, sending", Indicator([](Canvas& c, Box b, Rgb ink) {
             Cloud(c, b, ink);
             Arrow(c, b.Square(b.width() * 0.4), 3, kDark);
         }, kAccent)},
        {1333, kMain, 2, false, 48, 48, "upload: failed, done", Indicator([](Canvas& c, Box b, Rgb ink) {
             Cloud(c, b, ink);
             Check(c, b.Square(b.width() * 0.35), kDark);
         }, green)},
        {1334, kMain, 1, false, 300, 20, "recording time bar", [](Canvas& c, const Frame& f) {
             c.Fill(f.box, RoundRect(f.box.Inset(0.1), 6), recordRed);
         }},
        {1335, kMain, 1, true, 160, 95, "show the controls", Label("SHOW", 0.3)},
        {1336, kMain, 1, true, 160, 95, "hide the controls", Label("HIDE", 0.3)},
        {1337, kMain, 1, false, 400, 40, "slider track", [](Canvas& c, const Frame& f) {
             c.Fill(f.box, RoundRect(Box{f.box.left + 4, f.box.cy() - 8, f.box.right - 4, f.box.cy() + 8}, 8), kEdge);
         }},
        {1338, kMain, 1, false, 300, 120, "about", [](Canvas& c, const Frame& f) {
             c.Fill(f.box, RoundRect(f.box.Inset(0.02), 12), kDark);
             CameraBody(c, Box{f.box.left + 12, f.box.top + 20, f.box.left + 92, f.box.top + 100}, kWhite, kDark);
             // Centred 40 pixels right of the middle to leave room for the camera drawn in the
             // left 92 pixels.
             c.Text("Camera", f.box.cx() + 40, f.box.cy(), 34, kAccent);
         }},
        {1339, kMain, 1, true, 64, 64, "row up", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Arrow(c, b, 3, ink); })},
        {1340, kMain, 1, true, 64, 64, "row down", symbol([](Canvas& c, Box b, Rgb ink, Rgb) { Arrow(c, b, 1, ink); })},
        {1554, kMain, 1, true, 95, 95, "share the clip", SymbolAndLabel([](Canvas& c, Box b, Rgb ink, Rgb fill) {
             ModeSymbol(c, b, 9, ink, fill);
         }, "SHARE")},
        {1555, kMain, 1, true, 95, 95, "sharing unavailable", SymbolAndLabel([](Canvas& c, Box b, Rgb, Rgb fill) {
             // Uses a fixed grey in place of the ink, so the symbol looks switched off in the
             // normal and the pressed frame alike.
             ModeSymbol(c, b, 9, Rgb{120, 120, 120}, fill);
         }, "OFF")},
    };
}

// Lists the pictures of all three libraries; main picks by the mask, and nothing is drawn until
// WritePicture runs a painter.
std::vector<Picture> Pictures() {
    std::vector<Picture> pictures = {
        {1200, kMain, 1, true, 84, 84, "exit", Button([](Canvas& c, Box b, Rgb ink, Rgb) { Cross(c, b, ink); }, 0.42)},
        {1201, kMain, 5, true, 154, 103, "white balance: auto, daylight, cloudy, bulb, fluorescent", Cell(WhiteBalance)},
        {1206, kMain, 1, true, 95, 95, "send", Button([](Canvas& c, Box b, Rgb ink, Rgb fill) { Envelope(c, b, ink, fill); }, 0.55)},
        {1207, kMain, 1, true, 154, 103, "settings", Cell([](Canvas& c, Box b, int, Rgb ink, Rgb fill) { Gear(c, b, ink, fill); })},
        {1210, kMain, 8, true, 154, 103, "capture size", Cell([](Canvas& c, Box b, int state, Rgb ink, Rgb) {
             // Eight names for the eight states of the row; adding a size means changing both
             // together.
             static const char* const kSizes[] = {"XS", "S", "M", "CIF", "1M", "2M", "3M", "5M"};
             c.Text(kSizes[state], b.cx(), b.cy(), static_cast<int>(b.height() * 0.6), ink);
         })},
        {1224, kMain, 1, true, 95, 95, "send to a contact", Button([](Canvas& c, Box b, Rgb ink, Rgb) { Person(c, b, ink); }, 0.55)},
        {1228, kMain, 1, true, 95, 95, "accept", Button([](Canvas& c, Box b, Rgb ink, Rgb) { Check(c, b, ink); }, 0.5)},
        {1250, kMain, 3, true, 154, 103, "camera: main, second, second mirrored", Cell([](Canvas& c, Box b, int state, Rgb ink, Rgb fill) {
             CameraBody(c, b.Inset(0.1), ink, fill);
             // States 1 and 2 both carry the figure 2, and state 2 adds the double arrow below it.
             if (state >= 1) c.Text("2", b.right - b.width() * 0.05, b.bottom - b.height() * 0.12,
                                    static_cast<int>(b.height() * 0.4), kAccent);
             if (state == 2) {  // mirrored: a double arrow across the bottom
                 const double y = b.bottom - b.height() * 0.02, w = b.width();
                 c.Fill(b, Line({b.left + w * 0.2, y}, {b.right - w * 0.3, y}, w * 0.06), kAccent);
                 c.Fill(b, Polygon({{b.left, y}, {b.left + w * 0.2, y - w * 0.12}, {b.left + w * 0.2, y + w * 0.12}}), kAccent);
                 c.Fill(b, Polygon({{b.right - w * 0.1, y}, {b.right - w * 0.3, y - w * 0.12}, {b.right - w * 0.3, y + w * 0.12}}), kAccent);
             }
         })},
        {1251, kMain, 3, true, 154, 103, "self-timer: off, 2 s, 10 s", Cell([](Canvas& c, Box b, int state, Rgb ink, Rgb fill) {
             static const char* const kLabels[] = {"OFF", "2", "10"};
             Stopwatch(c, b, ink, fill, kLabels[state]);
         })},
        {1292, kMain, 1, true, 154, 103, "exposure", Cell([](Canvas& c, Box b, int, Rgb ink, Rgb) {
             c.Text("+/-", b.cx(), b.cy() - b.height() * 0.12, static_cast<int>(b.height() * 0.45), ink);
             c.Text("EV", b.cx(), b.cy() + b.height() * 0.32, static_cast<int>(b.height() * 0.32), kAccent);
         })},
        {1294, kMain, 1, false, 40, 40, "list closed: arrow down", [](Canvas& c, const Frame& f) {
             Plate(c, f, 0.25);
             Arrow(c, f.box.Inset(0.25), 1, kWhite);
         }},
        {1296, kMain, 1, false, 40, 40, "list open: arrow up", [](Canvas& c, const Frame& f) {
             Plate(c, f, 0.25);
             Arrow(c, f.box.Inset(0.25), 3, kWhite);
         }},
        {1545, kMain, 1, true, 154, 103, "next page", Cell([](Canvas& c, Box b, int, Rgb ink, Rgb) { Arrow(c, b.Inset(0.1), 0, ink); })},
        {1546, kMain, 1, true, 154, 103, "previous page", Cell([](Canvas& c, Box b, int, Rgb ink, Rgb) { Arrow(c, b.Inset(0.1), 2, ink); })},
        {1560, kMain | kLaunch, 1, true, 131, 92, "shutter", [](Canvas& c, const Frame& f) {
             Plate(c, f, 0.45);
             const Box b = f.box.Square(f.box.height() * 0.62);
             // Three layers: a light disc, a smaller one that leaves it as a ring, and the camera
             // on top in the ring's colour.
             c.Fill(b, Circle(b.cx(), b.cy(), b.width() / 2), f.pressed ? kPressedInk : kWhite);
             c.Fill(b, Circle(b.cx(), b.cy(), b.width() * 0.36), f.pressed ? kPressedFill : Rgb{200, 30, 30});
             CameraBody(c, b.Inset(0.3), f.pressed ? kPressedInk : kWhite, f.pressed ? kPressedFill : Rgb{200, 30, 30});
         }},
        // The launch picture: one large frame a capture kind (frame = kind), as the launch set shows
        // while the camera starts.
        {1214, kMain | kLaunch, 10, false, 304, 247, "capture kinds, large", [](Canvas& c, const Frame& f) {
             const Box b = f.box.Inset(0.02);
             c.Fill(b, RoundRect(b, 24), kEdge);
             c.Fill(b.Inset(0.02), RoundRect(b.Inset(0.02), 20), Rgb{24, 28, 36});
             // The panel is about 237 pixels high, so the symbol's side is about 137. It is
             // centred in the space above the caption, which is why 70 pixels are held back at the
             // bottom.
             const Box symbol = Box{b.left, b.top + 12, b.right, b.bottom - 70}.Square(b.height() - 100);
             ModeSymbol(c, symbol, f.state, kWhite, Rgb{24, 28, 36});
             c.Text(kModeNames[f.state], b.cx(), b.bottom - 40, 34, kAccent);
         }},
    };
    // The main set's buttons and indicators, and the menu's.
    for (Picture& picture : SetPictures()) pictures.push_back(std::move(picture));
    // The multi panel's mode cells, by the kind of their command (4008 + kind).
    const int kModeCells[] = {1535, 1536, 1539, 1538, 1537, 1540, 1542, 1541, 1543, 1544};
    // kModeCells is not in rising order, and sorting it would swap pictures: kind 2, the theme,
    // has id 1539, while kind 4, the MMS video, has 1537.
    for (int kind = 0; kind < 10; ++kind) {
        pictures.push_back({kModeCells[kind], kMain, 1, true, 154, 103, kModeNames[kind],
                            Cell([kind](Canvas& c, Box b, int, Rgb ink, Rgb fill) { ModeSymbol(c, b, kind, ink, fill); })});
    }
    // The start-up animation: a lens whose ring fills and whose aperture opens, frame by frame.
    for (int step = 0; step < 10; ++step) {
        // Writes ten separate pictures of one frame, ids 1262 to 1271, not one strip. step is
        // captured by value, as the loop is over when the painter runs.
        pictures.push_back({1262 + step, kStartUp, 1, false, 250, 220, "start-up animation", [step](Canvas& c, const Frame& f) {
            const Box b = Box{f.box.left, f.box.top, f.box.right, f.box.bottom - 40}.Square(170);
            const double r = b.width() / 2;
            c.Fill(b, Circle(b.cx(), b.cy(), r), Rgb{60, 64, 72});
            // The ring grows by a tenth of a turn a picture: 36 degrees at step 0 and the full 360
            // at step 9.
            const double sweep = (step + 1) * 2 * kPi / 10;
            c.Fill(b, [=](double x, double y) {
                const double d = std::hypot(x - b.cx(), y - b.cy());
                // With the arguments in this order the angle starts at the top and grows
                // clockwise; a point straight to the right gives a quarter turn. Adding a full
                // turn before fmod makes the left half positive.
                const double a = std::fmod(std::atan2(x - b.cx(), b.cy() - y) + 2 * kPi, 2 * kPi);
                return d <= r && d >= r * 0.8 && a <= sweep;
            }, kAccent);
            // Covers the middle up to 0.72 of the radius, so a narrow band of the base colour
            // remains inside the yellow ring, which starts at 0.8.
            c.Fill(b, Circle(b.cx(), b.cy(), r * 0.72), Rgb{24, 28, 36});
            std::vector<Point> aperture;
            // The opening grows from 0.15 to 0.6 of the radius, that is from 12.75 to 51 pixels,
            // so it stays inside the dark disc.
            const double open = r * (0.15 + 0.05 * step);
            for (int i = 0; i < 6; ++i) {
                // Six corners 60 degrees apart, turned a further 6 degrees with each step, so the
                // aperture rotates while it opens.
                const double a = i * kPi / 3 + step * kPi / 30;
                aperture.push_back({b.cx() + std::cos(a) * open, b.cy() + std::sin(a) * open});
            }
            c.Fill(b, Polygon(std::move(aperture)), Rgb{110, 170, 230});
            // The caption fades in with the steps: dark grey at step 0, full white at step 9.
            c.Text("Camera", f.box.cx(), f.box.bottom - 22, 28, Mix(Rgb{70, 70, 80}, kWhite, step / 9.0));
        }});
    }
    return pictures;
}

// --- GIF output ---

struct GifFrame {
    // Place and size on the GIF's screen; a frame may cover only part of it, as the template's
    // mask does.
    int left, top, width, height;
    std::vector<Rgb> palette;  // up to 256
    // Palette indexes row by row from the top, width * height of them.
    std::vector<GifByteType> pixels;
    // The index that is shown as transparent, or -1 for a frame that has none.
    int transparent = -1;
};

// Writes the frames in order, each with its own colour table. A failure inside the loop does not
// throw at once, so that the GIF is still closed and its descriptor released.
void WriteGif(const fs::path& path, int width, int height, const std::vector<GifFrame>& frames) {
    const std::string name = path.string();
    ::unlink(name.c_str());
    // giflib's own open makes files only its owner may read.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error(name + ": " + std::strerror(errno));
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        throw std::runtime_error(name + ": " + GifErrorString(error));
    }
    // Has to come before the screen description, which writes the version into the header; GIF89a
    // is needed for the transparency extension.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    for (const GifFrame& frame : frames) {
        if (!ok) break;
        // The control block applies to the image that follows it, so it is written before that
        // image's description.
        if (frame.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.TransparentColor = frame.transparent;
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        }
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        for (int i = 0; i < 256; ++i) {
            // giflib wants a table size that is a power of two, so short palettes are filled up by
            // repeating their last colour: with 40 colours, entries 40 to 255 equal entry 39. The
            // palette must not be empty.
            const Rgb c = frame.palette[std::min<std::size_t>(i, frame.palette.size() - 1)];
            map->Colors[i] = {c.r, c.g, c.b};
        }
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, map) == GIF_OK;
        // Can be freed here, as giflib keeps a copy of its own for the image.
        GifFreeMapObject(map);
        for (int y = 0; ok && y < frame.height; ++y) {
            // A copy of the row, because EGifPutLine wants a buffer it may write to and the frame
            // is const.
            std::vector<GifByteType> line(frame.pixels.begin() + y * frame.width, frame.pixels.begin() + (y + 1) * frame.width);
            ok = EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
        }
    }
    // Closing writes the end of the file, so its result matters as much as that of the lines.
    if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error(name + ": " + GifErrorString(error));
    if (!ok) throw std::runtime_error(name + ": cannot write");
}

// Entry 0 transparent; the drawn colours exactly when they are few enough, else the nearest of a
// 6 x 7 x 6 cube.
GifFrame ToPaletteFrame(const Canvas& canvas) {
    // Puts the transparent colour in as entry 0 before any other, so drawn colours get indexes
    // from 1 up.
    GifFrame frame{0, 0, canvas.width(), canvas.height(), {kTransparent}, {}, 0};
    std::map<Rgb, GifByteType> used;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.opaque(x, y)) used.emplace(Safe(canvas.at(x, y)), 0);
    std::function<GifByteType(Rgb)> index;
    // 255 and not 256, since entry 0 is taken.
    if (used.size() <= 255) {
        for (auto& [colour, i] : used) {
            i = static_cast<GifByteType>(frame.palette.size());
            frame.palette.push_back(colour);
        }
        // The keys went through Safe, so lookups must do the same or at() would throw. The
        // reference to the map is fine, as index is not used after this function.
        index = [&used](Rgb c) { return used.at(c); };
    } else {
        // 252 colours after entry 0, blue changing fastest. Safe is needed here too: the corner
        // RGB(255, 0, 255) of the cube is the transparent colour itself and becomes (255, 4, 255).
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    frame.palette.push_back(Safe({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 255 / 6),
                                                  static_cast<std::uint8_t>(b * 51)}));
        index = [](Rgb c) {
            // Adding 127 before the division rounds to the nearest step: red 130 gives 777 / 255 =
            // 3, the step of 153, which is nearer than 102.
            const int r = (c.r * 5 + 127) / 255, g = (c.g * 6 + 127) / 255, b = (c.b * 5 + 127) / 255;
            // Must follow the nesting of the loops that filled the palette. The last colour, steps
            // 5, 6 and 5, gets 1 + 41 * 6 + 5 = 252.
            return static_cast<GifByteType>(1 + (r * 7 + g) * 6 + b);
        };
    }
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            frame.pixels.push_back(canvas.opaque(x, y) ? index(Safe(canvas.at(x, y))) : GifByteType{0});
    return frame;
}

void WritePicture(const Picture& picture, Font& font, const fs::path& folder) {
    // For white balance, 5 states and pressed copies make 10 frames in a strip 1540 pixels wide.
    // Frame 7 starts at 1078 and is state 2, pressed.
    const int frames = picture.states * (picture.pressable ? 2 : 1);
    Canvas canvas(picture.width * frames, picture.height, font);
    for (int i = 0; i < frames; ++i) {
        const Box box{static_cast<double>(i * picture.width), 0.0, static_cast<double>((i + 1) * picture.width),
                      static_cast<double>(picture.height)};
        picture.paint(canvas, {box, i % picture.states, i >= picture.states});
    }
    // The whole strip is a single GIF image; the frames exist only as equal parts of its width.
    WriteGif(folder / (std::to_string(picture.id) + ".gif"), canvas.width(), canvas.height(), {ToPaletteFrame(canvas)});
}

// The built-in picture-theme template: 640 x 480, frame 0 the picture, frame 1 the area the
// preview shows (all of it), frame 2 the one hole's mask (0 where the photo shows, 255 where the
// picture does), the layout of the template files.
void WriteTemplate(int id, Font& font, const fs::path& folder) {
    Canvas canvas(640, 480, font);
    // Covers the canvas completely, so no pixel of the picture is left transparent.
    canvas.FillRect({0, 0, 640, 480}, {30, 30, 34});
    // Sixteen film holes a row, from x = 12 to the last at 612, which ends at 634. Both rows stay
    // clear of the photo's area, which spans y 60 to 420.
    for (int x = 12; x < 640; x += 40) {
        canvas.Fill({0, 0, 640, 480}, RoundRect({x + 0.0, 14, x + 22.0, 36}, 4), {235, 235, 225});
        canvas.Fill({0, 0, 640, 480}, RoundRect({x + 0.0, 444, x + 22.0, 466}, 4), {235, 235, 225});
    }
    canvas.Text("CAMERA FILM 400", 320, 48, 14, kAccent);
    const Box hole{40, 60, 600, 420};
    GifFrame picture = ToPaletteFrame(canvas);
    // No control block is written for this frame; entry 0 stays in its palette, but no pixel uses
    // it.
    picture.transparent = -1;
    std::vector<Rgb> grey;
    // Entry i is grey level i, so the index stored in a pixel is at the same time its value.
    for (int i = 0; i < 256; ++i) grey.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
    GifFrame area{0, 0, 640, 480, grey, std::vector<GifByteType>(640 * 480, 0)};
    // Covers only the rectangle of the hole, 560 x 360 at (40, 60), not the whole template.
    GifFrame mask{static_cast<int>(hole.left), static_cast<int>(hole.top), static_cast<int>(hole.width()),
                  static_cast<int>(hole.height()), grey, {}};
    // The shape is given in the mask's own coordinates, starting at 0, 0; the frame's left and top
    // put it in place.
    const Inside inner = RoundRect({0, 0, hole.width(), hole.height()}, 18);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) mask.pixels.push_back(inner(x + 0.5, y + 0.5) ? 0 : 255);
    // The order is the meaning: readers of the layout tell picture, area and mask apart by frame
    // number.
    WriteGif(folder / (std::to_string(id) + ".gif"), 640, 480, {picture, area, mask});
}

// --- sounds ---

constexpr int kRate = 22050;

struct Sound {
    int id;
    const char* what;
    // Called once a sample by WriteSound, which cuts values beyond the range.
    std::function<double(double t)> wave;  // -1 .. 1 at t seconds
    double seconds;
};

// Silent outside its time span, so several tones can be added up to play one after the other.
double Tone(double t, double hz, double start, double length) {
    if (t < start || t >= start + length) return 0;
    const double u = t - start;
    // Rises over 4 ms and falls over the last 10 ms, as a sudden start or stop would be heard as a
    // click. At u = 0.002 the factor is 0.5.
    const double envelope = std::min({1.0, u / 0.004, (length - u) / 0.01});
    return 0.6 * envelope * std::sin(2 * kPi * hz * u);
}

// Noise that dies away: a mechanical click.
double Click(double t, double start, double decay) {
    if (t < start) return 0;
    // The sample's number times a large odd constant, wrapping in 32 bits, stands in for random
    // numbers, so repeated runs give the same sound.
    const auto n = static_cast<std::uint32_t>((t - start) * kRate) * 2654435761u;
    // The upper 16 bits give 0 to 65535, which this maps to -1 up to just below 1.
    return 0.8 * std::exp(-(t - start) / decay) * ((n >> 16) / 32768.0 - 1.0);
}

std::vector<Sound> Sounds() {
    return {
        {1020, "recording starts", [](double t) { return Tone(t, 660, 0, 0.12) + Tone(t, 990, 0.14, 0.16); }, 0.32},
        {1021, "recording ends", [](double t) { return Tone(t, 990, 0, 0.12) + Tone(t, 660, 0.14, 0.16); }, 0.32},
        {1022, "shutter", [](double t) { return Click(t, 0, 0.012) + Click(t, 0.07, 0.02); }, 0.18},
        {1023, "burst shot", [](double t) { return Click(t, 0, 0.008); }, 0.06},
        {1024, "self-timer tick", [](double t) { return Tone(t, 1000, 0, 0.1); }, 0.1},
        // Looped four times a second.
        {1025, "fast self-timer tick", [](double t) { return Tone(t, 1500, 0, 0.05); }, 0.25},
        {1026, "focus starts", [](double t) { return Tone(t, 1800, 0, 0.04); }, 0.04},
        {1027, "focus locked", [](double t) { return Tone(t, 2200, 0, 0.05) + Tone(t, 2200, 0.08, 0.05); }, 0.13},
    };
}

// Lowest byte first, as WAV demands, whatever the machine's own byte order: 22050 becomes 22 56 00
// 00 in hexadecimal.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

void WriteSound(const Sound& sound, const fs::path& folder) {
    // Part samples are dropped: 0.25 s gives 5512, not 5512.5.
    const auto samples = static_cast<std::uint32_t>(sound.seconds * kRate);
    std::string wav = "RIFF";
    // The size of what follows this field: the 44-byte header less its first 8, plus two bytes a
    // sample. For 5512 samples that is 11060.
    PutU32(wav, 36 + samples * 2);
    wav += "WAVEfmt ";
    // The length of the format fields up to the data chunk.
    PutU32(wav, 16);
    PutU16(wav, 1);  // PCM
    PutU16(wav, 1);  // mono
    PutU32(wav, kRate);
    // Bytes a second, then bytes a sample frame and bits a sample; all three follow from 16-bit
    // mono and must change together with it.
    PutU32(wav, kRate * 2);
    PutU16(wav, 2);
    PutU16(wav, 16);
    wav += "data";
    PutU32(wav, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double v = std::clamp(sound.wave(static_cast<double>(i) / kRate), -1.0, 1.0);
        // Full scale is 32000, which fits 16 bits with some room. Going through int16_t gives
        // negative values their two's complement form: -1.0 becomes -32000, written as 0x8300.
        PutU16(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32000))));
    }
    const fs::path path = folder / (std::to_string(sound.id) + ".wav");
    std::ofstream out(path, std::ios::binary);
    out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    // Pushes the buffer out so that a full disk shows here; a file that could not be opened fails
    // this test as well.
    if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, unsigned> kLibraries = {{"main", kMain}, {"launch", kLaunch}, {"startup", kStartUp}};
    // Wrong usage ends with 2, a failure during the work with 1, so a build script can tell them
    // apart.
    if (argc != 3 || !kLibraries.count(argv[2])) {
        std::fputs("usage: make-osd-resources OUTPUT-FOLDER main|launch|startup\n", stderr);
        return 2;
    }
    const unsigned library = kLibraries.at(argv[2]);
    try {
        const fs::path pictures = fs::path(argv[1]) / "OSDGIFSRC";
        fs::create_directories(pictures);
        // One font for all pictures, created after the folder and before the first canvas that
        // refers to it.
        Font font;
        for (const Picture& picture : Pictures())
            if (picture.libraries & library) WritePicture(picture, font, pictures);
        // The template and the sounds belong to the main library alone; the other two consist of
        // pictures.
        if (library == kMain) {
            WriteTemplate(1221, font, pictures);
            const fs::path sounds = fs::path(argv[1]) / "WAVE";
            fs::create_directories(sounds);
            for (const Sound& sound : Sounds()) WriteSound(sound, sounds);
        }
    } catch (const std::exception& error) {
        // The files written before the failure stay in the folder.
        std::fprintf(stderr, "make-osd-resources: %s\n", error.what());
        return 1;
    }
    return 0;
}
