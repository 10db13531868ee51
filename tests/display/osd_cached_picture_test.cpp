// An icon drawing a picture from the picture cache, decoded from a GIF resource of a library:
// each drawn pixel is the colour giflib gives the same pixel, the transparent entry left out.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/osd_res_manager.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "tests/display/osd_test_support.h"
#include "tests/support/gif_fixtures.h"

namespace {

using namespace osd_test;

constexpr const ce::WCHAR* kLibrary = u"OsdIconTest.dll";
constexpr ce::UINT kStripId = 1560;
// The strip holds both frames side by side, so it is 20 x 6.
constexpr int kFrames = 2, kFrameWidth = 10, kFrameHeight = 6, kTransparent = 3;

// What the manager is to its controls: the cache over its resource library.
class CacheHost : public FakeHost {
public:
    // Keeps a reference to the cache, which must outlive this host.
    CacheHost(CZuOSDResManager& cache, ce::HMODULE module) : cache_(cache), module_(module) {}
    bool GetImage(const CamDibBitmap** picture, ce::UINT id) override {
        // The cache fills a pointer to a non-const picture, whose address does not convert to the
        // parameter's type, so a local takes the result. The caller's pointer is written on
        // failure too, and is null then unless the cache set it.
        CamDibBitmap* found = nullptr;
        const bool ok = cache_.GetImage(&found, id, module_);
        *picture = found;
        return ok;
    }

private:
    CZuOSDResManager& cache_;
    ce::HMODULE module_;
};

class CachedPictureTest : public OsdTest {
protected:
    void SetUp() override {
        OsdTest::SetUp();
        ce::HMODULE program = device().modules().Add(u"Camera.exe", {});
        // The program module is named before CamLibInit is handed the same module.
        device().modules().SetProgramModule(program);
        CamLibReset();
        CamLibInit(program, program, 0);
        gif_fixtures::Picture picture;
        picture.width = kFrames * kFrameWidth;
        picture.height = kFrameHeight;
        picture.global = gif_fixtures::MakePalette(8, 5);
        gif_fixtures::Frame frame = gif_fixtures::MakeFrame(0, 0, picture.width, picture.height, 8, 9);
        frame.control = true;
        frame.transparent = kTransparent;
        picture.frames.push_back(frame);
        gif_ = gif_fixtures::EncodeWithGiflib(picture);
        ASSERT_FALSE(gif_.empty());
        ce::ModuleImage image;
        image.name = kLibrary;
        image.Resource(kOsdGifResourceType, kStripId, gif_);
        // Registered first, so that LoadLibrary can find the image under the same name.
        device().modules().Register(image);
        module_ = ce::LoadLibrary(kLibrary);
        ASSERT_NE(module_, nullptr);
        cache_ = std::make_unique<CZuOSDResManager>();
    }
    void TearDown() override {
        // The cache goes before the library whose resources it decoded, and the base class comes
        // last, in the reverse order of SetUp.
        cache_.reset();
        ce::FreeLibrary(module_);
        CamLibReset();
        OsdTest::TearDown();
    }
    gif_fixtures::Bytes gif_;
    ce::HMODULE module_ = nullptr;
    std::unique_ptr<CZuOSDResManager> cache_;
};

// Draws the second frame through the icon and the cache, then compares it with giflib's own
// decoding of the same bytes.
TEST_F(CachedPictureTest, DrawnFrameMatchesGiflib) {
    CacheHost cacheHost(*cache_, module_);
    const CZuOSDCommonRecord common = Common(kOsdTypeIcon, 7144, 0, 14, 10, 1, 1, 0x000800);
    auto icon = std::make_unique<CZuOSDIcon>();
    ASSERT_TRUE(icon->Init(owner, CamRect(0, 0, 14, 10), common, IconRecord(kStripId, kFrames), &cacheHost));
    icon->SetScreenSize(480, 800);
    // Frame 1 rather than 0, so that a draw ignoring the frame's offset in the strip would fail.
    ASSERT_EQ(icon->Command(13, 0, 1), 1);

    Canvas canvas(16, 12);
    // This ground value is what must remain wherever the picture is transparent.
    canvas.target.Fill(0x1234);
    ASSERT_TRUE(icon->Draw(canvas.context));

    const gif_fixtures::Oracle oracle = gif_fixtures::SlurpWithGiflib(gif_);
    ASSERT_TRUE(oracle.ok);
    ASSERT_EQ(oracle.images.size(), 1u);
    const auto& raster = oracle.images[0].raster;
    // Frame 1, centred in the 14 x 10 place at (1, 1): its corner at (3, 3).
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            // A raster row is 20 pixels wide and frame 1 starts at column 10, so its pixel (3, 2)
            // is at 2 * 20 + 10 + 3 = 53.
            const int index = raster[static_cast<std::size_t>(y) * kFrames * kFrameWidth + kFrameWidth + x];
            const gif_fixtures::Rgb c = oracle.global[static_cast<std::size_t>(index)];
            const WORD expected = index == kTransparent ? WORD{0x1234} : ce::Rgb565(ce::RGB(c.r, c.g, c.b));
            ASSERT_EQ(canvas.target.At(3 + x, 3 + y), expected) << "(" << x << ", " << y << ") index " << index;
        }
    }
    // Column 2 is inside the control's place, which starts at 1, but left of the frame, which
    // starts at 3.
    EXPECT_EQ(canvas.target.At(2, 3), 0x1234) << "the place around the frame stays";
}

}  // namespace
