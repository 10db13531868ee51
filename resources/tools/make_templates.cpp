// Draws the phone's five built-in picture-theme templates as GIF files.
//
// A template is a 640 x 480 GIF of at least three frames: frame 0 the picture, frame 1 the area
// the preview shows (the whole picture), and from frame 2 on one frame per hole whose pixels are
// the picture's opacity there (0: the photo shows, 255: the picture does). Masks use a grey
// ramp palette so that a pixel's index is its opacity.
//
// Usage: make-templates OUTPUT-FOLDER

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each template pairs a drawing routine with a list of holes, and main hands the templates one by
// one to Write. Write runs the drawing on a white full-colour canvas, where later shapes paint
// over earlier ones, then streams the GIF through giflib in a fixed order: screen, picture,
// preview area, holes. CubeIndex reduces the picture to palette indexes as PutFrame asks for them,
// while hole frames get theirs from a distance function. A hole and the artwork around it agree
// only through matching coordinates, so moving one means moving the other.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Rgb {
    std::uint8_t r, g, b;
};

// The picture is drawn in full colour, then mapped onto a 6 x 7 x 6 colour cube.
class Canvas {
public:
    Canvas(int width, int height, Rgb fill) : width_(width), height_(height), pixels_(width * height, fill) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // Does not clip as Plot does, so the caller must stay inside the canvas; the picture frame
    // does, having the canvas's own size.
    Rgb at(int x, int y) const { return pixels_[y * width_ + x]; }

    void Plot(int x, int y, Rgb colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[y * width_ + x] = colour;
    }
    // Right and bottom are exclusive: top 430 with bottom 480 paints rows 430 to 479.
    void Fill(int left, int top, int right, int bottom, Rgb colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) Plot(x, y, colour);
    }
    void VerticalGradient(Rgb from, Rgb to) {
        for (int y = 0; y < height_; ++y) {
            // Dividing by height - 1 gives the last row exactly the end colour; the canvas must be
            // more than one row high.
            const double t = static_cast<double>(y) / (height_ - 1);
            const Rgb colour{Mix(from.r, to.r, t), Mix(from.g, to.g, t), Mix(from.b, to.b, t)};
            Fill(0, y, width_, y + 1, colour);
        }
    }
    void Ellipse(double cx, double cy, double rx, double ry, Rgb colour) {
        Shape([=](double x, double y) { return Sq((x - cx) / rx) + Sq((y - cy) / ry) <= 1.0; }, colour);
    }
    // The thickness grows inwards from r: radius 178 with thickness 10 covers distances 168 to
    // 178.
    void Ring(double cx, double cy, double r, double thickness, Rgb colour) {
        Shape([=](double x, double y) {
            const double d = std::hypot(x - cx, y - cy);
            return d <= r && d >= r - thickness;
        }, colour);
    }
    // Points inside the triangle a, b, c.
    void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgb colour) {
        Shape([=](double x, double y) {
            const double d1 = Side(x, y, ax, ay, bx, by);
            const double d2 = Side(x, y, bx, by, cx, cy);
            const double d3 = Side(x, y, cx, cy, ax, ay);
            // A point is outside only when the three sides disagree in sign. The corners may
            // therefore come in either turning order, and a point on an edge (0) counts as inside.
            const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
            const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
            return !(negative && positive);
        }, colour);
    }
    void Line(double x0, double y0, double x1, double y1, double thickness, Rgb colour) {
        Shape([=](double x, double y) {
            const double dx = x1 - x0, dy = y1 - y0;
            // t is the nearest point's position along the segment, 0 at the start and 1 at the
            // end. Clamping it rounds off both ends. The ends must differ, or this divides by
            // zero.
            const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= thickness / 2;
        }, colour);
    }

private:
    static double Sq(double v) { return v * v; }
    // Cross product whose sign tells on which side of the line through a and b the point p lies; 0
    // means on the line.
    static double Side(double px, double py, double ax, double ay, double bx, double by) {
        return (px - bx) * (ay - by) - (ax - bx) * (py - by);
    }
    static std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double t) {
        // The subtraction is done in int, so falling channels work too: 255 to 200 at t = 0.5
        // gives 227.5, rounded to 228.
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
    }
    // Tests the centre of each canvas pixel, hence the 0.5. It visits only pixels that exist, so
    // shapes reaching over the border need no clipping.
    void Shape(const std::function<bool(double, double)>& inside, Rgb colour) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (inside(x + 0.5, y + 0.5)) pixels_[y * width_ + x] = colour;
    }

    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// A hole: its frame rectangle, and where inside it the photo shows.
struct Hole {
    // The rectangle is in picture pixels, but the function below takes coordinates relative to the
    // rectangle's top left corner.
    int left, top, width, height;
    std::function<double(double x, double y)> distanceOutside;  // <= 0 inside, in pixels
};

Hole EllipseHole(int left, int top, int width, int height) {
    // The 6 pixel margin leaves room for the soft edge, which reaches 2 pixels outside the
    // outline, to become fully opaque before the frame ends. Width and height must be over 12.
    const double rx = width / 2.0 - 6, ry = height / 2.0 - 6;
    const double cx = width / 2.0, cy = height / 2.0;
    return {left, top, width, height, [=](double x, double y) {
                const double n = std::hypot((x - cx) / rx, (y - cy) / ry);
                // n is 1 on the outline, so this is negative inside. It is the true distance for a
                // circle and an approximation for other ellipses: in a 360 x 260 hole the left end
                // of the long axis gives about 4.3 instead of 6.
                return (n - 1.0) * std::min(rx, ry);
            }};
}

Hole RectHole(int left, int top, int width, int height) {
    return {left, top, width, height, [=](double x, double y) {
                // Positive beyond the margin on this axis, negative within it: at width 240, x = 3
                // gives 3 and x = 120 gives -114. The larger of the two axes decides.
                const double dx = std::max(6 - x, x - (width - 6));
                const double dy = std::max(6 - y, y - (height - 6));
                return std::max(dx, dy);
            }};
}

struct Template {
    std::string fileName;
    std::function<void(Canvas&)> draw;
    std::vector<Hole> holes;
};

// Blue runs fastest, then green, then red; CubeIndex computes its index from this same order, so
// the two must change together.
ColorMapObject* CubePalette() {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    int index = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b, ++index)
                map->Colors[index] = {static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 255 / 6),
                                      static_cast<GifByteType>(b * 51)};
    // The cube fills 252 entries, but a GIF palette's size is a power of two; CubeIndex never
    // picks these last four.
    for (; index < 256; ++index) map->Colors[index] = {0, 0, 0};
    return map;
}

ColorMapObject* GreyPalette() {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<GifByteType>(i);
        map->Colors[i] = {v, v, v};
    }
    return map;
}

// Ordered (4 x 4 Bayer) dithering keeps the gradients smooth on the cube's few levels.
GifByteType CubeIndex(Rgb c, int x, int y) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double threshold = (kBayer[y % 4][x % 4] + 0.5) / 16.0;
    // Rounds up where the fraction exceeds the pixel's threshold. Value 128 on 6 levels scales to
    // 2.51, so 8 of the 16 cells give level 3 and the others level 2, which averages out near the
    // wanted shade.
    const auto level = [threshold](std::uint8_t value, int levels) {
        const double scaled = value / 255.0 * (levels - 1);
        const int low = static_cast<int>(scaled);
        return std::min(levels - 1, low + (scaled - low > threshold ? 1 : 0));
    };
    // White has levels 5, 6, 5 and so index (5 * 7 + 6) * 6 + 5 = 251, the cube's last entry.
    return static_cast<GifByteType>((level(c.r, 6) * 7 + level(c.g, 7)) * 6 + level(c.b, 6));
}

bool PutFrame(GifFileType* gif, int left, int top, int width, int height, ColorMapObject* map,
              const std::function<GifByteType(int x, int y)>& pixel) {
    const bool ok = EGifPutImageDesc(gif, left, top, width, height, false, map) == GIF_OK;
    // PutFrame owns the palette it is given. giflib has made its own copy by now, so freeing it
    // before the check covers success and failure alike.
    GifFreeMapObject(map);
    if (!ok) return false;
    std::vector<GifByteType> line(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) line[x] = pixel(x, y);
        if (EGifPutLine(gif, line.data(), width) != GIF_OK) return false;
    }
    return true;
}

bool Write(const Template& tmpl, const std::filesystem::path& folder) {
    Canvas canvas(kWidth, kHeight, {255, 255, 255});
    tmpl.draw(canvas);
    const std::string path = (folder / tmpl.fileName).string();
    int error = 0;
    // giflib's own open makes files only its owner may read.
    ::unlink(path.c_str());
    // The mode applies only to a newly created file, which is why the old one is removed first;
    // truncating it would keep its old permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "make-templates: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        std::fprintf(stderr, "make-templates: %s: %s\n", path.c_str(), GifErrorString(error));
        return false;
    }
    EGifSetGifVersion(gif, true);
    // There is no global palette, so each frame brings its own. After a failure the && chain skips
    // the remaining frames and does not even create their palettes.
    bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, nullptr) == GIF_OK;
    ok = ok && PutFrame(gif, 0, 0, kWidth, kHeight, CubePalette(),
                        [&](int x, int y) { return CubeIndex(canvas.at(x, y), x, y); });
    ok = ok && PutFrame(gif, 0, 0, kWidth, kHeight, GreyPalette(), [](int, int) { return GifByteType{0}; });
    for (const Hole& hole : tmpl.holes) {
        ok = ok && PutFrame(gif, hole.left, hole.top, hole.width, hole.height, GreyPalette(), [&](int x, int y) {
            // A soft edge of 4 pixels so that the photo blends into the picture.
            const double d = hole.distanceOutside(x + 0.5, y + 0.5);
            // Opacity rises from 0 at 2 pixels inside the outline through 128 on it to 255 at 2
            // pixels outside.
            return static_cast<GifByteType>(std::lround(std::clamp((d + 2.0) / 4.0, 0.0, 1.0) * 255));
        });
    }
    // Runs even after a failed frame, because it also closes the descriptor and frees giflib's
    // state.
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        std::fprintf(stderr, "make-templates: %s: %s\n", path.c_str(), GifErrorString(error));
        return false;
    }
    if (!ok) std::fprintf(stderr, "make-templates: %s: cannot write\n", path.c_str());
    return ok;
}

const Rgb kBlack{20, 20, 20};
const Rgb kWhite{250, 250, 250};

std::vector<Template> Templates() {
    return {
        {"Cat-Bubble.gif",
         [](Canvas& c) {
             c.VerticalGradient({255, 200, 220}, {200, 120, 200});
             // The remainders scatter the small bubbles without random numbers, so each run draws
             // the same picture; radii cycle through 14, 20 and 26.
             for (int i = 0; i < 9; ++i) c.Ring(40 + i * 70.0, 40 + (i * 53) % 90, 14 + i % 3 * 6, 4, kWhite);
             // The cat, bottom left, looking up at the big bubble.
             c.Ellipse(110, 400, 85, 70, {240, 150, 60});
             c.Triangle(40, 360, 60, 280, 100, 340, {240, 150, 60});
             c.Triangle(180, 360, 160, 280, 120, 340, {240, 150, 60});
             c.Ellipse(80, 390, 10, 14, kBlack);
             c.Ellipse(140, 390, 10, 14, kBlack);
             c.Triangle(100, 420, 120, 420, 110, 432, {200, 60, 90});
             // Shares its centre (380, 210) with the hole, whose outline has radius 162, within
             // the ring's inner edge at 168.
             c.Ring(380, 210, 178, 10, kWhite);
         },
         {EllipseHole(212, 42, 336, 336)}},
        {"Clothes-Line.gif",
         [](Canvas& c) {
             c.VerticalGradient({120, 190, 255}, {220, 240, 255});
             c.Fill(0, 430, 640, 480, {90, 170, 70});
             c.Fill(20, 40, 34, 440, {130, 90, 50});
             c.Fill(606, 40, 620, 440, {130, 90, 50});
             c.Line(27, 60, 613, 60, 3, kBlack);
             // A sock and a towel beside the shirt that frames the photo.
             c.Fill(60, 62, 110, 170, {230, 60, 60});
             c.Fill(60, 150, 130, 190, {230, 60, 60});
             c.Fill(500, 62, 590, 260, {250, 220, 60});
             // The hole's outline spans x 196 to 424, leaving 46 pixels of shirt on either side.
             c.Fill(150, 62, 470, 420, {60, 110, 220});
             c.Fill(140, 56, 160, 76, kWhite);
             c.Fill(460, 56, 480, 76, kWhite);
         },
         {RectHole(190, 110, 240, 280)}},
        {"Cook.gif",
         [](Canvas& c) {
             c.VerticalGradient({250, 240, 210}, {230, 200, 150});
             for (int x = 0; x < 640; x += 80)
                 for (int y = 0; y < 480; y += 80) c.Fill(x, y, x + 40, y + 40, {240, 225, 190});
             // The chef's hat above the pan, the pan's handle to the right.
             c.Ellipse(300, 60, 70, 45, kWhite);
             c.Ellipse(250, 70, 45, 35, kWhite);
             c.Ellipse(350, 70, 45, 35, kWhite);
             c.Fill(245, 70, 355, 110, kWhite);
             c.Fill(500, 270, 630, 300, {60, 40, 30});
             // Same centre as the hole, whose radii are 174 and 124, so a 26 pixel rim of pan
             // shows at the ends of both axes.
             c.Ellipse(300, 290, 200, 150, {70, 70, 80});
         },
         {EllipseHole(120, 160, 360, 260)}},
        {"Seashell.gif",
         [](Canvas& c) {
             c.VerticalGradient({60, 150, 220}, {150, 210, 240});
             c.Fill(0, 360, 640, 480, {240, 220, 160});
             for (int i = 0; i < 12; ++i) c.Ellipse(30 + i * 55.0, 380 + (i * 37) % 80, 6, 4, {200, 170, 110});
             // A scallop shell: a fan of ribs opening upwards.
             for (int i = 0; i < 11; ++i) {
                 // Angles run from 18 to 162 degrees in steps of 14.4. Subtracting the sine below
                 // points the ribs up, as y grows downwards.
                 const double angle = 3.14159 * (0.1 + 0.08 * i);
                 c.Line(320, 420, 320 - 250 * std::cos(angle), 420 - 250 * std::sin(angle), 26,
                        i % 2 ? Rgb{250, 180, 150} : Rgb{240, 140, 120});
             }
         },
         {EllipseHole(200, 170, 240, 200)}},
        {"Totem2.gif",
         [](Canvas& c) {
             c.VerticalGradient({255, 170, 80}, {120, 60, 130});
             // Two carved heads, one above the other, each with wings and a face for a photo.
             for (int y : {30, 250}) {
                 c.Triangle(200, y + 20, 120, y + 130, 200, y + 130, {200, 60, 40});
                 c.Triangle(440, y + 20, 520, y + 130, 440, y + 130, {200, 60, 40});
             }
             c.Fill(200, 0, 440, 480, {150, 90, 50});
             for (int y : {30, 250}) {
                 // Centred at y 125 and 345, like the two holes, leaving a 16 pixel rim around
                 // each photo at the ends of its axes.
                 c.Ellipse(320, y + 95, 100, 95, {90, 50, 30});
                 c.Fill(190, y + 200, 450, y + 215, {90, 50, 30});
             }
             c.Triangle(320, 2, 285, 28, 355, 28, {60, 160, 90});
         },
         {EllipseHole(230, 40, 180, 170), EllipseHole(230, 260, 180, 170)}},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-templates OUTPUT-FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make-templates: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    for (const Template& tmpl : Templates())
        if (!Write(tmpl, folder)) return 1;
    return 0;
}
