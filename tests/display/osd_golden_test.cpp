// The drawing path's pixels against golden pictures: keyed and turned copies in orientations 0, 1
// and 3, repeated bands, and the clip and overlay-joined rules. The turned copies are also checked
// against a nested-loop turn of the unturned one, so that a golden picture cannot bless a wrong
// turn.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/display/osd_test_support.h"

namespace {

using namespace osd_test;

constexpr COLORREF kKey = 0x000800;

// A picture with no symmetry: an L of red and a blue dot in a 12 x 8 frame, white border on
// two sides, the rest transparent.
std::unique_ptr<CamDibBitmap> Arrow() {
    return MakeStrip(1, 12, 8, {kKey, 0x0000FF, 0xFF0000, 0xFFFFFF}, 0, [](int, int x, int y) {
        if (y == 0 || x == 0) return 3;
        if (x >= 2 && x <= 3 && y >= 2 && y <= 6) return 1;
        if (y >= 5 && y <= 6 && x >= 2 && x <= 9) return 1;
        if (x == 9 && y == 2) return 2;
        return 0;
    });
}

class GoldenTest : public OsdTest {
protected:
    void TearDown() override {
        controls.clear();
        pictures.clear();
        OsdTest::TearDown();
    }
    // A grey checker under the controls, so that keyed-out pixels show the ground.
    static void Ground(Surface& s) {
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) s.At(x, y) = ((x / 2 + y / 2) % 2) ? 0x4208 : 0x8410;
    }
    CZuOSDIcon& Icon(std::uint32_t style, int x, int y, int w, int h, const CamDibBitmap* picture, int frames,
                     int onOverlay = 0) {
        const ce::UINT id = 100 + static_cast<ce::UINT>(controls.size());
        host.pictures[id] = picture;
        CZuOSDCommonRecord common = Common(kOsdTypeIcon, static_cast<int>(id), style, w, h, x, y, kKey);
        common.onOverlay = onOverlay;
        auto icon = Make<CZuOSDIcon>(common, IconRecord(id, frames));
        CZuOSDIcon& ref = *icon;
        controls.push_back(std::move(icon));
        return ref;
    }
    CZuOSDBar& Bar(int x, int y, int w, int h, COLORREF colour, int onOverlay = 0) {
        CZuOSDCommonRecord common = Common(kOsdTypeBar, 1, kOsdBarSolid, w, h, x, y, kKey);
        common.onOverlay = onOverlay;
        auto bar = Make<CZuOSDBar>(common, CZuOSDBarRecord{1, colour});
        CZuOSDBar& ref = *bar;
        controls.push_back(std::move(bar));
        return ref;
    }
    std::vector<std::unique_ptr<CZuOSDObject>> controls;
    std::vector<std::unique_ptr<CamDibBitmap>> pictures;
};

TEST_F(GoldenTest, KeyedAndTurnedCopies) {
    pictures.push_back(Arrow());
    std::vector<WORD> upright;  // the 16 x 10 place of orientation 0
    for (ce::DWORD orientation : {0u, 1u, 3u}) {
        SCOPED_TRACE(orientation);
        Canvas canvas(24, 24);
        Ground(canvas.target);
        CZuOSDIcon& icon = Icon(0, 4, 4, 16, 10, pictures.back().get(), 1);
        icon.SetOrientation(orientation, 0);
        ASSERT_TRUE(icon.Draw(canvas.context));
        ExpectGolden("keyed_copy_o" + std::to_string(orientation), canvas.target);

        // On an even ground, for comparing with a nested-loop turn of the upright copy.
        Canvas even(24, 24);
        even.target.Fill(0x1234);
        ASSERT_TRUE(icon.Draw(even.context));
        const bool turned = orientation != 0;
        const int w = turned ? 10 : 16, h = turned ? 16 : 10;
        if (!turned) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) upright.push_back(even.target.At(4 + x, 4 + y));
            continue;
        }
        // Clockwise for 1: placed (px, py) shows upright (py, 9 - px); 3 the other way.
        for (int py = 0; py < h; ++py) {
            for (int px = 0; px < w; ++px) {
                const int ux = orientation == 1 ? py : 15 - py;
                const int uy = orientation == 1 ? 9 - px : px;
                ASSERT_EQ(even.target.At(4 + px, 4 + py), upright[static_cast<std::size_t>(uy) * 16 + ux])
                    << "placed (" << px << ", " << py << ")";
            }
        }
        // Outside the turned place the ground is untouched.
        EXPECT_EQ(even.target.At(4 + w, 4), 0x1234);
        EXPECT_EQ(even.target.At(4, 4 + h), 0x1234);
    }
}

TEST_F(GoldenTest, RepeatedBands) {
    // Left cap red, middle white, right cap blue; 6 x 4 frames filling 6 x 4 tiles.
    pictures.push_back(MakeStrip(3, 6, 4, {kKey, 0x0000FF, 0xFFFFFF, 0xFF0000}, 0, [](int f, int x, int y) {
        return (x + y) % 3 == 0 ? 0 : f + 1;
    }));
    Canvas canvas(40, 40);
    Ground(canvas.target);
    struct Band {
        int x, y;
        ce::DWORD orientation;
        int count, direction;
    };
    // Tiles from the control's own place: 3 right, 2 left, 1 down, 0 up.
    for (const Band& b : {Band{1, 1, 0, 4, 3}, Band{28, 7, 0, 3, 2}, Band{1, 14, 0, 2, 1}, Band{14, 34, 1, 3, 0},
                          Band{30, 14, 3, 3, 1}}) {
        CZuOSDIcon& icon = Icon(kOsdStyleRepeat, b.x, b.y, 6, 4, pictures.back().get(), 3);
        icon.SetOrientation(b.orientation, 0);
        ASSERT_EQ(icon.Command(42, b.count, b.direction), 1);
        ASSERT_TRUE(icon.Draw(canvas.context));
    }
    ExpectGolden("repeated_bands", canvas.target);
}

TEST_F(GoldenTest, ClipAndOverlayJoin) {
    pictures.push_back(Arrow());
    Canvas canvas(32, 24);
    canvas.AddOverlay();
    Ground(canvas.target);
    canvas.clip = CamRect(0, 0, 16, 12);
    Bar(2, 2, 6, 6, 0x0000FF);                         // in the clip: drawn whole, past its edge too
    Bar(12, 8, 8, 6, 0xFF0000);                        // meets the clip's corner: drawn whole
    Bar(20, 2, 6, 6, 0x00FF00);                        // outside: not drawn
    Icon(0, 10, 2, 16, 10, pictures.back().get(), 1, 1);  // overlay, in the clip: dirty (10,2)-(26,12)
    Bar(22, 10, 8, 8, 0xFFFFFF, 1);                    // overlay, outside the clip, meets the dirty area
    Bar(2, 16, 8, 6, 0x00FFFF, 1);                     // overlay, meets neither
    bool drawn = true;
    for (auto& control : controls) drawn = control->Draw(canvas.context) && drawn;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(canvas.context.rcOverlayDirty, CamRect(10, 2, 26, 12));
    ExpectGolden("clip_target", canvas.target);
    ExpectGolden("clip_overlay", *canvas.overlay);
}

}  // namespace
