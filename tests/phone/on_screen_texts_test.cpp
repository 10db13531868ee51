// The texts the camera's on-screen display loads by number: every one the sets, panels, menu and
// message box name is in the program's string table and reads as words.
#include <gtest/gtest.h>

#include <string>

#include "app/camera_strings.h"
#include "platform/text.h"

namespace {

struct Range {
    unsigned first, last;
    const char* what;
};

const Range kTexts[] = {
    {13000, 13000, "menu group titles"}, {13002, 13006, "menu group titles"}, {13008, 13009, "menu group titles"},
    {13010, 13019, "white balance and effects"}, {13025, 13029, "brightness and image adjustments"},
    {13031, 13038, "item titles"}, {13039, 13064, "item titles"},
    {13200, 13202, "self-timer"}, {13204, 13205, "on and off"}, {13208, 13216, "photo sizes"},
    {13236, 13244, "photo size labels"}, {13263, 13266, "quality"}, {13267, 13279, "storage and capture modes"},
    {13287, 13305, "formats, review, flicker, file names, numbering, video sizes"},
    {13310, 13313, "video formats"}, {13320, 13352, "limits, templates, panorama, speed, shots"},
    {13357, 13359, "cameras"}, {13362, 13363, "metering"}, {13365, 13368, "position age"},
    {13374, 13374, "about page"}, {13378, 13380, "about page"}, {13382, 13383, "about page"},
    {13389, 13389, "shoot option"}, {13394, 13394, "quick send"}, {13400, 13401, "upload"},
    {13403, 13419, "shoot options, brightness steps, upload, wide screen, focus"},
    {35007, 35008, "buttons"}, {35010, 35012, "buttons"}, {35040, 35043, "titles and prompts"},
    {35045, 35045, "close"}, {35047, 35047, "stop"}, {35057, 35057, "suspend message"},
    {36043, 36045, "page and settings cells"},
};

TEST(OnScreenTextsTest, EveryTextTheDisplayNamesIsInTheTable) {
    const ce::StringTable& table = camera::CameraStringTable();
    for (const Range& range : kTexts) {
        for (unsigned id = range.first; id <= range.last; ++id) {
            SCOPED_TRACE(std::to_string(id) + " (" + range.what + ")");
            const auto found = table.find(id);
            ASSERT_NE(found, table.end());
            const std::string text = ce::WideToUtf8(found->second);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find_first_not_of(' '), 0u) << text;
            EXPECT_EQ(text.find("TODO"), std::string::npos) << text;
            EXPECT_EQ(text.find(std::to_string(id)), std::string::npos) << text;
        }
    }
}

}  // namespace
