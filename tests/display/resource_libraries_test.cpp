// The camera's resource libraries by name: the main one from the registry, bounded, and what
// stands in for each when it cannot be loaded.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "display/resource_libraries.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

// Puts a program module on the device before each test, so a loader that falls back on the program
// returns a handle the test can compare with program_. The base SetUp must run first because
// device() is used right after it.
class ResourceLibrariesTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        program_ = device().modules().Add(u"Camera.exe", {});
        device().modules().SetProgramModule(program_);
    }

    // Stores the main library's name where ZuResourceDllName looks for it. The value stays until
    // the next call, so later cases in the same test see it unless they write their own.
    void SetName(const std::u16string& name) {
        ce::HKEY key = nullptr;
        ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Common", 0, nullptr, 0, 0,
                                     nullptr, &key, nullptr),
                  ce::ERROR_SUCCESS);
        // The size is in bytes and counts the terminator: a name of 259 characters is written as
        // 260 * 2 = 520 bytes.
        ASSERT_EQ(ce::RegSetValueEx(key, u"RCDLL", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(name.c_str()),
                                    static_cast<ce::DWORD>((name.size() + 1) * sizeof(ce::WCHAR))),
                  ce::ERROR_SUCCESS);
        ce::RegCloseKey(key);
    }

    ce::HMODULE program_ = nullptr;
};

TEST_F(ResourceLibrariesTest, TheMainLibraryIsTheOneTheRegistryNames) {
    const ce::HMODULE vaskelo = device().modules().Add(u"Vaskelo.dll", {});
    const ce::HMODULE other = device().modules().Add(u"Other.dll", {});
    const std::u16string longest = std::u16string(255, u'x') + u".dll";  // 259 and the terminator
    const ce::HMODULE longName = device().modules().Add(longest, {});
    // The order matters: the nullopt case writes nothing, so it must come first, while the
    // registry still has no name.
    const struct {
        const char* name;
        std::optional<std::u16string> value;  // nullopt: left as it is
        std::u16string expectedName;
        ce::HMODULE expected;
    } cases[] = {
        {"no value", std::nullopt, u"Vaskelo.dll", vaskelo},
        {"another library", u"Other.dll", u"Other.dll", other},
        {"a library that is not there", u"Missing.dll", u"Missing.dll", program_},
        {"259 characters", longest, longest, longName},
        {"a name that is too long", longest + u"x", u"Vaskelo.dll", vaskelo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) SetName(*c.value);
        EXPECT_EQ(ce::WideToUtf8(ZuResourceDllName().CStr()), ce::WideToUtf8(c.expectedName));
        const ce::HMODULE loaded = ZuLoadMainResources();
        // A missing library keeps its own name but loads as the program, whereas a name of 260
        // characters is dropped whole, not cut, and the default library is loaded.
        EXPECT_EQ(loaded, c.expected);
        ZuFreeResources(loaded);
        if (c.expected != program_) {
            EXPECT_EQ(device().modules().LoadCount(c.expected), 0u);
        }
    }
}

TEST_F(ResourceLibrariesTest, TheLaunchAndStartUpLibrariesStandInDifferently) {
    EXPECT_EQ(ZuLoadLaunchResources(), program_) << "the launch set falls back on the program";
    EXPECT_EQ(ZuLoadStartupResources(), nullptr) << "no start-up library: no animation";
    ZuFreeResources(program_);
    ZuFreeResources(nullptr);

    const ce::HMODULE launch = device().modules().Add(u"Vaskelo_Launch.dll", {});
    const ce::HMODULE startup = device().modules().Add(u"Vaskelo_Startup.dll", {});
    EXPECT_EQ(ZuLoadLaunchResources(), launch);
    EXPECT_EQ(ZuLoadStartupResources(), startup);
    // One load counts one reference, and the matching free below must bring it back to 0.
    EXPECT_EQ(device().modules().LoadCount(launch), 1u);
    ZuFreeResources(launch);
    ZuFreeResources(startup);
    EXPECT_EQ(device().modules().LoadCount(launch), 0u);
    EXPECT_EQ(device().modules().LoadCount(startup), 0u);
}

}  // namespace
