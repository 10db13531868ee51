/*
 * Builds a panorama in one planar canvas, sized beforehand for the planned number of shots.
 * PanoramaLayoutFor turns the overlap percentage into an even step, and the canvas size and each
 * shot's position come from that same layout, so stitching and compacting must get the same width,
 * height, ratio and direction. StitchPanoramaShot places the luma and then both chroma planes
 * through PlacePlane, which alters the shot's own buffer. CompactPanorama squeezes the filled part
 * to the canvas start when fewer shots were taken than planned. DrawPanoramaGuide works apart from
 * the canvas, on RGB565 preview pixels.
 */
#include "capture/panorama_stitch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

using ce::BYTE;
using ce::DWORD;
using ce::WORD;

namespace camera {
namespace {

bool Vertical(DWORD direction) { return direction == 2 || direction == 3; }
// Directions 1 and 3 overlap the previous shot with the shot's far end.
bool Backwards(DWORD direction) { return direction == 1 || direction == 3; }

// The new shot's share of overlap column (or row) i.
float Weight(int i, int overlap, int fade, DWORD direction) {
    // Here i runs from the shot's inside towards its far edge, so the shot's share falls: with
    // fade 6 it is 6/7 at i = 0, 1/7 at i = 5 and 0 from i = 6 on, where the canvas alone shows.
    if (Backwards(direction)) {
        const float kept = i < fade ? static_cast<float>(i + 1) / static_cast<float>(fade + 1) : 1.0f;
        return 1.0f - kept;
    }
    // Here i starts at the shot's near edge and the fade takes the end of the overlap. With
    // overlap 10 and fade 6, from is 4: direction 0 gives 0 up to i = 4, 2/6 at 5 and 6/6 at 9,
    // while direction 2 gives 1/6 at 5 and 5/6 at 9. With fade 0, from equals overlap, so i stays
    // below it and nothing is divided by zero.
    const int from = overlap - fade;
    if (direction == 0) return i <= from ? 0.0f : static_cast<float>(i - from + 1) / static_cast<float>(fade);
    return i > from ? static_cast<float>(i - from) / static_cast<float>(fade) : 0.0f;
}

BYTE Mix(BYTE canvas, BYTE shot, float weight) {
    // Each product drops its fraction on its own, so 101 and 101 mixed half and half give 50 + 50
    // = 100.
    const int value = static_cast<int>((1.0f - weight) * static_cast<float>(canvas)) +
                      static_cast<int>(weight * static_cast<float>(shot));
    return static_cast<BYTE>(std::clamp(value, 0, 255));
}

std::size_t Bytes(int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); }

// One plane of the shot (w x h) onto the canvas plane (canvasWidth wide) at `position` along
// the axis: the overlap cross-faded into the shot first when `blend`, then the whole copied.
void PlacePlane(BYTE* canvas, int canvasWidth, BYTE* shot, int w, int h, int position, DWORD direction,
                int overlap, int fade, bool blend) {
    const bool vertical = Vertical(direction);
    // The mix has to be in the shot before the copy below, which overwrites the canvas pixels that
    // the mix reads.
    if (blend) {
        const int along = vertical ? h : w;
        // Backwards, the previous shot lies beyond this one, so the shared strip is the shot's
        // last: 640 columns with an overlap of 212 share from column 428 on.
        const int first = Backwards(direction) ? along - overlap : 0;
        for (int i = 0; i < overlap; ++i) {
            const float weight = Weight(i, overlap, fade, direction);
            const int at = first + i;
            if (vertical) {
                BYTE* row = shot + Bytes(at, w);
                const BYTE* under = canvas + Bytes(position + at, canvasWidth);
                for (int x = 0; x < w; ++x) row[x] = Mix(under[x], row[x], weight);
            } else {
                for (int y = 0; y < h; ++y) {
                    BYTE& pixel = shot[Bytes(y, w) + static_cast<std::size_t>(at)];
                    pixel = Mix(canvas[Bytes(y, canvasWidth) + static_cast<std::size_t>(position + at)], pixel, weight);
                }
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        BYTE* to = vertical ? canvas + Bytes(position + y, canvasWidth)
                            : canvas + Bytes(y, canvasWidth) + static_cast<std::size_t>(position);
        std::memcpy(to, shot + Bytes(y, w), static_cast<std::size_t>(w));
    }
}

bool Usable(const BYTE* canvas, int width, int height, DWORD direction) {
    // Even sides make each chroma plane exactly half the luma plane both ways.
    return canvas && width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && direction <= 3;
}

}  // namespace

PanoramaLayout PanoramaLayoutFor(int width, int height, DWORD ratio, DWORD direction) {
    const int side = Vertical(direction) ? height : width;
    if (side <= 0) return {};
    // The product is taken in 64 bits and capped at the side before the cast, so a ratio above 100
    // gives a full overlap and step 0. A side of 640 at ratio 33 gives 211; the step of 429 would
    // be odd, so the overlap becomes 212, the step 428 and the fade 127.
    int overlap = static_cast<int>(std::min<unsigned long long>(
        static_cast<unsigned long long>(ratio) * static_cast<unsigned long long>(side) / 100, side));
    if ((side - overlap) % 2 != 0) ++overlap;
    if (overlap > side) overlap = side;
    return PanoramaLayout{overlap, overlap * 60 / 100, side - overlap};
}

CamSize PanoramaCanvasSize(int width, int height, DWORD shots, DWORD ratio, DWORD direction) {
    if (shots == 0 || width <= 0 || height <= 0 || direction > 3) return CamSize(0, 0);
    const PanoramaLayout layout = PanoramaLayoutFor(width, height, ratio, direction);
    // Each shot after the first adds only a step: five shots of 640 with step 428 take 4 * 428 +
    // 640 = 2352.
    const long long along =
        static_cast<long long>(layout.step) * (static_cast<long long>(shots) - 1) + (Vertical(direction) ? height : width);
    // A length past the int range is cut to the largest int instead of wrapping in the cast.
    const int fitted = static_cast<int>(std::min<long long>(along, 0x7FFFFFFF));
    return Vertical(direction) ? CamSize(width, fitted) : CamSize(fitted, height);
}

int StitchPanoramaShot(BYTE* canvas, CamSize canvasSize, BYTE* shot, int width, int height, DWORD taken,
                       DWORD shots, DWORD ratio, DWORD direction) {
    if (!Usable(canvas, width, height, direction) || !shot || taken >= shots) return -1;
    // Positions are worked out from the shot count and not from the canvas, so with a canvas of
    // another size the rows would land in the wrong places or past its end.
    const CamSize expected = PanoramaCanvasSize(width, height, shots, ratio, direction);
    if (expected.cx != canvasSize.cx || expected.cy != canvasSize.cy) return -1;
    const PanoramaLayout layout = PanoramaLayoutFor(width, height, ratio, direction);
    // Backwards, the canvas fills from its end: of five shots with step 428, shot 0 gets slot 4 at
    // 1712 and shot 1 slot 3 at 1284, so columns 428 to 639 of shot 1 meet the first 212 of shot
    // 0.
    const DWORD slot = Backwards(direction) ? shots - 1 - taken : taken;
    const int position = layout.step * static_cast<int>(slot);
    const int W = canvasSize.cx, H = canvasSize.cy;
    const bool blend = taken > 0;

    PlacePlane(canvas, W, shot, width, height, position, direction, layout.overlap, layout.fade, blend);
    BYTE* canvasChroma = canvas + Bytes(W, H);
    BYTE* shotChroma = shot + Bytes(width, height);
    const std::size_t canvasPlane = Bytes(W / 2, H / 2), shotPlane = Bytes(width / 2, height / 2);
    for (int plane = 0; plane < 2; ++plane) {
        // The step is even, and with an even side so is the overlap, so halving the position and
        // the overlap is exact and the chroma lines up with the luma. Only the fade may round
        // down, as 127 to 63.
        PlacePlane(canvasChroma + canvasPlane * static_cast<std::size_t>(plane), W / 2,
                   shotChroma + shotPlane * static_cast<std::size_t>(plane), width / 2, height / 2, position / 2,
                   direction, layout.overlap / 2, layout.fade / 2, blend);
    }
    return Backwards(direction) ? 0 : 2;
}

CamSize CompactPanorama(BYTE* canvas, CamSize canvasSize, int width, int height, DWORD taken, DWORD ratio,
                        DWORD direction) {
    if (!Usable(canvas, width, height, direction) || taken == 0) return CamSize(0, 0);
    // The size that the taken shots alone would need: two shots of 640 with step 428 give 1068.
    const CamSize part = PanoramaCanvasSize(width, height, taken, ratio, direction);
    const int W = canvasSize.cx, H = canvasSize.cy;
    if (part.cx > W || part.cy > H || W % 2 != 0 || H % 2 != 0) return CamSize(0, 0);
    const int pw = part.cx, ph = part.cy;
    const std::size_t canvasPlane = Bytes(W / 2, H / 2);
    BYTE* const chroma = canvas + Bytes(W, H);

    // Direction 1 fills from the right, so its part is the last pw columns: with 1068 of 2352
    // columns filled, they start at 1284.
    if (!Vertical(direction)) {
        // Row by row to the front: every row moves towards the start, so nothing unread is overwritten.
        const int from = direction == 0 ? 0 : W - pw;
        for (int y = 0; y < ph; ++y) {
            std::memmove(canvas + Bytes(y, pw), canvas + Bytes(y, W) + static_cast<std::size_t>(from),
                         static_cast<std::size_t>(pw));
        }
        // The chroma goes right behind the shortened luma, where unmoved luma rows may have been
        // lying, so the luma loop has to finish first.
        BYTE* to = canvas + Bytes(pw, ph);
        for (int plane = 0; plane < 2; ++plane) {
            const BYTE* source = chroma + canvasPlane * static_cast<std::size_t>(plane);
            for (int y = 0; y < ph / 2; ++y) {
                std::memmove(to, source + Bytes(y, W / 2) + static_cast<std::size_t>(from / 2),
                             static_cast<std::size_t>(pw / 2));
                to += pw / 2;
            }
        }
        return part;
    }
    // Vertical: whole rows, so each plane's part is one block.
    const int skip = direction == 2 ? 0 : H - ph;
    // The two blocks overlap when less than half the canvas is skipped, which memmove allows.
    // Moving rows of W bytes counts on the canvas being one shot wide.
    if (skip > 0) std::memmove(canvas, canvas + Bytes(skip, W), Bytes(W, ph));
    BYTE* to = canvas + Bytes(W, ph);
    for (int plane = 0; plane < 2; ++plane) {
        const BYTE* source = chroma + canvasPlane * static_cast<std::size_t>(plane) + Bytes(skip / 2, W / 2);
        std::memmove(to, source, Bytes(W / 2, ph / 2));
        to += Bytes(W / 2, ph / 2);
    }
    return part;
}

void DrawPanoramaGuide(WORD* frame, int frameStride, int top, const WORD* review, int previewWidth,
                       int previewHeight, DWORD ratio, DWORD direction, int coordinateType) {
    constexpr WORD kKey = 0x0040;
    if (!frame || !review || previewWidth <= 0 || previewHeight <= 0 || direction > 3 || top < 0 ||
        frameStride < previewWidth) {
        return;
    }
    // Directions 2 and 3 mark a band of preview columns, 0 and 1 a band of rows: the other way
    // round from the overlap on the canvas.
    const bool columns = Vertical(direction);
    const int across = columns ? previewWidth : previewHeight;
    // Rounded up to a multiple of four, the checker's period, then capped at the preview: 33
    // percent of 320 is 105 and becomes 108.
    const int band = std::min(
        static_cast<int>((static_cast<unsigned long long>(ratio) * static_cast<unsigned long long>(across) / 100 + 3) &
                         ~3ULL),
        across);
    // Whether the frame's band lies at the far side (right or bottom); the review's band is
    // the opposite one.
    bool farSide = direction == 3 || direction == 0;
    // A coordinateType other than 2 swaps the sides. For direction 0 with type 2, 240 rows and a
    // band of 72, the frame's band starts at row 168 and the review's at row 0; with another type
    // it is the reverse.
    if (coordinateType != 2) farSide = !farSide;
    const int frameFrom = farSide ? across - band : 0;
    const int reviewFrom = farSide ? 0 : across - band;
    const int rows = columns ? previewHeight : band;
    const int width = columns ? band : previewWidth;
    // The frame's height is not passed in, so the caller must provide at least top + previewHeight
    // rows.
    for (int y = 0; y < rows; ++y) {
        const int frameRow = top + (columns ? y : frameFrom + y);
        const int reviewRow = columns ? y : reviewFrom + y;
        WORD* out = frame + static_cast<std::size_t>(frameRow) * static_cast<std::size_t>(frameStride) +
                    static_cast<std::size_t>(columns ? frameFrom : 0);
        const WORD* in = review + static_cast<std::size_t>(reviewRow) * static_cast<std::size_t>(previewWidth) +
                         static_cast<std::size_t>(columns ? reviewFrom : 0);
        // Even rows take pixels 2 and 3 of each four, odd rows 0 and 1.
        const int phase = y % 2 == 0 ? 2 : 0;
        for (int x = 0; x < width; ++x) {
            if ((x % 4) / 2 == phase / 2 && out[x] == kKey) out[x] = in[x];
        }
    }
}

}  // namespace camera
