// The two small maker modules the camera loads at start: the camera utility library (the MMS
// video size limit) and the MMS menu plug-in, each loaded by name as the program does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_utility.h"
#include "device/exports/camera_driver_api.h"
#include "device/mms_menu_plugin.h"
#include "device/module_variants.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/shell.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

// Calls the exports of two small libraries and compares results with the call log that each
// module's device extension keeps. The extension is the test's side of the module: texts, limits
// and overrides set there change what the exports answer, and each logged line holds a call with
// its result. Further tests swap the registered modules for variants with something removed, and
// run a program in a process of its own that uses the camera driver as well. Its calls appear in
// the same logs, since these belong to the device.
class MakerModulesTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BootPhone();
    }
    // The caller names the function type, and nothing here checks it against the export. A missing
    // export is left for the caller to detect, so tests compare the result with null before
    // calling.
    template <class F>
    static F Export(ce::HMODULE module, const ce::WCHAR* name) {
        return ce::FromFarProc<F>(ce::GetProcAddress(module, name));
    }
    CameraUtility& utility() { return device().Extension<CameraUtility>(); }
    MmsMenuPlugin& plugin() { return device().Extension<MmsMenuPlugin>(); }
};

TEST_F(MakerModulesTest, TheUtilityAnswersTheMmsVideoSizeLimit) {
    const ce::HMODULE library = ce::LoadLibrary(u"OrlixCameraUtility.dll");
    ASSERT_NE(library, nullptr);
    const auto limit = Export<PFN_mmsGetMOVideoSizeLimit>(library, u"mmsGetMOVideoSizeLimit");
    ASSERT_NE(limit, nullptr);

    EXPECT_EQ(limit(), 300u * 1024);
    utility().SetMmsVideoSizeLimit(600 * 1024);
    EXPECT_EQ(limit(), 600u * 1024);
    // The override answers the next call with 0 and is then used up, so the call after it returns
    // the configured 600 KB again.
    utility().calls().SetOverride("mmsGetMOVideoSizeLimit", {0, std::nullopt, 1});
    EXPECT_EQ(limit(), 0u);
    EXPECT_EQ(limit(), 600u * 1024);
    // The log gives the limit in bytes, 300 * 1024 = 307200 and 600 * 1024 = 614400, and includes
    // the overridden call.
    EXPECT_EQ(utility().calls().Texts(),
              (std::vector<std::string>{"mmsGetMOVideoSizeLimit() = 307200", "mmsGetMOVideoSizeLimit() = 614400",
                                        "mmsGetMOVideoSizeLimit() = 0", "mmsGetMOVideoSizeLimit() = 614400"}));
}

TEST_F(MakerModulesTest, ThePluginGivesItsMenuTexts) {
    const ce::HMODULE library = ce::LoadLibrary(u"Quindral.dll");
    ASSERT_NE(library, nullptr);
    const auto info = Export<PFN_Quindral>(library, u"Quindral");
    ASSERT_NE(info, nullptr);

    const struct {
        const char* what;
        std::optional<std::u16string> text1, text2;
    } cases[] = {
        {"both", u"Send as MMS", u"Send to Album"},
        {"the MMS one only", u"MMS", std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plugin().SetTexts(c.text1, c.text2);
        // Both records start with leftovers, so a plug-in that skipped an absent text would leave
        // 7 or "old" behind. It has to write a flag of 0 and a null pointer instead.
        MmsMenuFlags flags{7, 7};
        MmsMenuTexts texts{u"old", u"old"};
        EXPECT_EQ(info(&flags, &texts), 0);
        EXPECT_EQ(flags.dwText1, c.text1 ? 1u : 0u);
        EXPECT_EQ(flags.dwText2, c.text2 ? 1u : 0u);
        // Null is turned into an empty optional first, because a string must not be built from a
        // null pointer. Present texts are then compared by content, not by address.
        EXPECT_EQ(texts.pszText1 ? std::optional<std::u16string>(texts.pszText1) : std::nullopt, c.text1);
        EXPECT_EQ(texts.pszText2 ? std::optional<std::u16string>(texts.pszText2) : std::nullopt, c.text2);
    }

    MmsMenuFlags flags{};
    // Without a record for the texts the call reports failure as a negative result.
    EXPECT_LT(info(&flags, nullptr), 0);
    plugin().calls().SetOverride("Quindral", {-5});
    MmsMenuTexts texts{};
    EXPECT_EQ(info(&flags, &texts), -5);
    // The overridden call returns -5 before touching its arguments, so the pointer keeps the null
    // it was initialised with.
    EXPECT_EQ(texts.pszText1, nullptr) << "an override does nothing";
    EXPECT_EQ(plugin().calls().Texts().back(), "Quindral() = -5");
}

TEST_F(MakerModulesTest, ThePluginRecordsItsMenuCommands) {
    const ce::HMODULE library = ce::LoadLibrary(u"Quindral.dll");
    const auto command = Export<PFN_doMMSCtxMenuCommand>(library, u"doMMSCtxMenuCommand");
    ASSERT_NE(command, nullptr);
    // Commands 1 and 2 succeed with a path; an unknown command, an empty path and a null path each
    // give -1. Refused calls are logged too, with null written without quotes to tell it from the
    // empty string.
    const struct {
        ce::DWORD command;
        const ce::WCHAR* path;
        int result;
        const char* logged;
    } cases[] = {
        {kMmsMenuSendMms, u"\\My Documents\\My Pictures\\VIDEO_001.3gp", 0,
         "doMMSCtxMenuCommand(1, \"\\My Documents\\My Pictures\\VIDEO_001.3gp\") = 0"},
        {kMmsMenuAlbum, u"\\Storage Card\\IMAGE_002.jpg", 0, "doMMSCtxMenuCommand(2, \"\\Storage Card\\IMAGE_002.jpg\") = 0"},
        {3, u"\\x.jpg", -1, "doMMSCtxMenuCommand(3, \"\\x.jpg\") = -1"},
        {kMmsMenuSendMms, u"", -1, "doMMSCtxMenuCommand(1, \"\") = -1"},
        {kMmsMenuSendMms, nullptr, -1, "doMMSCtxMenuCommand(1, null) = -1"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(command(c.command, c.path), c.result) << c.logged;
        expected.push_back(c.logged);
    }
    // The whole log is compared, so a missing, extra or reordered entry fails as well.
    EXPECT_EQ(plugin().calls().Texts(), expected);
}

// Each module's exports, taken away in turn, and the whole module: the program's LoadLibrary of
// its name then fails while handles given out before keep working.
TEST_F(MakerModulesTest, EachModuleAndExportCanBeTakenAway) {
    const struct {
        const ce::WCHAR* module;
        std::vector<std::string> exports;
    } modules[] = {
        {kCameraUtilityName, {"mmsGetMOVideoSizeLimit"}},
        {kMmsMenuPluginName, {"Quindral", "doMMSCtxMenuCommand"}},
    };
    for (const auto& m : modules) {
        // Taken before anything is replaced: this handle leads to the complete image used for
        // restoring, and later shows that an old handle outlives the removal.
        const ce::HMODULE before = ce::LoadLibrary(m.module);
        ASSERT_NE(before, nullptr);
        for (const std::string& removed : m.exports) {
            SCOPED_TRACE(removed);
            // Each round starts from the complete library so that just one export is absent. In
            // the plug-in's second round "Quindral" must be found again while
            // "doMMSCtxMenuCommand" is gone.
            device().modules().Register(device().modules().Get(before)->image);  // the whole library again
            RegisterWithoutExport(device(), m.module, removed);
            const ce::HMODULE variant = ce::LoadLibrary(m.module);
            ASSERT_NE(variant, nullptr);
            for (const std::string& name : m.exports) {
                // Export names are plain ASCII, so widening them character by character gives the
                // right UTF-16 name.
                const std::u16string wide(name.begin(), name.end());
                // Checks both directions at once: the removed name must give null, and the other
                // names must still resolve.
                EXPECT_EQ(ce::GetProcAddress(variant, wide.c_str()) == nullptr, name == removed) << name;
            }
        }
        RegisterMissingModule(device(), m.module);
        EXPECT_EQ(ce::LoadLibrary(m.module), nullptr);
        // The error is read directly after the failed load, before another platform call can
        // replace it.
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_DLL_INIT_FAILED);
        const std::u16string first(m.exports[0].begin(), m.exports[0].end());
        EXPECT_NE(ce::GetProcAddress(before, first.c_str()), nullptr);
    }
}

// A program of the phone, on its own thread, reaches the three modules by name as the camera
// does at start, and frees them; the modules' logs hold its calls.
int StartUpProgram(ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
    const ce::HMODULE driver = ce::LoadLibrary(CAMERA_DRIVER_DLL);
    const ce::HMODULE utility = ce::LoadLibrary(u"OrlixCameraUtility.dll");
    const ce::HMODULE plugin = ce::LoadLibrary(u"Quindral.dll");
    // The exit code tells the test how far the program came: 1 for a module that did not load, 2
    // for a call that failed, 0 for a full run.
    if (!driver || !utility || !plugin) return 1;
    const auto init = ce::FromFarProc<PFN_Camera_Init>(ce::GetProcAddress(driver, u"Camera_Init"));
    const auto deinit = ce::FromFarProc<PFN_Camera_Deinit>(ce::GetProcAddress(driver, u"Camera_Deinit"));
    const auto limit =
        ce::FromFarProc<PFN_mmsGetMOVideoSizeLimit>(ce::GetProcAddress(utility, u"mmsGetMOVideoSizeLimit"));
    const auto menu = ce::FromFarProc<PFN_Quindral>(ce::GetProcAddress(plugin, u"Quindral"));
    ce::DWORD error = 0;
    MmsMenuFlags flags{};
    MmsMenuTexts texts{};
    // The chain runs from left to right and stops at the first failure, so the camera is
    // initialised first and deinitialised last, and calls after a failure are absent from the
    // logs.
    const bool ran = init(CAMERA_INDEX_MAIN, &error) && limit() == kDefaultMmsVideoSizeLimit &&
                     menu(&flags, &texts) == 0 && deinit();
    // Freed in the reverse order of loading, and after the last call through a pointer into them.
    ce::FreeLibrary(plugin);
    ce::FreeLibrary(utility);
    ce::FreeLibrary(driver);
    return ran ? 0 : 2;
}

TEST_F(MakerModulesTest, AProgramOfThePhoneReachesThemByName) {
    // The path is tied to a function, so the shell can start it as a process without an executable
    // file.
    device().processes().Register(u"\\Windows\\StartUpProbe.exe", &StartUpProgram);
    ce::Sleep(2001);  // the driver publishes its sensor type
    ce::SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    // Without this flag ShellExecuteEx returns no process handle to wait on. With it, the handle
    // belongs to the caller, who closes it below.
    info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"\\Windows\\StartUpProbe.exe";
    ASSERT_TRUE(ce::ShellExecuteEx(&info));
    // The wait comes first because a process still running has no final exit code, and its logs
    // could be incomplete.
    ASSERT_EQ(ce::WaitForSingleObject(info.hProcess, 10000), ce::WAIT_OBJECT_0);
    // The program never returns 99, so this value would remain visible if the exit code were not
    // fetched.
    ce::DWORD code = 99;
    ce::GetExitCodeProcess(info.hProcess, &code);
    ce::CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(CameraDriver::Of(device()).calls().Texts(),
              (std::vector<std::string>{"Camera_Init(1) = 1 -> 0", "Camera_Deinit() = 1"}));
    EXPECT_EQ(utility().calls().Texts(), std::vector<std::string>{"mmsGetMOVideoSizeLimit() = 307200"});
    EXPECT_EQ(plugin().calls().Texts(), std::vector<std::string>{"Quindral() = 0"});
}

}  // namespace
}  // namespace phone
