// Every picture the booted phone's resource libraries hold, loaded by id through the picture
// cache as the camera loads it, against giflib's decode of the same resource.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "device/resource_libraries.h"
#include "display/osd_res_manager.h"
#include "display/resource_libraries.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "tests/display/giflib_oracle.h"
#include "tests/support/device_fixture.h"

namespace {

// Boots the phone so that its resource libraries are there to load, then registers the program and
// hands it to CamLibInit. The library state is reset before the init and again in TearDown, while
// the device still exists, so that nothing carries over between tests.
class ResourceLibraryPicturesTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BootPhone();
        ce::HMODULE program = device().modules().Add(u"Camera.exe", {});
        device().modules().SetProgramModule(program);
        CamLibReset();
        CamLibInit(program, program, 0);
    }
    void TearDown() override {
        CamLibReset();
        DeviceTest::TearDown();
    }
};

TEST_F(ResourceLibraryPicturesTest, EveryPictureOfTheThreeLibrariesEqualsGiflibsDecode) {
    const struct {
        const ce::WCHAR* name;
        ce::HMODULE (*load)();
    } libraries[] = {
        {phone::kMainResourceLibrary, &ZuLoadMainResources},
        {phone::kLaunchResourceLibrary, &ZuLoadLaunchResources},
        {phone::kStartupResourceLibrary, &ZuLoadStartupResources},
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(ce::WideToUtf8(library.name));
        const ce::HMODULE module = library.load();
        ASSERT_NE(module, nullptr);
        // A non-null handle is not proof enough: the main and launch loaders return the program
        // when their library is missing.
        ASSERT_NE(module, ce::GetModuleHandle(nullptr)) << "the library itself, not the program standing in";
        const std::optional<ce::ModuleImage> image = device().modules().Image(library.name);
        ASSERT_TRUE(image.has_value());
        // A new cache for each library starts its item count at zero, so the count below concerns
        // this library alone.
        CZuOSDResManager cache;
        int pictures = 0;
        for (const auto& pack : image->packs) {
            for (const ce::ResourcePack::Entry& entry : pack->Entries()) {
                if (ce::WideToUtf8(entry.type) != "OSDGIFSRC") continue;
                SCOPED_TRACE(entry.id);
                ++pictures;
                CamDibBitmap* picture = nullptr;
                // The picture comes back as a pointer into the cache, which keeps it, so the test
                // never deletes it.
                ASSERT_TRUE(cache.GetImage(&picture, entry.id, module));
                ASSERT_NE(picture, nullptr);
                osd_test::ExpectEqualsGiflib(*picture, entry.data);
            }
        }
        EXPECT_GT(pictures, 0);
        // Holds only if no id repeats: a second picture under a cached id would raise pictures but
        // not m_nCount.
        EXPECT_EQ(cache.m_nCount, static_cast<ce::UINT>(pictures)) << "one item an id";
        // The cached pictures go before the library they were loaded from is released.
        cache.FreeAll();
        ZuFreeResources(module);
    }
}

}  // namespace
