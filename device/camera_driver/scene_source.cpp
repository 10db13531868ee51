#include "device/camera_driver/scene_source.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace phone {

namespace {

constexpr ce::WORD Rgb(int r, int g, int b) {
    return static_cast<ce::WORD>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
}

// 3 x 5 digits, one row of three bits a line.
constexpr unsigned char kDigits[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 2, 0, 2, 0}};

void DrawText(std::vector<ce::WORD>& px, ce::LONG w, ce::LONG h, ce::LONG x, ce::LONG y, const char* text, int scale) {
    for (; *text; ++text, x += 4 * scale) {
        const int glyph = *text == ':' ? 10 : *text - '0';
        if (glyph < 0 || glyph > 10) continue;
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (!(kDigits[glyph][row] & (4 >> col))) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const ce::LONG px_ = x + col * scale + dx;
                        const ce::LONG py = y + row * scale + dy;
                        if (px_ >= 0 && px_ < w && py >= 0 && py < h) px[py * w + px_] = Rgb(255, 255, 255);
                    }
                }
            }
        }
    }
}

class TestScene : public SceneSource {
public:
    void Render(ce::DWORD tickMs, ce::DWORD frame, const SceneView& view, std::vector<ce::WORD>& px) const override {
        const ce::LONG w = std::max<ce::LONG>(view.width, 0);
        const ce::LONG h = std::max<ce::LONG>(view.height, 0);
        {
            // The bars and the gradient depend on the size alone; only the ball and the counters
            // move, so each frame starts from a copy of the still part.
            std::lock_guard lock(mutex_);
            Background* still = nullptr;
            for (Background& b : backgrounds_) {
                if (b.width == w && b.height == h) still = &b;
            }
            if (!still) {
                // The preview's size and a capture's: the older of the two goes.
                Background& oldest = backgrounds_[0].used <= backgrounds_[1].used ? backgrounds_[0] : backgrounds_[1];
                oldest.width = w;
                oldest.height = h;
                DrawStill(w, h, oldest.pixels);
                still = &oldest;
            }
            still->used = ++uses_;
            px = still->pixels;
        }
        const ce::LONG barsBottom = h / 3;
        // A ball crossing the lower part once every four seconds.
        const ce::LONG size = std::max<ce::LONG>(w / 8, 4);
        const ce::LONG span = std::max<ce::LONG>(w - size, 1);
        const ce::LONG phase = static_cast<ce::LONG>(tickMs % 4000) * 2 * span / 4000;
        const ce::LONG bx = phase < span ? phase : 2 * span - phase;
        const ce::LONG by = h * 2 / 3;
        for (ce::LONG y = 0; y < size; ++y) {
            for (ce::LONG x = 0; x < size; ++x) {
                const ce::LONG dx = 2 * x - size, dy = 2 * y - size;
                if (dx * dx + dy * dy > size * size) continue;
                const ce::LONG X = bx + x, Y = by + y;
                if (X < w && Y < h) px[Y * w + X] = Rgb(255, 128, 0);
            }
        }
        char text[32];
        const ce::DWORD seconds = tickMs / 1000;
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600 % 24),
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
        const int scale = std::max<int>(1, static_cast<int>(w / 120));
        DrawText(px, w, h, 4 * scale, barsBottom + 4 * scale, text, scale);
        std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(frame));
        DrawText(px, w, h, 4 * scale, barsBottom + 12 * scale, text, scale);
    }

private:
    struct Background {
        ce::LONG width = -1, height = -1;
        std::uint64_t used = 0;
        std::vector<ce::WORD> pixels;
    };

    static void DrawStill(ce::LONG w, ce::LONG h, std::vector<ce::WORD>& px) {
        // Every pixel is drawn below.
        px.resize(static_cast<std::size_t>(w) * h);
        static constexpr ce::WORD kBars[] = {Rgb(255, 255, 255), Rgb(255, 255, 0), Rgb(0, 255, 255), Rgb(0, 255, 0),
                                             Rgb(255, 0, 255),   Rgb(255, 0, 0),   Rgb(0, 0, 255),   Rgb(16, 16, 16)};
        const ce::LONG barsBottom = h / 3;
        const auto row = [&](ce::LONG y) { return px.data() + static_cast<std::size_t>(y) * w; };
        if (barsBottom > 0) {
            for (ce::LONG x = 0; x < w; ++x) row(0)[x] = kBars[std::min<ce::LONG>(x * 8 / std::max<ce::LONG>(w, 1), 7)];
            for (ce::LONG y = 1; y < barsBottom; ++y) std::copy_n(row(0), w, row(y));
        }
        // A gradient with a fine checker on it, for the encoder to chew on: red and blue go with
        // the column and the checker ((x ^ y) & 4), green with the row, each in bits of its own;
        // the two phases of the checker are worked out once.
        std::vector<ce::WORD> phases(static_cast<std::size_t>(w) * 2);
        for (int phase = 0; phase < 2; ++phase) {
            for (ce::LONG x = 0; x < w; ++x) {
                const int texture = (((x >> 2) & 1) != phase) ? 24 : 0;
                const int r = static_cast<int>(x * 255 / std::max<ce::LONG>(w, 1));
                phases[static_cast<std::size_t>(phase) * w + x] = Rgb(std::min(r + texture, 255), 0, std::min(128 + texture, 255));
            }
        }
        for (ce::LONG y = barsBottom; y < h; ++y) {
            const int g = static_cast<int>((y - barsBottom) * 255 / std::max<ce::LONG>(h - barsBottom, 1));
            const ce::WORD green = Rgb(0, g, 0);
            const ce::WORD* from = phases.data() + static_cast<std::size_t>((y >> 2) & 1) * w;
            ce::WORD* to = row(y);
            for (ce::LONG x = 0; x < w; ++x) to[x] = static_cast<ce::WORD>(from[x] | green);
        }
    }

    mutable std::mutex mutex_;
    mutable std::array<Background, 2> backgrounds_;
    mutable std::uint64_t uses_ = 0;
};

}  // namespace

std::unique_ptr<SceneSource> MakeTestScene() { return std::make_unique<TestScene>(); }

}  // namespace phone
