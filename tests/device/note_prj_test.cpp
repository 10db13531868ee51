// The platform's flash-card enumeration, Note_prj.dll, loaded by name and called by ordinal
// as the camera does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/note_prj.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

class FlashCardLibraryTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BootPhone();
    }
    // The names the two ordinals give one after the other.
    std::vector<std::string> Cards() {
        const ce::HMODULE library = ce::LoadLibrary(kFlashCardLibraryName);
        EXPECT_NE(library, nullptr);
        using First = ce::HANDLE (*)(ce::WIN32_FIND_DATA*);
        using Next = ce::BOOL (*)(ce::HANDLE, ce::WIN32_FIND_DATA*);
        const auto first = ce::FromFarProc<First>(ce::GetProcAddress(library, ce::MAKEINTRESOURCE(7)));
        const auto next = ce::FromFarProc<Next>(ce::GetProcAddress(library, ce::MAKEINTRESOURCE(8)));
        EXPECT_TRUE(first && next);
        std::vector<std::string> names;
        ce::WIN32_FIND_DATA data{};
        const ce::HANDLE find = first(&data);
        if (find == ce::INVALID_HANDLE_VALUE) {
            EXPECT_EQ(ce::GetLastError(), ce::ERROR_NO_MORE_FILES);
        } else {
            do {
                names.push_back(ce::WideToUtf8(data.cFileName));
            } while (next(find, &data));
            EXPECT_EQ(ce::GetLastError(), ce::ERROR_NO_MORE_FILES);
            EXPECT_TRUE(ce::FindClose(find));
        }
        ce::FreeLibrary(library);
        return names;
    }
};

TEST_F(FlashCardLibraryTest, TheOrdinalsGiveTheCardsInTheRootAndNothingElse) {
    EXPECT_TRUE(Cards().empty());
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    EXPECT_EQ(Cards(), std::vector<std::string>{"Storage Card"});
    ASSERT_TRUE(device().files().InsertCard(u"A Card"));
    ASSERT_TRUE(ce::CreateDirectory(u"\\Zed", nullptr));
    EXPECT_EQ(Cards(), (std::vector<std::string>{"A Card", "Storage Card"}));
    ASSERT_TRUE(device().files().EjectCard(u"A Card"));
    EXPECT_EQ(Cards(), std::vector<std::string>{"Storage Card"});
}

}  // namespace
}  // namespace phone
