#include "platform/modules.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/window.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

using ModulesTest = DeviceTest;

TEST_F(ModulesTest, LoadStringCopiesAtMostSizeMinusOne) {
    ce::HMODULE module = device().modules().Add(u"Camera.exe", {{35000, u"Camera"}, {7, u""}});
    struct Case {
        ce::UINT id;
        int size;
        int result;
        std::u16string text;
    };
    const Case cases[] = {
        {35000, 64, 6, u"Camera"}, {35000, 7, 6, u"Camera"}, {35000, 6, 5, u"Camer"},
        {35000, 1, 0, u""},        {99, 64, 0, u""},         {7, 64, 0, u""},
    };
    for (const Case& c : cases) {
        char16_t buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(ce::LoadString(module, c.id, buffer, c.size), c.result) << c.id << " " << c.size;
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    char16_t buffer[4] = {u'#', 0};
    EXPECT_EQ(ce::LoadString(nullptr, 35000, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(ModulesTest, ModulesAreFoundByNameWithoutCase) {
    ce::HMODULE first = device().modules().Add(u"Vaskelo.dll", {{1, u"one"}});
    EXPECT_EQ(ce::GetModuleHandle(u"VASKELO.DLL"), first);
    EXPECT_EQ(ce::GetModuleHandle(u"missing.dll"), nullptr);
    EXPECT_EQ(ce::GetModuleHandle(nullptr), nullptr);
    device().modules().SetProgramModule(first);
    EXPECT_EQ(ce::GetModuleHandle(nullptr), first);
    // A test's variant under the same name wins lookups; the old handle still works.
    ce::HMODULE variant = device().modules().Add(u"vaskelo.dll", {{1, u"two"}});
    EXPECT_EQ(ce::GetModuleHandle(u"Vaskelo.dll"), variant);
    char16_t buffer[8];
    EXPECT_EQ(ce::LoadString(first, 1, buffer, 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"one");
}

using MessageBoxTest = DeviceTest;

TEST_F(MessageBoxTest, AnswersComeFromTheQueueTheAnswererOrTheDefaultButton) {
    auto& boxes = device().messageBoxes();
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_YESNO | ce::MB_ICONEXCLAMATION), ce::IDYES);
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_YESNO | ce::MB_DEFBUTTON2), ce::IDNO);
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_RETRYCANCEL), ce::IDRETRY);
    boxes.QueueAnswer(ce::IDCANCEL);
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_OKCANCEL), ce::IDCANCEL);
    boxes.SetAnswerer([](const ce::MessageBoxRecord& r) { return r.text == u"ask" ? ce::IDNO : 0; });
    EXPECT_EQ(ce::MessageBox(nullptr, u"ask", u"Camera", 52), ce::IDNO);
    EXPECT_EQ(ce::MessageBox(nullptr, u"other", u"Camera", 0), ce::IDOK);

    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[4].text, u"ask");
    EXPECT_EQ(shown[4].caption, u"Camera");
    EXPECT_EQ(shown[4].type, 52u);
    EXPECT_EQ(shown[4].answer, ce::IDNO);
}

TEST_F(MessageBoxTest, APhoneWithoutWindows) {
    EXPECT_FALSE(ce::IsWindow(reinterpret_cast<ce::HWND>(0x1234)));
    EXPECT_EQ(ce::GetActiveWindow(), nullptr);
}

}  // namespace
