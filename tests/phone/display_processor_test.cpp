// The phone's display processor and GAPI as a program meets them: by name after the boot,
// refusing what they cannot take, and keeping the screen's overlay slots as they are told.
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/display_processor.h"
#include "device/gapi.h"
#include "platform/gdi/screen.h"
#include "platform/modules.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

using ce::DWORD;
using testing::ElementsAre;

using InitFn = int (*)(DWORD*);
using CreateFn = int (*)(DWORD, DWORD*, const MdpSurfaceDesc*, DWORD);
using DrawFn = int (*)(DWORD, DWORD, const MdpSurfaceDesc*);
using DestroyFn = int (*)(DWORD, DWORD);
using DeinitFn = int (*)(DWORD);

// Boots a phone for each test and fetches the five exports through GetProcAddress, so the tests
// call the library as a program would, by name and function pointer. A fatal failure in SetUp
// keeps the test body from running.
class DisplayProcessorTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BootPhone();
        library_ = ce::LoadLibrary(u"\\Windows\\GANTREL.DLL");
        ASSERT_NE(library_, nullptr);
        init_ = Export<InitFn>("MDP_Init");
        create_ = Export<CreateFn>("MDP_CreateSurface");
        draw_ = Export<DrawFn>("MDP_DrawSurface");
        destroy_ = Export<DestroyFn>("MDP_DestroySurface");
        deinit_ = Export<DeinitFn>("MDP_Deinit");
    }
    void TearDown() override {
        ce::FreeLibrary(library_);
        DeviceTest::TearDown();
    }

    // A missing export is a non-fatal failure, so SetUp goes on and one run names each export that
    // is absent.
    template <class F>
    F Export(const char* name) {
        // Widens char by char, which is right for ASCII names such as these.
        const std::u16string wide(name, name + std::strlen(name));
        F function = ce::FromFarProc<F>(ce::GetProcAddress(library_, wide.c_str()));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    // Describes a buffer of 16-bit pixels filled with 565 red: 4 x 3 gives 12 pixels and a buffer
    // size of 24 bytes. The descriptor points into pixels_, and the next call refills that vector,
    // so use one descriptor from here at a time.
    MdpSurfaceDesc Desc(int number, DWORD width, DWORD height) {
        pixels_.assign(static_cast<std::size_t>(width) * height, 0xF800);
        return MdpSurfaceDesc{sizeof(MdpSurfaceDesc), static_cast<DWORD>(number), width, height, 0x0040, 256,
                              width * height * 2, pixels_.data(), 0};
    }

    ce::HMODULE library_ = nullptr;
    InitFn init_ = nullptr;
    CreateFn create_ = nullptr;
    DrawFn draw_ = nullptr;
    DestroyFn destroy_ = nullptr;
    DeinitFn deinit_ = nullptr;
    // Backs the pointer in the descriptor from Desc, so it must not be resized while that
    // descriptor is in use.
    std::vector<ce::WORD> pixels_;
};

TEST_F(DisplayProcessorTest, ABadDescriptorIsRefused) {
    DWORD service = 0;
    ASSERT_GE(init_(&service), 0);
    // Each case spoils one field of a good descriptor, so a refusal can be put down to that field.
    // The lambdas capture nothing and so convert to plain function pointers.
    const struct {
        const char* name;
        void (*spoil)(MdpSurfaceDesc&);
    } cases[] = {
        {"record size", [](MdpSurfaceDesc& d) { d.m_dwSize = 36 + 100; }},
        {"no width", [](MdpSurfaceDesc& d) { d.m_dwWidth = 0; }},
        {"buffer size", [](MdpSurfaceDesc& d) { d.m_dwBufferSize -= 2; }},
        {"no pixels", [](MdpSurfaceDesc& d) { d.m_pBits = nullptr; }},
        {"alpha", [](MdpSurfaceDesc& d) { d.m_dwAlpha = 257; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew on each pass, so no earlier spoiling carries over.
        MdpSurfaceDesc desc = Desc(9, 4, 3);
        c.spoil(desc);
        DWORD surface = 0;
        // The size argument stays at 24 bytes; in the "buffer size" case the descriptor says 22,
        // one pixel short.
        EXPECT_EQ(create_(service, &surface, &desc, 4 * 3 * 2), kMdpInvalidArgument);
    }
    MdpSurfaceDesc desc = Desc(9, 4, 3);
    DWORD surface = 0;
    // Here the descriptor is good at 24 bytes and the argument says 26.
    EXPECT_EQ(create_(service, &surface, &desc, 4 * 3 * 2 + 2), kMdpInvalidArgument) << "sizes disagree";
    EXPECT_EQ(create_(service, nullptr, &desc, 4 * 3 * 2), kMdpInvalidArgument);
    // One service is open, so the next number names none; that answer differs from the one for a
    // bad argument.
    EXPECT_EQ(create_(service + 1, &surface, &desc, 4 * 3 * 2), kMdpNotOpen);
    EXPECT_EQ(init_(nullptr), kMdpInvalidArgument);
    // None of the refusals may leave a surface behind.
    EXPECT_EQ(DisplayProcessorOf(device()).SurfaceCount(), 0u);
}

TEST_F(DisplayProcessorTest, SurfacesShowFromTheirFirstDrawUntilTheyOrTheirServiceGo) {
    DWORD first = 0, second = 0;
    ASSERT_GE(init_(&first), 0);
    ASSERT_GE(init_(&second), 0);
    EXPECT_NE(first, second);
    MdpSurfaceDesc nine = Desc(9, 4, 3);
    DWORD surface9 = 0, surface10 = 0;
    ASSERT_GE(create_(first, &surface9, &nine, nine.m_dwBufferSize), 0);
    EXPECT_TRUE(device().screen().OverlayNumbers().empty()) << "nothing shows before a draw";
    ASSERT_GE(draw_(first, surface9, &nine), 0);
    // Four pixels of two bytes make the 8 given as the buffer size below; a vector of its own
    // leaves pixels_ to surface 9.
    std::vector<ce::WORD> ten(2 * 2, 0x001F);
    MdpSurfaceDesc tenDesc{sizeof(MdpSurfaceDesc), 10, 2, 2, 0x0040, 128, 8, ten.data(), 0};
    ASSERT_GE(create_(second, &surface10, &tenDesc, 8), 0);
    ASSERT_GE(draw_(second, surface10, &tenDesc), 0);
    EXPECT_THAT(device().screen().OverlayNumbers(), ElementsAre(9, 10));

    // Pixels at their draw; a later write waits for the next one.
    pixels_[0] = 0x07E0;
    // The mask picks the green bits of a 565 pixel; the red 0xF800 that was drawn has none.
    EXPECT_EQ(device().screen().Compose()[0] & 0x07E0, 0) << "green is not drawn yet";

    // The handle is live, but it was created under the second service, so the first may neither
    // draw nor destroy it.
    EXPECT_EQ(draw_(first, surface10, &tenDesc), kMdpNotOpen) << "another service's surface";
    EXPECT_EQ(destroy_(first, surface10), kMdpNotOpen);
    // Closing a service takes its surfaces with it: overlay 10 goes without a destroy, and 9 of
    // the other service stays.
    ASSERT_GE(deinit_(second), 0);
    EXPECT_THAT(device().screen().OverlayNumbers(), ElementsAre(9));
    EXPECT_EQ(draw_(second, surface10, &tenDesc), kMdpNotOpen);
    ASSERT_GE(destroy_(first, surface9), 0);
    EXPECT_TRUE(device().screen().OverlayNumbers().empty());
    EXPECT_EQ(destroy_(first, surface9), kMdpNotOpen);
    EXPECT_GE(deinit_(first), 0);
    EXPECT_EQ(deinit_(first), kMdpNotOpen);

    const std::vector<MdpCall> calls = DisplayProcessorOf(device()).Calls();
    // Refused calls are recorded too: six up to the second draw, two refused on surface10, then
    // deinit, a refused draw, two destroys and two deinits. A call added above changes this count.
    ASSERT_EQ(calls.size(), 14u);
    // Index 2 is the first create, after the two inits.
    EXPECT_EQ(calls[2].function, "MDP_CreateSurface");
    EXPECT_EQ(calls[2].surface, surface9);
    // Fatal, so that memcmp does not read past a shorter record.
    ASSERT_EQ(calls[2].descriptor.size(), sizeof(MdpSurfaceDesc));
    EXPECT_EQ(std::memcmp(calls[2].descriptor.data(), &nine, sizeof nine), 0);
}

TEST_F(DisplayProcessorTest, AForcedResultIsAnsweredAndNothingDone) {
    DisplayProcessor& processor = DisplayProcessorOf(device());
    DWORD service = 0;
    ASSERT_GE(init_(&service), 0);
    MdpSurfaceDesc desc = Desc(9, 4, 3);
    DWORD surface = 0;
    // The service is open and the descriptor good, so -7 can come from nothing but the forced
    // result.
    processor.SetResult("MDP_CreateSurface", -7);
    EXPECT_EQ(create_(service, &surface, &desc, desc.m_dwBufferSize), -7);
    EXPECT_EQ(processor.SurfaceCount(), 0u);
    // An empty optional lifts the forced result, and the same create then succeeds.
    processor.SetResult("MDP_CreateSurface", std::nullopt);
    ASSERT_GE(create_(service, &surface, &desc, desc.m_dwBufferSize), 0);
    processor.SetResult("MDP_DrawSurface", -1);
    EXPECT_EQ(draw_(service, surface, &desc), -1);
    EXPECT_TRUE(device().screen().OverlayNumbers().empty());
    // A call answered by force is still recorded, with the result it was given.
    EXPECT_EQ(processor.Calls().back().result, -1);
}

TEST_F(DisplayProcessorTest, GapiDrawsOnlyWhileItsDisplayIsOpen) {
    ce::HMODULE gx = ce::LoadLibrary(kGapiName);
    ASSERT_NE(gx, nullptr);
    const auto properties = ce::FromFarProc<GXDisplayProperties (*)()>(ce::GetProcAddress(gx, u"GXGetDisplayProperties"));
    const auto open = ce::FromFarProc<int (*)(ce::HWND, DWORD)>(ce::GetProcAddress(gx, u"GXOpenDisplay"));
    const auto begin = ce::FromFarProc<void* (*)()>(ce::GetProcAddress(gx, u"GXBeginDraw"));
    const auto end = ce::FromFarProc<int (*)()>(ce::GetProcAddress(gx, u"GXEndDraw"));
    const auto close = ce::FromFarProc<int (*)()>(ce::GetProcAddress(gx, u"GXCloseDisplay"));
    // Checked together before the first call through any of these pointers.
    ASSERT_TRUE(properties && open && begin && end && close);
    const GXDisplayProperties display = properties();
    EXPECT_EQ(display.cxWidth, 480u);
    EXPECT_EQ(display.cyHeight, 800u);
    // Two bytes from pixel to pixel, and 480 x 2 = 960 from row to row.
    EXPECT_EQ(display.cbxPitch, 2);
    EXPECT_EQ(display.cbyPitch, 960);
    EXPECT_EQ(display.cBPP, 16);
    EXPECT_EQ(display.ffFormat & 0x3C0, ce::kfDirect565);
    EXPECT_EQ(begin(), nullptr) << "not open";
    EXPECT_EQ(open(nullptr, 0), 1);
    EXPECT_EQ(open(nullptr, 0), 0) << "open already";
    // The program gets the screen's own frame buffer, not a copy.
    EXPECT_EQ(begin(), device().screen().GetFrameBuffer().pixels);
    EXPECT_EQ(end(), 1);
    // The one begin has been ended already, so a second end answers 0, as does a second close.
    EXPECT_EQ(end(), 0);
    EXPECT_EQ(close(), 1);
    EXPECT_EQ(close(), 0);
    ce::FreeLibrary(gx);
}

}  // namespace
}  // namespace phone
