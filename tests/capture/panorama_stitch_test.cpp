/*
 * Exercises the panorama code on synthetic planar pictures: layout arithmetic, stitching,
 * cross-fade weights, refused calls and the guide drawn over a preview. The reassembly test asks
 * the layout for its step, cuts shots from a generated scene at multiples of it, stitches them in
 * shot order, compacts the canvas and compares the result with the same region of the scene, so a
 * misplaced shot shows as a pixel difference. Directions 0 and 1 run along the width, 2 and 3
 * along the height; 1 and 3 start at the far end. The canvas must be sized from the same shot
 * count, ratio and direction as the stitch calls.
 */
#include "capture/panorama_stitch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using camera::CompactPanorama;
using camera::DrawPanoramaGuide;
using camera::PanoramaCanvasSize;
using camera::PanoramaLayoutFor;
using camera::StitchPanoramaShot;
using ce::BYTE;
using ce::DWORD;
using ce::WORD;

// Widens before multiplying. Area(w, y) also serves as the offset of row y in a plane w wide.
std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }
// Full-size luma plus two chroma planes of half the width and height: 640 x 480 takes 307200 + 2 *
// 76800 = 460800 bytes. The halves are whole only for even sizes.
std::size_t PlanarBytes(int w, int h) { return Area(w, h) + 2 * Area(w / 2, h / 2); }

// A planar picture with a texture no two neighbouring places share, different in each plane.
std::vector<BYTE> Scene(int w, int h) {
    std::vector<BYTE> scene(PlanarBytes(w, h));
    // Without the product term, a shift of 13 columns one way and 7 rows the other would give the
    // same luma again.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) scene[Area(w, y) + x] = static_cast<BYTE>((x * 7 + y * 13 + (x * y) / 5) & 0xFF);
    BYTE* u = scene.data() + Area(w, h);
    BYTE* v = u + Area(w / 2, h / 2);
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            u[Area(w / 2, y) + x] = static_cast<BYTE>((x * 3 + y * 11 + 40) & 0xFF);
            v[Area(w / 2, y) + x] = static_cast<BYTE>((x * 17 + y * 5 + 90) & 0xFF);
        }
    }
    return scene;
}

// The w x h block of the planar picture at (x, y), both even, as a planar picture.
std::vector<BYTE> Cut(const std::vector<BYTE>& picture, int pw, int ph, int x, int y, int w, int h) {
    std::vector<BYTE> out(PlanarBytes(w, h));
    for (int row = 0; row < h; ++row) std::memcpy(&out[Area(w, row)], &picture[Area(pw, y + row) + x], w);
    // Chroma is read at half the luma coordinates, which is why x and y must be even: a cut at
    // luma column 384 starts at chroma column 192.
    for (int plane = 0; plane < 2; ++plane) {
        const BYTE* from = picture.data() + Area(pw, ph) + plane * Area(pw / 2, ph / 2);
        BYTE* to = out.data() + Area(w, h) + plane * Area(w / 2, h / 2);
        for (int row = 0; row < h / 2; ++row)
            std::memcpy(to + Area(w / 2, row), from + Area(pw / 2, y / 2 + row) + x / 2, w / 2);
    }
    return out;
}

int MaxDiff(const BYTE* a, const BYTE* b, std::size_t n) {
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    return worst;
}

TEST(PanoramaLayout, OverlapFadeAndCanvasFollowTheRatio) {
    struct Case {
        int w, h;
        DWORD ratio, direction, shots;
        int overlap, fade, step, canvasW, canvasH;
    };
    // The overlap is the ratio's share of the side along the direction, rounded down and then up
    // to even; the fade is 60% of it, rounded down; the step is the side less the overlap; the
    // canvas grows by one step per further shot. For 240 rows at 33%, 79 becomes 80, the fade is
    // 48, the step 160, and three shots need 240 + 2 * 160 = 560.
    const Case cases[] = {
        {640, 480, 40, 0, 3, 256, 153, 384, 1408, 480},
        {640, 480, 40, 1, 4, 256, 153, 384, 1792, 480},
        {640, 480, 1, 0, 3, 6, 3, 634, 1908, 480},
        {640, 480, 40, 2, 3, 192, 115, 288, 640, 1056},
        {640, 480, 40, 3, 6, 192, 115, 288, 640, 1920},
        // 33% of 640 is 211 columns: one more keeps the step even.
        {640, 480, 33, 0, 3, 212, 127, 428, 1496, 480},
        {320, 240, 33, 3, 3, 80, 48, 160, 320, 560},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " r" + std::to_string(c.ratio) +
                                 " d" + std::to_string(c.direction);
        const camera::PanoramaLayout layout = PanoramaLayoutFor(c.w, c.h, c.ratio, c.direction);
        EXPECT_EQ(layout.overlap, c.overlap) << what;
        EXPECT_EQ(layout.fade, c.fade) << what;
        EXPECT_EQ(layout.step, c.step) << what;
        const CamSize canvas = PanoramaCanvasSize(c.w, c.h, c.shots, c.ratio, c.direction);
        EXPECT_EQ(canvas.cx, c.canvasW) << what;
        EXPECT_EQ(canvas.cy, c.canvasH) << what;
    }
    // No shots, or a direction past 3, gives a zero width rather than a usable size.
    EXPECT_EQ(PanoramaCanvasSize(640, 480, 0, 40, 0).cx, 0);
    EXPECT_EQ(PanoramaCanvasSize(640, 480, 3, 40, 4).cx, 0);
}

// Shots cut from a scene where the next shot would see it are stitched back into the scene:
// in every direction, whole or finished early, and with an overlap that needs rounding.
TEST(PanoramaStitch, ShotsOfASceneReassembleIt) {
    struct Case {
        // The canvas is laid out for shots, but only taken of them are stitched; a smaller taken
        // is a panorama finished early.
        DWORD direction, shots, taken, ratio;
        int partW, partH;
    };
    // The part is one shot plus a step for each further one taken: 2 of 4 at 40% reach 640 + 384 =
    // 1024. At 27%, 129 of 480 rows become 130, the step is 350, and three shots reach 480 + 700 =
    // 1180.
    const Case cases[] = {
        {0, 3, 3, 40, 1408, 480}, {1, 3, 3, 40, 1408, 480}, {2, 3, 3, 40, 640, 1056}, {3, 3, 3, 40, 640, 1056},
        {0, 4, 2, 40, 1024, 480}, {1, 4, 2, 40, 1024, 480}, {2, 5, 2, 40, 640, 768},  {3, 5, 3, 40, 640, 1056},
        {0, 3, 3, 33, 1496, 480}, {3, 3, 3, 27, 640, 1180}, {1, 6, 1, 40, 640, 480},
    };
    constexpr int w = 640, h = 480;
    for (const Case& c : cases) {
        const std::string what = "direction " + std::to_string(c.direction) + ", " + std::to_string(c.taken) + " of " +
                                 std::to_string(c.shots) + " at " + std::to_string(c.ratio) + "%";
        const CamSize canvasSize = PanoramaCanvasSize(w, h, c.shots, c.ratio, c.direction);
        const std::vector<BYTE> scene = Scene(canvasSize.cx, canvasSize.cy);
        const camera::PanoramaLayout layout = PanoramaLayoutFor(w, h, c.ratio, c.direction);
        std::vector<BYTE> canvas(PlanarBytes(canvasSize.cx, canvasSize.cy), 0);
        const bool vertical = c.direction >= 2;
        const bool backwards = c.direction == 1 || c.direction == 3;
        for (DWORD k = 0; k < c.taken; ++k) {
            // Backward directions fill the canvas from its far end: with three shots and a step of
            // 384, shot 0 is cut at 768, the next at 384 and the last at 0.
            const int at = layout.step * static_cast<int>(backwards ? c.shots - 1 - k : k);
            std::vector<BYTE> shot =
                Cut(scene, canvasSize.cx, canvasSize.cy, vertical ? 0 : at, vertical ? at : 0, w, h);
            // An accepted shot returns 2 going forward and 0 going backward, so a test for zero
            // alone cannot tell success from refusal, which is -1.
            EXPECT_EQ(StitchPanoramaShot(canvas.data(), canvasSize, shot.data(), w, h, k, c.shots, c.ratio,
                                         c.direction),
                      backwards ? 0 : 2)
                << what;
        }
        // The canvas rows are as long as all planned shots need. Compacting leaves the covered
        // part at the front with its own row length and its chroma directly behind its luma, which
        // is how the comparisons below read it.
        const CamSize part = CompactPanorama(canvas.data(), canvasSize, w, h, c.taken, c.ratio, c.direction);
        ASSERT_EQ(part.cx, c.partW) << what;
        ASSERT_EQ(part.cy, c.partH) << what;
        // The part the shots covered: the scene's start, or its end for the backward directions.
        const int from = backwards ? (vertical ? canvasSize.cy - part.cy : canvasSize.cx - part.cx) : 0;
        // With 2 of 4 shots in direction 1, the covered part begins at 1792 - 1024 = 768.
        const std::vector<BYTE> expected =
            Cut(scene, canvasSize.cx, canvasSize.cy, vertical ? 0 : from, vertical ? from : 0, part.cx, part.cy);
        // A cross-fade of equal pixels truncates each share: at most one below.
        EXPECT_LE(MaxDiff(canvas.data(), expected.data(), Area(part.cx, part.cy)), 1) << what << " (luma)";
        EXPECT_LE(MaxDiff(canvas.data() + Area(part.cx, part.cy), expected.data() + Area(part.cx, part.cy),
                          2 * Area(part.cx / 2, part.cy / 2)),
                  1)
            << what << " (chroma)";
    }
}

// Two flat shots, 200 then 100: the overlap's values show each direction's weights.
TEST(PanoramaStitch, OverlapFadesByTheDirectionsWeights) {
    struct Case {
        DWORD direction;
        int index;  // overlap column (row) counted from the overlap's start
        bool chroma;
        int value;
    };
    // Each value is the sum of two truncated shares. At overlap column 104 going right the new
    // shot weighs 1 of 153: 200 * 152 / 153 gives 198 and 100 / 153 gives 0. At column 179 it
    // weighs 76, giving 100 + 49 = 149. Going down, row 190 weighs 113 of 115, giving 3 + 98 =
    // 101.
    const Case cases[] = {
        // Right: o 256, fade 153 from overlap column 104 on.
        {0, 0, false, 200}, {0, 103, false, 200}, {0, 104, false, 198}, {0, 179, false, 149}, {0, 255, false, 100},
        {0, 52, true, 200}, {0, 53, true, 196}, {0, 127, true, 100},
        // Left: the new shot's far end fades out over 153 columns.
        {1, 0, false, 100}, {1, 152, false, 198}, {1, 153, false, 200}, {1, 255, false, 200},
        {1, 0, true, 100}, {1, 76, true, 200},
        // Down: o 192, fade 115; one less in the numerator than the horizontal rule.
        {2, 77, false, 200}, {2, 78, false, 198}, {2, 191, false, 100}, {2, 190, false, 101},
        // Up.
        {3, 0, false, 100}, {3, 114, false, 198}, {3, 115, false, 200},
    };
    constexpr int w = 640, h = 480;
    for (const Case& c : cases) {
        const std::string what = "direction " + std::to_string(c.direction) + " at " + std::to_string(c.index) +
                                 (c.chroma ? " (chroma)" : "");
        const CamSize canvasSize = PanoramaCanvasSize(w, h, 2, 40, c.direction);
        std::vector<BYTE> canvas(PlanarBytes(canvasSize.cx, canvasSize.cy), 0);
        std::vector<BYTE> first(PlanarBytes(w, h), 200), second(PlanarBytes(w, h), 100);
        ASSERT_GE(StitchPanoramaShot(canvas.data(), canvasSize, first.data(), w, h, 0, 2, 40, c.direction), 0);
        // The second shot fades into what the first left on the canvas, so the order of these two
        // calls matters.
        ASSERT_GE(StitchPanoramaShot(canvas.data(), canvasSize, second.data(), w, h, 1, 2, 40, c.direction), 0);
        const camera::PanoramaLayout layout = PanoramaLayoutFor(w, h, 40, c.direction);
        // Both ways the overlap starts one step in: the second shot's start, or the first's.
        const int start = layout.step;
        const int scale = c.chroma ? 2 : 1;
        // The index counts in the sampled plane's own columns or rows: chroma index 127 going
        // right is 384 / 2 + 127 = 319, the last of the first shot's 320 chroma columns.
        const int at = start / scale + c.index;
        const int pw = canvasSize.cx / scale;
        const BYTE* plane = canvas.data() + (c.chroma ? Area(canvasSize.cx, canvasSize.cy) : 0);
        const bool vertical = c.direction >= 2;
        // Sample the middle of the band across the axis.
        const int across = (vertical ? pw : canvasSize.cy / scale) / 2;
        const BYTE got = vertical ? plane[Area(pw, at) + across] : plane[Area(pw, across) + at];
        EXPECT_EQ(int{got}, c.value) << what;
    }
}

TEST(PanoramaStitch, TheFirstShotIsCopiedUnblendedAndWrongCallsAreRefused) {
    constexpr int w = 64, h = 32;
    const CamSize canvasSize = PanoramaCanvasSize(w, h, 3, 40, 0);
    std::vector<BYTE> canvas(PlanarBytes(canvasSize.cx, canvasSize.cy), 7);
    std::vector<BYTE> shot(PlanarBytes(w, h), 99);
    // Refused in turn: a shot index equal to the shot count, a canvas two columns too wide, an odd
    // shot width and a null canvas. The fill value 7 must survive them.
    EXPECT_EQ(StitchPanoramaShot(canvas.data(), canvasSize, shot.data(), w, h, 3, 3, 40, 0), -1);
    EXPECT_EQ(StitchPanoramaShot(canvas.data(), CamSize(canvasSize.cx + 2, h), shot.data(), w, h, 0, 3, 40, 0), -1);
    EXPECT_EQ(StitchPanoramaShot(canvas.data(), canvasSize, shot.data(), w + 1, h, 0, 3, 40, 0), -1);
    EXPECT_EQ(StitchPanoramaShot(nullptr, canvasSize, shot.data(), w, h, 0, 3, 40, 0), -1);
    EXPECT_EQ(int{canvas[0]}, 7);
    ASSERT_EQ(StitchPanoramaShot(canvas.data(), canvasSize, shot.data(), w, h, 0, 3, 40, 0), 2);
    // Column 63 lies in the strip the next shot will overlap, yet holds the plain 99; column 64,
    // just past the shot, is untouched.
    EXPECT_EQ(int{canvas[w - 1]}, 99);
    EXPECT_EQ(int{canvas[w]}, 7);
    EXPECT_EQ(int{shot[0]}, 99);
}

// The guide on an 8 x 8 preview laid in a 12-wide frame from row 2: the band is 4 (40% of 8
// rounded up) of the preview's columns or rows.
TEST(PanoramaGuide, TheBandOfThePreviousShotLiesOnTheOverlappedSide) {
    constexpr int kFrameW = 12, kFrameH = 12, kTop = 2, kPW = 8, kPH = 8;
    constexpr WORD kKey = 0x0040, kControl = 0x1234;
    struct Case {
        DWORD direction;
        int coordinateType;
        bool columns;
        int frameFrom, reviewFrom;
    };
    // Directions 0 and 1 mark rows here and 2 and 3 mark columns. Type 2 puts the band on one
    // side, and the other type listed for the same direction puts it on the opposite one.
    const Case cases[] = {
        {3, 2, true, 4, 0}, {2, 2, true, 0, 4}, {0, 2, false, 4, 0}, {1, 2, false, 0, 4},
        {3, 0, true, 0, 4}, {2, 1, true, 4, 0}, {0, 0, false, 0, 4}, {1, 3, false, 4, 0},
    };
    std::vector<WORD> review(kPW * kPH);
    // Every review pixel gets its own value, none equal to the key or the control colour, so a
    // pixel fetched from the wrong place is caught.
    for (int i = 0; i < kPW * kPH; ++i) review[i] = static_cast<WORD>(0x8000 + i);
    for (const Case& c : cases) {
        const std::string what = "direction " + std::to_string(c.direction) + ", type " + std::to_string(c.coordinateType);
        std::vector<WORD> frame(kFrameW * kFrameH, kKey);
        frame[(kTop + 1) * kFrameW + 0] = kControl;  // a control's pixel stays
        // In preview row 1 the checker covers band columns 0 and 1, so except where the band is
        // the lower rows, at least one of these two marks sits on a pixel that would otherwise be
        // painted.
        frame[(kTop + 1) * kFrameW + 4] = kControl;
        DrawPanoramaGuide(frame.data(), kFrameW, kTop, review.data(), kPW, kPH, 40, c.direction, c.coordinateType);
        for (int y = 0; y < kFrameH; ++y) {
            for (int x = 0; x < kFrameW; ++x) {
                const WORD original = (y == kTop + 1 && (x == 0 || x == 4)) ? kControl : kKey;
                const int py = y - kTop;
                const int along = c.columns ? x : py;
                const bool inPreview = py >= 0 && py < kPH && x < kPW;
                const bool inBand = inPreview && along >= c.frameFrom && along < c.frameFrom + 4;
                const int bandRow = c.columns ? py : py - c.frameFrom;
                const int bandColumn = c.columns ? x - c.frameFrom : x;
                // Even band rows show columns 2 and 3 of each four, odd rows columns 0 and 1,
                // counted from the band's own corner.
                const bool checker = inBand && ((bandRow % 2 == 0) == (bandColumn % 4 >= 2));
                WORD expected = original;
                if (checker && original == kKey) {
                    // The band shows the opposite edge of the previous shot: with frameFrom 4 and
                    // reviewFrom 0, frame column 6 takes review column 2.
                    const int ry = c.columns ? py : c.reviewFrom + bandRow;
                    const int rx = c.columns ? c.reviewFrom + bandColumn : x;
                    expected = review[ry * kPW + rx];
                }
                ASSERT_EQ(frame[y * kFrameW + x], expected) << what << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
