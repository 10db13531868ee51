/*
 * Checks how Firstrun learns the name of the camera's shortcut. One test feeds commands straight
 * to FirstrunCommandFileName, which cuts out the last name; the other loads registry text into a
 * device and lets FirstrunFindCameraLinkName search the button keys for one whose icon is the
 * camera. Both work from tables of cases, and the registry is emptied before each search so that a
 * case depends on its own keys alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "firstrun/firstrun.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

TEST(FirstrunCommandFileName, TakesTheLastNameOfTheCommand) {
    struct Case {
        const char16_t* command;
        int size;
        const char16_t* expected;
    };
    // The size counts the terminator, so 7 leaves room for the six characters of "Camera" and 1
    // for an empty string only. Backslash, slash and colon all end a folder part, which is also
    // how the opening quote of the first command disappears; its closing quote is removed
    // separately.
    const Case cases[] = {
        {u"\"\\Windows\\Start Menu\\Programs\\Camera.lnk\"", 260, u"Camera.lnk"},
        {u"\\Windows\\Camera.exe", 260, u"Camera.exe"},
        {u"Camera.lnk", 260, u"Camera.lnk"},
        {u"a/b/c.lnk", 260, u"c.lnk"},
        {u"\\Storage Card:Cam.lnk", 260, u"Cam.lnk"},
        {u"quoted\"\"", 260, u"quoted\""},  // one trailing quote only
        {u"\\Windows\\", 260, u""},
        {u"", 260, u""},
        {u"\\Windows\\Camera.exe", 7, u"Camera"},  // cut to size - 1
        {u"\\Windows\\Camera.exe", 1, u""},
    };
    for (const Case& c : cases) {
        char16_t result[260];
        // Filled with marks so that a case expecting an empty name passes only if the function
        // wrote the terminator itself.
        std::fill(std::begin(result), std::end(result), u'#');
        FirstrunCommandFileName(result, c.command, c.size);
        EXPECT_EQ(std::u16string(result), c.expected) << ce::WideToUtf8(c.command) << " size " << c.size;
    }
}

class FirstrunLinkNameTest : public ce::test::DeviceTest {
protected:
    std::u16string Find(const std::string& registry, bool& found) {
        device().registry().Load(registry);
        // Starts as "#" so that a failed search must clear the buffer to give the empty link the
        // cases expect.
        char16_t result[260] = {u'#', 0};
        found = FirstrunFindCameraLinkName(result);
        return result;
    }
};

TEST_F(FirstrunLinkNameTest, TheButtonKeyWhoseIconIsTheCameraNamesTheShortcut) {
    struct Case {
        const char* name;
        std::string registry;
        bool found;
        std::u16string link;
    };
    // Backslashes are escaped twice, for C++ and for the registry text: four in the source are one
    // in the stored value. A key wins only if its icon matches, with or without a suffix such as
    // ",-1", and its command yields a name; "\Windows\" yields none, so 40C2 is passed over for
    // 40C3.
    const Case cases[] = {
        {"quoted reset command",
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40C1]\n"
         "\"icon\"=\"\\\\windows\\\\Camera.exe,-1\"\n"
         "\"ResetCmd\"=\"\\\"\\\\Windows\\\\Start Menu\\\\Programs\\\\Photo Camera.lnk\\\"\"\n",
         true, u"Photo Camera.lnk"},
        {"a capital W does not match",
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40C1]\n"
         "\"icon\"=\"\\\\Windows\\\\Camera.exe,-1\"\n"
         "\"ResetCmd\"=\"\\\\Windows\\\\Start Menu\\\\Programs\\\\Photo Camera.lnk\"\n",
         false, u""},
        {"the first matching key wins, a later one too",
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40C0]\n"
         "\"icon\"=\"\\\\windows\\\\pimg.exe\"\n"
         "\"ResetCmd\"=\"\\\\Windows\\\\Pictures.lnk\"\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40CE]\n"
         "\"icon\"=\"\\\\windows\\\\Camera.exe\"\n"
         "\"ResetCmd\"=\"\\\\Windows\\\\Cam.lnk\"\n",
         true, u"Cam.lnk"},
        {"keys past 40CE are not searched",
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40CF]\n"
         "\"icon\"=\"\\\\windows\\\\Camera.exe\"\n"
         "\"ResetCmd\"=\"\\\\Windows\\\\Cam.lnk\"\n",
         false, u""},
        {"an empty reset command goes on searching",
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40C2]\n"
         "\"icon\"=\"\\\\windows\\\\Camera.exe\"\n"
         "\"ResetCmd\"=\"\\\\Windows\\\\\"\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shell\\Keys\\40C3]\n"
         "\"icon\"=\"\\\\windows\\\\Camera.exe\"\n"
         "\"ResetCmd\"=\"Second.lnk\"\n",
         true, u"Second.lnk"},
        {"no button keys", "", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().registry().Clear();
        bool found = false;
        EXPECT_EQ(Find(c.registry, found), c.link);
        EXPECT_EQ(found, c.found);
    }
}

}  // namespace
