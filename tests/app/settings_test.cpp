/*
 * Checks how the camera program loads its settings from the registry and saves them back: the
 * 200-byte preferences record, the device's values with their defaults and ranges, and the user's
 * strings. A typical test puts values in the registry, runs LoadSettings in a camera process, and
 * compares the program's fields or the record saved afterwards. Layout is the one description of
 * the record that Encode, Decode and FirstLaunch share, so tests handle a record as a map from
 * field name to value and state only how it differs from a first launch. Most case tables clear
 * the registry before each case, because a load or save leaves values behind that the next load
 * would read.
 */
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/gps.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/settings.h"
#include "app/storage.h"
#include "device/camera_driver/camera_driver.h"
#include "device/note_prj.h"
#include "platform/files/files_service.h"
#include "platform/registry/registry_service.h"
#include "platform/shell/shell_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/app/camera_app_fixture.h"
#include "tests/app/camera_phone.h"

namespace camera::test {
namespace {

using ce::BYTE;
using ce::DWORD;
using Values = std::map<std::string, std::uint32_t>;

// The stored record's layout, written here from the format rather than from the program's
// struct, so a field at the wrong place or width shows.
struct Field {
    // Key of the field in a Values map; With and Encode look it up with at(), so a name that is
    // not in the layout throws.
    std::string name;
    // Bytes from the start of the record.
    std::size_t offset;
    // Bytes the field takes: 1, 2 or 4, stored lowest byte first.
    std::size_t width;
};

// Lists the fields so that together they cover bytes 0x00 to 0xC7 once each, without gap or
// overlap: the last one starts at 0xC4 and is 4 wide, which ends at 200. A field added or widened
// here must keep that, or Encode would let one field overwrite another.
std::vector<Field> Layout() {
    std::vector<Field> fields = {{"frameRate", 0x00, 4}, {"brightnessMain", 0x04, 4}, {"brightnessSecond", 0x08, 4}};
    // Six fields of 4 bytes: the last, i = 5, is at 0x0C + 20 = 0x20 and ends at 0x24, where the
    // adjust fields begin. Those end in turn at 0x3C.
    for (int i = 0; i < 6; ++i) fields.push_back({"driverDefault" + std::to_string(i), 0x0C + 4u * i, 4});
    for (int i = 0; i < 6; ++i) fields.push_back({"adjust" + std::to_string(i), 0x24 + 4u * i, 4});
    fields.push_back({"reserved3C", 0x3C, 4});
    for (int i = 0; i < 3; ++i) fields.push_back({"savedAdjust" + std::to_string(i), 0x40 + 4u * i, 4});
    // Offsets are written out because the widths vary here: eight single bytes from 0x60 to 0x67,
    // and two 16-bit sizes that share the four bytes at 0x80.
    const std::vector<Field> rest = {
        {"reserved4C", 0x4C, 4},       {"savedSharpness", 0x50, 4},  {"burstInterval", 0x54, 4},
        {"sportInterval", 0x58, 4},    {"sampleRate", 0x5C, 4},      {"recordFormat", 0x60, 1},
        {"audioBits", 0x61, 1},        {"zoomStep", 0x62, 1},        {"quality", 0x63, 1},
        {"flicker", 0x64, 1},          {"lastAdjustment", 0x65, 1},  {"whiteBalance", 0x66, 1},
        {"effect", 0x67, 1},           {"nextImage", 0x68, 4},       {"nextGps", 0x6C, 4},
        {"nextVideo", 0x70, 4},        {"stillDateFolder", 0x74, 4}, {"videoDateFolder", 0x78, 4},
        {"folderDate", 0x7C, 4},       {"stillSize", 0x80, 2},       {"videoSize", 0x82, 2},
        {"wordA", 0x84, 4},            {"wordB", 0x88, 4},           {"overlap", 0x8C, 4},
        {"wordC", 0x90, 4},            {"keepBacklight", 0x94, 4},   {"metering", 0x98, 4},
        {"positionAge", 0x9C, 4},      {"quickSendContact", 0xA0, 4}, {"shootOption", 0xA4, 4},
        {"quickSendVideoShare", 0xA8, 4}, {"enableUpload", 0xAC, 4}, {"upload0", 0xB0, 4},
        {"upload1", 0xB4, 4},          {"upload2", 0xB8, 4},         {"naviShootOption", 0xBC, 4},
        {"wideScreen", 0xC0, 4},       {"selectiveFocus", 0xC4, 4},
    };
    fields.insert(fields.end(), rest.begin(), rest.end());
    return fields;
}

// Gives an empty map for anything but 200 bytes, so a missing or cut record shows up as a wrong
// field count in ExpectValues instead of a read past the end.
Values Decode(const std::vector<BYTE>& bytes) {
    Values out;
    if (bytes.size() != 200) return out;
    for (const Field& f : Layout()) {
        std::uint32_t value = 0;
        // Builds the value from its lowest byte up: the bytes 90 01 00 00 give 0x90 + (0x01 << 8)
        // = 400.
        for (std::size_t i = 0; i < f.width; ++i) value |= static_cast<std::uint32_t>(bytes[f.offset + i]) << (8 * i);
        out[f.name] = value;
    }
    return out;
}

// The reverse of Decode. The map must hold every field of the layout, since at() throws on a
// missing one; callers therefore start from FirstLaunch and change it through With.
std::vector<BYTE> Encode(const Values& values) {
    std::vector<BYTE> bytes(200, 0);
    for (const Field& f : Layout()) {
        const std::uint32_t value = values.at(f.name);
        // Only as many low bytes as the field is wide are stored: 128 in a field of width 2
        // becomes 80 00, and higher bits of a value too large for its field are dropped.
        for (std::size_t i = 0; i < f.width; ++i) bytes[f.offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
    return bytes;
}

// Takes the base by value, so the caller's map stays as it was. Using at() instead of operator[]
// makes a misspelt field name throw rather than add a field that no record has.
Values With(Values base, const Values& changes) {
    for (const auto& [name, value] : changes) base.at(name) = value;
    return base;
}

// What a first launch on an empty registry stores.
Values FirstLaunch() {
    Values v;
    // Each field is entered as 0 first, because With changes only names that are already there.
    // Fields not named below are therefore expected to be stored as 0.
    for (const Field& f : Layout()) v[f.name] = 0;
    // The flag words are put together from their parts: wordA comes to 0x201148, wordB to 3 +
    // 0x600 + 0x4000 = 0x4603, and wordC to 4, which is review time choice 2 held from bit 1 up.
    v = With(v, {{"brightnessMain", 5}, {"brightnessSecond", 5}, {"burstInterval", 400}, {"sportInterval", 400},
                 {"sampleRate", 8000}, {"recordFormat", 1}, {"audioBits", 16}, {"quality", 'U'}, {"flicker", 2},
                 {"whiteBalance", 1}, {"effect", 1}, {"nextImage", 1}, {"nextGps", 1}, {"nextVideo", 1},
                 {"stillDateFolder", 1}, {"videoDateFolder", 1}, {"stillSize", 128}, {"videoSize", 8},
                 // channels 1, shutter sound, review, sound with video, reserved bit 21
                 {"wordA", 0x8 | 0x40 | 0x100 | 0x1000 | 0x200000},
                 // burst count 3, three panorama shots, automatic stitching
                 {"wordB", 3 | (3 << 9) | 0x4000},
                 {"overlap", 40}, {"wordC", 2 << 1}, {"keepBacklight", 1}, {"quickSendContact", 1},
                 {"quickSendVideoShare", 1}});
    // These twelve fields are stored with all bits set on a first launch, unlike the savedAdjust
    // fields, which stay 0.
    for (int i = 0; i < 6; ++i) {
        v["driverDefault" + std::to_string(i)] = 0xFFFFFFFF;
        v["adjust" + std::to_string(i)] = 0xFFFFFFFF;
    }
    return v;
}

void ExpectValues(const Values& actual, const Values& expected) {
    // Stops here on a wrong count, since at() below would throw on the empty map that Decode gives
    // for a bad record. The assertion ends only this function; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << "the record is not 200 bytes";
    // Compares field by field instead of map with map, so a failure names the field that differs.
    for (const auto& [name, value] : expected) EXPECT_EQ(actual.at(name), value) << name;
}

// Adds the two ways a test reaches the stored record: StoreRecord writes one before the program
// runs, and LoadAndSave decodes the one the program leaves.
class SettingsTest : public CameraAppTest {
protected:
    // LoadSettings then SaveSettings in a camera process; the stored record, decoded.
    Values LoadAndSave(const std::function<void(CZuCameraApp&)>& check = {}) {
        // The check runs between load and save and so sees the values the program works with,
        // which can differ from the stored ones: the last adjustment is 2 in the program and 0 in
        // the record after a first launch.
        RunInCamera([&](CZuCameraApp& app) {
            // LoadSettings returns 1 in each of these runs, for a first launch as well as for a
            // record that is accepted; m_bFirstLaunch tells the two apart.
            EXPECT_EQ(app.Settings().LoadSettings(), 1);
            // The default argument is an empty function, and calling one would throw.
            if (check) check(app);
            app.Settings().SaveSettings();
        });
        return Decode(StoredRecord());
    }
    // The type can be chosen so that a test can store the right bytes under a type the load must
    // refuse.
    void StoreRecord(const std::vector<BYTE>& bytes, DWORD type = ce::REG_BINARY) {
        ce::HKEY key = nullptr;
        // Creates the key if it is not there, which it is not after the registry was cleared, and
        // opens it otherwise. If this fails, the assertion returns before the null key is used.
        ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", 0, nullptr,
                                     0, 0, nullptr, &key, nullptr),
                  ce::ERROR_SUCCESS);
        ce::RegSetValueEx(key, u"Values", 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
        ce::RegCloseKey(key);
    }
};

// With nothing in the registry, each field must come from a built-in default. The check looks at
// the program's fields after the load, and the comparison at the end looks at the record the save
// wrote.
TEST_F(SettingsTest, FirstLaunchOnAnEmptyRegistry) {
    const Values stored = LoadAndSave([](CZuCameraApp& app) {
        EXPECT_EQ(app.Modes().m_bFirstLaunch, 1u);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_IDLE);
        // The three sport speeds are intervals that other settings choose from. The burst and
        // sport intervals of 400 in the first-launch record equal the fast one.
        EXPECT_EQ(app.Settings().m_dwSportSpeedSlow, 900u);
        EXPECT_EQ(app.Settings().m_dwSportSpeedMedium, 600u);
        EXPECT_EQ(app.Settings().m_dwSportSpeedFast, 400u);
        // The adjustment chosen last reads as 2 while the program runs; the save puts back 0.
        EXPECT_EQ(app.Settings().m_prefs.byLastAdjustment, 2);
        // Milliseconds, belonging to the review time choice 2 in wordC. The other tests show
        // choice 1 giving 3000 and choice 0 giving 0.
        EXPECT_EQ(app.Settings().m_dwReviewTime, 10000u);
        EXPECT_EQ(app.Modes().m_dwStateFlags.load(), STATE_STARTED | STATE_PAINT_ALLOWED);
        EXPECT_EQ(app.Modes().ActiveCamera(), 1);
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strTitle.CStr()), "Camera");
        EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strStorageName.CStr()), "Main Memory");
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strImagePrefix.CStr()), "IMAGE");
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strGpsPrefix.CStr()), "GPS");
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strVideoPrefix.CStr()), "VIDEO");
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strMyDocuments.CStr()), "\\My Documents");
        EXPECT_EQ(app.MainWindow().m_sizePreview.cx, 320);
        EXPECT_EQ(app.MainWindow().m_sizePreview.cy, 240);
    });
    ExpectValues(stored, FirstLaunch());
}

// Sets only part of the device's values, so the expected record is the first launch's with just
// the fields that those values change. A field that changes without being listed fails the
// comparison too.
TEST_F(SettingsTest, FirstLaunchFromAPartialRegistry) {
    // The numbers after dword: are hexadecimal: 3e8 is 1000, fa is 250 and 63 is 99.
    Registry(R"(
[HKLM\SOFTWARE\Orlix\Camera\Image]
"JPEGQuality"=dword:3
"EnableStamp"=dword:1
"EnableQuickSendContact"=dword:0
"EnableUpload"=dword:1
[HKLM\SOFTWARE\Orlix\Camera\General]
"EnableAutoFlicker"=dword:1
"DisableShutterSound"=dword:1
"EnableActionScreen"=dword:1
"FilenameType"=dword:2
"EnableGrid"=dword:5
"KeepBacklight"=dword:0
"MeteringMode"=dword:6
"PositionMaximalAge"=dword:1
"ShootOption"=dword:3
"EnableWideScreenCapture"=dword:1
[HKLM\SOFTWARE\Orlix\Camera\Video]
"RecordWithAudio"=dword:0
[HKLM\SOFTWARE\Orlix\Camera\Captparam]
"DefSportInterval"=dword:0
"DefBurstInterval"=dword:2
"SportSpeedSlow"=dword:3e8
"SportSpeedFast"=dword:fa
"SportCount"=dword:2
"SnapDirection"=dword:2
"PanoramaShoots"=dword:5
"AutoStitch"=dword:2
"OverlayRatio"=dword:63
)");
    const Values stored = LoadAndSave([](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwReviewTime, 3000u); });
    // The interval values are choices, not times: 0 picks the slow speed, here 1000, and 2 the
    // fast one, here 250. Panorama shots sit from bit 9 of wordB, so 5 adds 0xA00. An overlap of
    // 99 is kept because it is still in range, while MeteringMode 6 is not stored as given but
    // ends as 2.
    ExpectValues(stored, With(FirstLaunch(), {
                                                 {"quality", 'A'},
                                                 {"flicker", 1},
                                                 // The burst interval follows DefSportInterval
                                                 // and the sport interval DefBurstInterval.
                                                 {"burstInterval", 1000},
                                                 {"sportInterval", 250},
                                                 {"wordA", 0x8 | 0x80 | 0x100 | 0x200000},
                                                 {"wordB", 7 | 0x40 | (2 << 7) | (5 << 9)},
                                                 {"overlap", 99},
                                                 {"wordC", (1 << 1) | (2 << 3) | 0x2000},
                                                 {"keepBacklight", 0},
                                                 {"metering", 2},
                                                 {"positionAge", 300000},
                                                 {"quickSendContact", 0},
                                                 {"shootOption", 3},
                                                 {"enableUpload", 1},
                                                 {"wideScreen", 1},
                                             }));
}

// A stored record is used only when it is REG_BINARY of exactly 200 bytes; anything else is a
// first launch, and the save rewrites it whole.
TEST_F(SettingsTest, ARecordOfAnotherSizeOrTypeIsAFirstLaunch) {
    // Each of these three values differs from a first launch, so a record that was kept can be
    // told from one that was replaced by the defaults.
    Values kept = With(FirstLaunch(), {{"nextImage", 42}, {"brightnessMain", 9}, {"lastAdjustment", 10}});
    const std::vector<BYTE> good = Encode(kept);
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        DWORD type;
        // True when the load must refuse the stored value and start from the defaults.
        bool firstLaunch;
    };
    // The sizes around the limit are 199 and 201 bytes. The string case carries the full valid 200
    // bytes, so nothing but its type can cause the refusal.
    const Case cases[] = {
        {"the record", good, ce::REG_BINARY, false},
        {"one byte short", std::vector<BYTE>(good.begin(), good.end() - 1), ce::REG_BINARY, true},
        {"one byte long", [&] { auto b = good; b.push_back(0); return b; }(), ce::REG_BINARY, true},
        {"empty", {}, ce::REG_BINARY, true},
        {"a string", good, ce::REG_SZ, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // StoreRecord would replace the old record, but the strings and profile values that the
        // previous case's save wrote would still be read by this one.
        device().registry().Clear();
        StoreRecord(c.bytes, c.type);
        // Neither 0 nor 1, so the comparison fails if the check never ran.
        DWORD firstLaunch = 99;
        const Values stored = LoadAndSave([&](CZuCameraApp& app) { firstLaunch = app.Modes().m_bFirstLaunch; });
        EXPECT_EQ(firstLaunch, c.firstLaunch ? 1u : 0u);
        // A refused record must leave no trace: even counters such as nextImage go back to the
        // first launch's values instead of keeping 42.
        ExpectValues(stored, c.firstLaunch ? FirstLaunch() : kept);
    }
}

// The checks of a stored record and of the device's values, each case on a fresh registry.
TEST_F(SettingsTest, EdgeValues) {
    struct Case {
        const char* name;
        std::string registry;
        Values record;  // changes to a stored record; none: a first launch
        // Runs after LoadSettings, and no save follows, so it sees the values as the load
        // corrected them.
        std::function<void(CZuCameraApp&)> check;
    };
    // Makes a check for one field of the record. The inner function copies the value and the
    // pointer to the name, since it runs after this call has returned; the names are string
    // literals, so the pointers stay valid.
    const auto recordField = [](const char* field, std::uint32_t value) {
        return [=](CZuCameraApp& app) {
            PreferencesRecord::Bytes bytes{};
            // Encodes the program's record and reads it back through Layout, so the check covers
            // the field's place in the stored bytes as well as its value.
            app.Settings().m_prefs.Encode(bytes);
            EXPECT_EQ(Decode({bytes.begin(), bytes.end()}).at(field), value) << field;
        };
    };
    // Pairs of cases mark the limits. A Timer4OsdShowMode of 999 falls back to 4000 while 1000 is
    // kept, and an OverlayRatio of 0 or 100 gives 40. PositionMaximalAge is a choice: 1, 2 and 3
    // stand for 5, 10 and 30 minutes in milliseconds, and 7 is treated like 2. A bad stored still
    // size becomes 64, not the 128 of a first launch.
    const Case cases[] = {
        {"Timer4OsdShowMode 999", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"Timer4OsdShowMode\"=dword:3e7\n", {},
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwTimer4OsdShowMode, 4000u); }},
        {"Timer4OsdShowMode 1000", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"Timer4OsdShowMode\"=dword:3e8\n", {},
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwTimer4OsdShowMode, 1000u); }},
        {"Timer4ShowCamMode missing", "", {},
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwTimer4ShowCamMode, 4000u); }},
        {"PositionMaximalAge 2", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"PositionMaximalAge\"=dword:2\n", {},
         recordField("positionAge", 600000)},
        {"PositionMaximalAge 7", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"PositionMaximalAge\"=dword:7\n", {},
         recordField("positionAge", 600000)},
        {"PositionMaximalAge 3", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"PositionMaximalAge\"=dword:3\n", {},
         recordField("positionAge", 1800000)},
        {"PositionMaximalAge 1, the GPS's age", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"PositionMaximalAge\"=dword:1\n", {},
         [](CZuCameraApp& app) { EXPECT_EQ(app.Gps().m_CameraGPS.MaxAge(), 300000u); }},
        {"OverlayRatio 0", "[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"OverlayRatio\"=dword:0\n", {},
         recordField("overlap", 40)},
        {"OverlayRatio 100", "[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"OverlayRatio\"=dword:64\n", {},
         recordField("overlap", 40)},
        {"PanoramaShoots 7", "[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"PanoramaShoots\"=dword:7\n", {},
         recordField("wordB", 3 | (3 << 9) | 0x4000)},
        {"JPEGQuality 2", "[HKLM\\SOFTWARE\\Orlix\\Camera\\Image]\n\"JPEGQuality\"=dword:2\n", {},
         recordField("quality", 'K')},
        {"FlickerSelection 0 without automatic flicker",
         "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"FlickerSelection\"=dword:0\n", {}, recordField("flicker", 4)},
        {"FlickerSelection 1", "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"FlickerSelection\"=dword:1\n", {},
         recordField("flicker", 2)},
        {"stored record format 4", "", {{"recordFormat", 4}}, recordField("recordFormat", 1)},
        {"stored still size 3", "", {{"stillSize", 3}}, recordField("stillSize", 64)},
        {"stored still size 4096", "", {{"stillSize", 4096}}, recordField("stillSize", 64)},
        {"stored still size 2048", "", {{"stillSize", 2048}}, recordField("stillSize", 2048)},
        {"stored video size 1", "", {{"videoSize", 1}}, recordField("videoSize", 8)},
        {"stored video size 32", "", {{"videoSize", 32}}, recordField("videoSize", 32)},
        {"stored quality 'X'", "", {{"quality", 'X'}}, recordField("quality", 'U')},
        {"stored counters 0", "", {{"nextImage", 0}, {"nextGps", 0}, {"nextVideo", 0}},
         [](CZuCameraApp& app) {
             // The next file numbers start at 1, so a stored 0 is raised to 1 for each of the
             // three counters.
             EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 1u);
             EXPECT_EQ(app.Settings().m_prefs.dwNextGpsNumber, 1u);
             EXPECT_EQ(app.Settings().m_prefs.dwNextVideoNumber, 1u);
         }},
        {"stored white balance 0x20, effect 0", "", {{"whiteBalance", 0x20}, {"effect", 0}},
         [](CZuCameraApp& app) {
             // Both values are refused and replaced by 1, the same value a first launch gives
             // them.
             EXPECT_EQ(app.Settings().m_prefs.byWhiteBalance, 1);
             EXPECT_EQ(app.Settings().m_prefs.byEffect, 1);
             EXPECT_EQ(app.Settings().m_prefs.byLastAdjustment, 2);
         }},
        {"stored effect 3", "", {{"effect", 3}}, recordField("lastAdjustment", 10)},
        {"stored flicker 0, automatic flicker 0",
         "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"EnableAutoFlicker\"=dword:0\n", {{"flicker", 0x8}},
         [](CZuCameraApp& app) {
             // The stored flicker of 0x8 is replaced by 2 when automatic flicker is off, and the
             // flag in wordB stays clear to match.
             EXPECT_EQ(app.Settings().m_prefs.byFlicker, 2);
             EXPECT_EQ(app.Settings().m_prefs.dwWordB & PREFB_AUTO_FLICKER, 0u);
         }},
        {"stored flicker 0, automatic flicker 3",
         "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"EnableAutoFlicker\"=dword:3\n", {{"flicker", 0}},
         [](CZuCameraApp& app) {
             // A nonzero value such as 3 turns automatic flicker on just as 1 does: the flicker
             // becomes 1 and the flag in wordB is set with it.
             EXPECT_EQ(app.Settings().m_prefs.byFlicker, 1);
             EXPECT_NE(app.Settings().m_prefs.dwWordB & PREFB_AUTO_FLICKER, 0u);
         }},
        {"stored upload option 2", "", {{"upload1", 5}, {"upload2", 5}},
         [](CZuCameraApp& app) {
             // The same number is stored in both places, but 5 is accepted only for option 1;
             // option 2 is put back to 0.
             EXPECT_EQ(app.Settings().m_prefs.dwUploadOption[1], 5u);
             EXPECT_EQ(app.Settings().m_prefs.dwUploadOption[2], 0u);
         }},
        {"stored review time 0", "", {{"wordC", 0}, {"wordA", 0x100}},
         [](CZuCameraApp& app) {
             // The stored wordA is 0x100, the review bit alone, yet the load clears it because the
             // review time choice is 0. The two are kept in agreement: no time means no review.
             EXPECT_EQ(app.Settings().m_prefs.dwWordA & PREFA_REVIEW, 0u);
             EXPECT_EQ(app.Settings().m_dwReviewTime, 0u);
         }},
        {"stored review time 3", "", {{"wordC", 3 << 1}},
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwReviewTime, 10000u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case stored, above all its record, which would turn a
        // first-launch case into an ordinary start.
        device().registry().Clear();
        Registry(c.registry);
        // An empty map of changes means that no record is stored at all, not that an unchanged one
        // is. The first-launch check below relies on the same meaning.
        if (!c.record.empty()) StoreRecord(Encode(With(FirstLaunch(), c.record)));
        RunInCamera([&](CZuCameraApp& app) {
            app.Settings().LoadSettings();
            EXPECT_EQ(app.Modes().m_bFirstLaunch, c.record.empty() ? 1u : 0u);
            c.check(app);
        });
    }
}

// The device's values read at every start, with their defaults and ranges.
TEST_F(SettingsTest, EveryStartValues) {
    struct Case {
        const char* name;
        std::string registry;
        // Put into the program directly before the load, not read from the registry; it decides
        // whether a second camera can be chosen.
        DWORD sensorType;
        std::function<void(CZuCameraApp&)> check;
    };
    // Each header ends with a line break, so a case can append its value lines straight to it.
    const std::string general = "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n";
    const std::string captparam = "[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n";
    const std::string common = "[HKLM\\SOFTWARE\\Orlix\\Camera\\Common]\n";
    // Builds a case for one volume step. Step n of 1 to 5 is expected as n times 0x33333333, which
    // repeats the same level in each half of the word: step 3 gives 0x99999999, also the default.
    const auto volume = [&](const char* value, DWORD expected) {
        return Case{"Volume", captparam + "\"Volume\"=dword:" + value + "\n", 0x1010,
                    [=](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwVolume, expected) << value; }};
    };
    // Builds a case for the active camera from a registry text and a sensor type. Camera 2 is
    // expected only when it is asked for and the sensor type has a second camera; asking for
    // camera 3 gives camera 1.
    const auto camera = [&](const char* registry, DWORD sensor, int expected) {
        return Case{"ActiveCameraID", registry, sensor,
                    [=](CZuCameraApp& app) { EXPECT_EQ(app.Modes().ActiveCamera(), expected) << registry << sensor; }};
    };
    const Case cases[] = {
        {"defaults", "", 0x1010,
         [](CZuCameraApp& app) {
             // The times are in milliseconds: two minutes to suspend, half an hour for the GPS,
             // five seconds for the capture timer and three for the key delay.
             EXPECT_EQ(app.Settings().m_dwSuspendTime, 120000u);
             EXPECT_EQ(app.Settings().m_dwGpsInitTime, 1800000u);
             EXPECT_EQ(app.Settings().m_dwCaptureTimer, 5000u);
             EXPECT_EQ(app.Settings().m_dwCapKeyDelayTime, 3000u);
             EXPECT_EQ(app.Settings().m_dwDefBurstCount, 30u);
             EXPECT_EQ(app.Settings().m_dwContinueKeyInterval, 10u);
             EXPECT_EQ(app.Settings().m_dwContinueKeyInterval2, 10u);
             EXPECT_EQ(app.Settings().m_dwTextAnimationSpeed, 2u);
             EXPECT_EQ(app.Settings().m_dwSharpnessDegree, 16u);
             EXPECT_EQ(app.Settings().m_dwSelectNoForDefault, 1u);
             EXPECT_EQ(app.Settings().m_bShowPromptWord, 1u);
             EXPECT_EQ(app.Settings().m_dwVolume, 0x99999999u);
             EXPECT_EQ(app.Settings().m_dwOsdAlpha4PV, 0x646464u);
             // Both counters are on when their values are missing; the flags case below shows that
             // an explicit 0 turns the image counter off.
             EXPECT_EQ(app.Settings().m_dwFeatureFlags, FEAT_IMG_COUNTER | FEAT_VDO_COUNTER);
             EXPECT_EQ(app.Modes().m_dwStateFlags & (STATE_FLASH_AVAILABLE | STATE_SAVE_SAME_NAME), 0u);
             EXPECT_EQ(app.Settings().m_bFes, 0u);
             // The limits are size codes, the same kind of number as the record's videoSize, whose
             // first-launch value of 8 lies between them.
             EXPECT_EQ(app.Settings().m_dwMinVideoSize, 2u);
             EXPECT_EQ(app.Settings().m_dwMaxVideoSize, 32u);
             // The menu colour (192, 192, 192) brightened by 24.
             EXPECT_EQ(app.Settings().m_crHighlight, ce::RGB(216, 216, 216));
         }},
        // Seconds become milliseconds without wrapping at 32 bits.
        {"suspend and GPS times", general + "\"TimeToEnterSuspend\"=dword:4c4b40\n\"MaximalGPSInitialTime\"=dword:418937\n",
         0x1010,
         [](CZuCameraApp& app) {
             // 5000000 s is 5000000000 ms, above the largest 32-bit value of 4294967295, so the
             // time is held at that maximum. A wrapped product would be 705032704 ms, a suspend
             // after about eight days.
             EXPECT_EQ(app.Settings().m_dwSuspendTime, 0xFFFFFFFFu);  // 5000000 s
             EXPECT_EQ(app.Settings().m_dwGpsInitTime, 4294967000u);   // 4294967 s, just inside
         }},
        // The slide keyboard open turns the on-screen display when the option allows it.
        {"slide keyboard open",
         general + "\"ChangeOsdOrientation\"=dword:1\n[HKLM\\System\\GDI\\ROTATION]\n\"SlideKey\"=dword:1\n", 0x1010,
         [](CZuCameraApp& app) {
             // All three values change together. The two cases that follow lack either the option
             // or the open keyboard, and there the component rotation stays 1.
             EXPECT_EQ(app.Settings().m_nOsdComponentRotation, 0);
             EXPECT_EQ(app.Settings().m_nOsdCoordinateType, 1);
             EXPECT_EQ(app.Settings().m_nSensorSourceRotation, 1);
         }},
        {"slide keyboard open without the option",
         "[HKLM\\System\\GDI\\ROTATION]\n\"SlideKey\"=dword:1\n", 0x1010,
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_nOsdComponentRotation, 1); }},
        {"slide keyboard closed", general + "\"ChangeOsdOrientation\"=dword:1\n[HKLM\\System\\GDI\\ROTATION]\n"
                                            "\"SlideKey\"=dword:0\n", 0x1010,
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_nOsdComponentRotation, 1); }},
        {"GPS time past 32 bits", general + "\"MaximalGPSInitialTime\"=dword:418938\n", 0x1010,
         [](CZuCameraApp& app) { EXPECT_EQ(app.Settings().m_dwGpsInitTime, 0xFFFFFFFFu); }},
        {"suspend 30 s", general + "\"TimeToEnterSuspend\"=dword:1e\n\"CountdownTimer\"=dword:2\n", 0x1010,
         [](CZuCameraApp& app) {
             EXPECT_EQ(app.Settings().m_dwSuspendTime, 30000u);
             // The self-timer choice is held from bit 2 up, so the registry's 2 is stored as 8.
             EXPECT_EQ(app.Modes().m_dwSelfTimer, 2u << 2);
         }},
        volume("1", 0x33333333), volume("2", 0x66666666), volume("3", 0x99999999), volume("4", 0xCCCCCCCC),
        volume("5", 0xFFFFFFFF),
        // Bit 0x1000 of the sensor type: a second camera exists.
        camera("", 0x1010, 1),
        camera("[HKLM\\SOFTWARE\\Orlix\\Camera\\Common]\n\"ActiveCameraID\"=dword:2\n", 0x0010, 1),
        camera("[HKLM\\SOFTWARE\\Orlix\\Camera\\Common]\n\"ActiveCameraID\"=dword:2\n", 0x1010, 2),
        camera("[HKLM\\SOFTWARE\\Orlix\\Camera\\Common]\n\"ActiveCameraID\"=dword:3\n", 0x1010, 1),
        {"flags", common + "\"FlashLight\"=dword:3\n\"ImgAvailableCounter\"=dword:0\n\"EnableFrameRateInfo\"=dword:1\n" +
                      captparam + "\"SaveTheSameName\"=dword:1\n\"EnableDateFolder\"=dword:1\n\"FES\"=dword:1\n",
         0x1010,
         [](CZuCameraApp& app) {
             // The switches are spread over three words: the flash and the same-name saving are
             // state flags, the image counter is a feature flag, and the frame rate and date
             // folder are options.
             EXPECT_NE(app.Modes().m_dwStateFlags & STATE_FLASH_AVAILABLE, 0u);
             EXPECT_NE(app.Modes().m_dwStateFlags & STATE_SAVE_SAME_NAME, 0u);
             EXPECT_EQ(app.Settings().m_dwFeatureFlags & FEAT_IMG_COUNTER, 0u);
             EXPECT_NE(app.Modes().m_dwOptions & OPT_FRAME_RATE_INFO, 0u);
             EXPECT_NE(app.Modes().m_dwOptions & OPT_DATE_FOLDER, 0u);
             EXPECT_EQ(app.Settings().m_bFes, 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().registry().Clear();
        Registry(c.registry);
        RunInCamera([&](CZuCameraApp& app) {
            // Must come before the load, which uses the sensor type to accept or refuse the camera
            // chosen in the registry.
            app.Settings().m_dwSensorType = c.sensorType;
            app.Settings().LoadSettings();
            c.check(app);
        });
    }
}

// The chosen template is stored as a file name of the template folder, and stays chosen at the
// next start while that folder holds it; a name only found elsewhere is the built-in template.
TEST_F(SettingsTest, TheChosenTemplateStaysWhileItsFileIsThere) {
    struct Case {
        const char* name;
        const char16_t* file;  // made before the load; none: nothing made
        // Whether the stored file name survives the load; otherwise the built-in template's name
        // takes its place.
        bool kept;
    };
    // The last case has a file of the right name in the wrong place, which shows that the template
    // folder is searched and not just any path where the name might be found.
    const Case cases[] = {
        {"in the template folder", u"\\Themes\\Film.gif", true},
        {"gone", nullptr, false},
        {"only at the root", u"\\Film.gif", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The phone's files outlive a case.
        ce::DeleteFile(u"\\Themes\\Film.gif");
        // Both possible places are emptied, or the file made for the first case would make the
        // later ones pass or fail for the wrong reason.
        ce::DeleteFile(u"\\Film.gif");
        // The result is not checked, because from the second case on the folder already exists and
        // the call fails without harm.
        ce::CreateDirectory(u"\\Themes", nullptr);
        // The backslash is escaped twice, once for C++ and once for the registry text, so the
        // stored folder is \Themes with a single one.
        Registry("[HKEY_CURRENT_USER\\Software\\Orlix\\Camera\\6.06\\Strings]\n"
                 "\"Template Folder\"=\"\\\\Themes\"\n\"Frame File\"=\"Film.gif\"\n");
        // The file is created empty; its being there is enough for the name to be kept, as the
        // first case shows.
        if (c.file) {
            const ce::HANDLE made = ce::CreateFile(c.file, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(made, ce::INVALID_HANDLE_VALUE);
            ce::CloseHandle(made);
        }
        RunInCamera([&](CZuCameraApp& app) {
            app.Settings().LoadSettings();
            // The folder is kept in each case, even when the file in it is gone; only the file
            // name falls back.
            EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strTemplateFolder.CStr()), "\\Themes");
            // The built-in name is taken from the program's string table instead of being spelled
            // out, so the test follows a changed resource string.
            EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strFrameFile.CStr()),
                      c.kept ? "Film.gif" : ce::WideToUtf8(camera::CameraStringTable().at(camera::IDS_FRAME_FILE)));
        });
    }
}

// A first launch takes its storage from General\\Storage through the storage suggestion, and
// the name of that storage; a suggestion with no storage behind it is main memory.
TEST_F(SettingsTest, TheFirstStorageComesThroughTheStorageSuggestion) {
    device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    // The cards go in once for all cases, since clearing the registry does not take them out. Two
    // are needed so that the cases show which one is chosen: Storage Card, with index 2, and not
    // SD2.
    for (const char16_t* card : {u"SD2", u"Storage Card"}) ASSERT_TRUE(device().files().InsertCard(card));
    struct Case {
        const char* storage;  // the registry value, none when null
        // Position in the program's list of storages; 0 is main memory.
        int index;
        const char* name;
    };
    // The registry number is not the storage index: both 0 and 1 lead to Storage Card at index 2,
    // while a missing value and 2, 4 and 5 lead to main memory.
    const Case cases[] = {
        {nullptr, 0, "Main Memory"}, {"1", 2, "Storage Card"}, {"0", 2, "Storage Card"},
        {"2", 0, "Main Memory"},     {"4", 0, "Main Memory"},  {"5", 0, "Main Memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storage ? c.storage : "missing");
        device().registry().Clear();
        // The null check comes first because adding a null pointer to a std::string is undefined.
        if (c.storage) Registry(std::string("[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"Storage\"=dword:") + c.storage + "\n");
        RunInCamera([&](CZuCameraApp& app) {
            app.Settings().LoadSettings();
            EXPECT_EQ(app.Storage().StorageIndex(), c.index);
            EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strStorageName.CStr()), c.name);
        });
    }
}

// The limit may lie from 0x80000 to 0x500000, both included. A value outside is replaced by the
// default 0x80000 and not cut to the nearer end, so 0x500001 gives the smallest limit, not the
// largest.
TEST_F(SettingsTest, RecordingMemoryLimitStaysInItsRange) {
    struct Case {
        const char* value;  // empty: missing
        DWORD expected;
    };
    const Case cases[] = {
        {"", 0x80000},      {"7ffff", 0x80000},  {"80000", 0x80000},
        {"200000", 0x200000}, {"500000", 0x500000}, {"500001", 0x80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        device().registry().Clear();
        // An empty text stands for a missing value, so nothing is written and the default must
        // apply.
        if (*c.value) {
            Registry(std::string("[HKLM\\SOFTWARE\\Orlix\\Camera\\Common]\n\"ProMemLimit4Recording\"=dword:") + c.value +
                     "\n");
        }
        RunInCamera([&](CZuCameraApp& app) {
            // Calls the one loader for this limit directly; the rest of the settings is not
            // loaded.
            app.Settings().LoadRecMemLimit();
            EXPECT_EQ(app.Settings().m_dwRecMemLimit, c.expected);
        });
    }
}

// A stored profile index that names no loaded profile (one past the table, or a record of all
// 0xff) starts on the first profile: the camera key takes a photo, and the close saves an
// index that names a profile.
TEST_F(CameraPhoneTest, AStoredProfileIndexThatNamesNoProfileStartsOnTheFirst) {
    struct Case {
        const char* name;
        std::vector<BYTE> record;
    };
    // The first record is a normal one with only the profile index set to 50. The second has the
    // right type and size, so it is accepted as a stored record although each of its fields holds
    // the largest value it can.
    const Case cases[] = {
        {"index 50", Encode(With(FirstLaunch(), {{"wordA", FirstLaunch().at("wordA") | (50u << PREFA_PROFILE_SHIFT)}}))},
        {"all 0xff", std::vector<BYTE>(200, 0xFF)},
    };
    // Counts the .jpg files on the host's copy of the folder. It searches below the folder as
    // well, because a photo may be saved in a subfolder.
    const auto photos = [this] {
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device().files().HostPath(u"\\My Documents"))) {
            count += entry.path().extension() == ".jpg" ? 1 : 0;
        }
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already prepared a phone for the test, so it is taken down and booted
        // again for each case. The photo count must start at 0 and the stored record must be the
        // only one.
        TearDown();
        Boot();
        // The value has bit 0x1000 set, so this phone has a second camera, as in most of the cases
        // above.
        SetMachineDword(u"Drivers\\BuiltIn\\Camera", u"SensorType", 0x1010);
        // As the factory has it: the key captures once the camera mode has shown.
        SetMachineDword(u"SOFTWARE\\Orlix\\Camera\\General", u"DisableOsdShowMode", 1);
        phone::DeviceSettings settings;
        settings.sensorDelayMs = 0;
        phone::BootCameraDriver(device(), settings, phone::kCameraDriverName);
        ce::HKEY key = nullptr;
        // Written by hand because StoreRecord belongs to the other fixture. It has to be done
        // before Start, since the program reads the record while starting.
        ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", 0, nullptr, 0, 0,
                                     nullptr, &key, nullptr),
                  ce::ERROR_SUCCESS);
        ce::RegSetValueEx(key, u"Values", 0, ce::REG_BINARY, c.record.data(), static_cast<DWORD>(c.record.size()));
        ce::RegCloseKey(key);

        const Started camera = Start();
        const ce::HWND window = WaitWindow();
        ASSERT_NE(window, nullptr);
        // Gives the program time to reach the camera mode; a key pressed earlier would not
        // capture.
        ce::Sleep(5000);
        // Shows that starting alone takes no photo, so the one counted later comes from the key.
        ASSERT_EQ(photos(), 0);
        // The key is pressed and then released, as a user would do it; the wait that follows
        // leaves time for the photo to be taken and saved.
        EXPECT_TRUE(device().windows().InjectKey(ce::VK_RETURN, true));
        EXPECT_TRUE(device().windows().InjectKey(ce::VK_RETURN, false));
        ce::Sleep(4000);
        Settle(window);
        EXPECT_EQ(photos(), 1);

        // The record is written while the program closes, so the test must wait for the exit
        // before it reads the registry.
        ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitExit(camera.handle), 0);
        std::vector<BYTE> saved(200);
        // The size goes in as the room in the buffer and comes back as the length of the value, so
        // it must be set before the query.
        DWORD type = 0, size = static_cast<DWORD>(saved.size());
        ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", 0, 0, &key),
                  ce::ERROR_SUCCESS);
        EXPECT_EQ(ce::RegQueryValueEx(key, u"Values", nullptr, &type, saved.data(), &size), ce::ERROR_SUCCESS);
        ce::RegCloseKey(key);
        // The profile index is the 8-bit field of wordA at that shift. 0 is the first profile, so
        // neither 50 nor 255 was written back.
        EXPECT_EQ(CamBits(Decode(saved).at("wordA"), PREFA_PROFILE_SHIFT, 8), 0u);
    }
}

// The cap-key delay holds the window thread: a longer one than 10 s is cut to 10 s.
TEST_F(SettingsTest, TheCapKeyDelayStaysInItsRange) {
    struct Case {
        const char* value;  // empty: missing
        DWORD expected;
    };
    // In decimal the values are 0, 3000, 10000, 10001, 60000 and the largest DWORD. Unlike the
    // recording limit, a value too large is cut to the limit and not replaced by the default, and
    // 0 is a valid delay. The last case would slip under the limit if it were compared as a signed
    // number.
    const Case cases[] = {
        {"", 3000}, {"0", 0}, {"bb8", 3000}, {"2710", 10000}, {"2711", 10000}, {"ea60", 10000}, {"ffffffff", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        device().registry().Clear();
        if (*c.value) {
            Registry(std::string("[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"CapKeyDelayTime\"=dword:") + c.value + "\n");
        }
        RunInCamera([&](CZuCameraApp& app) {
            app.Settings().LoadSettings();
            EXPECT_EQ(app.Settings().m_dwCapKeyDelayTime, c.expected);
        });
    }
}

// The registry's values as "key|name" -> their dump line.
std::map<std::string, std::string> DumpValues(const std::string& dump) {
    // Splits the dump by lines and remembers the current key and the last value name, because a
    // value's line does not say which key it is in and a long value runs over several lines.
    std::map<std::string, std::string> out;
    std::istringstream in(dump);
    std::string line;
    std::string key;
    std::string last;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            // The brackets stay in the key, which is why the expected names in the save test
            // contain them.
            key = line;
        } else if (line.front() == ' ') {
            // Without joining these lines, a change in a later part of the 200-byte record would
            // go unnoticed, since only its first line would be compared.
            out[last] += line;  // a hex list goes on
        } else {
            // The name runs up to the first '=' and keeps its quotes. A line without '=' is kept
            // whole as its own name.
            last = key + "|" + line.substr(0, line.find('='));
            out[last] = line;
        }
    }
    return out;
}

// Saving writes the record, the five user strings and the changeable profile values, and
// nothing else; a program whose file is gone saves nothing.
TEST_F(SettingsTest, SaveWritesExactlyItsValues) {
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    RunInCamera([&](CZuCameraApp& app) {
        app.Settings().LoadSettings();
        // Taken after the load and not before it, because the load writes to the registry as well
        // and those values must not count as the save's.
        before = DumpValues(device().registry().Dump());
        app.Settings().SaveSettings();
        after = DumpValues(device().registry().Dump());
    });
    std::set<std::string> written;
    for (const auto& [name, line] : after) {
        // Counts a value as written when it is new or its text changed. One that is saved again
        // with the same content does not show, which is why the test starts from a registry
        // without these values.
        if (!before.count(name) || before.at(name) != line) written.insert(name);
    }
    // Ends inside the key's name, so that each entry can add its own subkey and closing bracket.
    const std::string user = "[HKEY_CURRENT_USER\\Software\\Orlix\\Camera\\6.06\\";
    const std::string p1 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\P1]|";
    const std::set<std::string> expected = {
        user + "Preferences]|\"Values\"",
        user + "Strings]|\"Image Prefix\"",
        user + "Strings]|\"Video Prefix\"",
        user + "Strings]|\"Template Folder\"",
        user + "Strings]|\"Frame File\"",
        user + "Strings]|\"StorageName\"",
        p1 + "\"CaptureType\"",
        p1 + "\"CaptureFormat\"",
        p1 + "\"EnableRecLimit\"",
        p1 + "\"RecLimitSize\"",
        p1 + "\"RecLimitedType\"",
        p1 + "\"MainCamCaptSize\"",
        p1 + "\"2ndCamCaptSize\"",
    };
    // Compares whole sets, so one value too many fails the test just like a missing one.
    EXPECT_EQ(written, expected);
    EXPECT_EQ(after.at(user + "Strings]|\"Image Prefix\""), "\"Image Prefix\"=\"IMAGE\"");
    EXPECT_EQ(after.at(user + "Strings]|\"StorageName\""), "\"StorageName\"=\"Main Memory\"");
    // The dump escapes backslashes and the C++ text escapes them again, so four stand for a single
    // one in the stored path.
    EXPECT_EQ(after.at(user + "Strings]|\"Template Folder\""), "\"Template Folder\"=\"\\\\My Documents\\\\Templates\"");
    EXPECT_EQ(after.at(p1 + "\"MainCamCaptSize\""), "\"MainCamCaptSize\"=dword:00000010");

    // Without the program's file nothing is written.
    ASSERT_TRUE(ce::DeleteFile(kCameraPath));
    // Removes what the first save wrote, so that anything the second one stored would show up as a
    // difference.
    device().registry().Clear();
    RunInCamera([&](CZuCameraApp& app) {
        app.Settings().LoadSettings();
        // Again taken after the load, which may write even though the save must not.
        const std::string loaded = device().registry().Dump();
        app.Settings().SaveSettings();
        EXPECT_EQ(device().registry().Dump(), loaded);
    });
}

// With no per-user root the user accessors read their defaults and write nothing.
TEST_F(SettingsTest, NoUserRootReadsDefaultsAndWritesNothing) {
    // A valid record with a recognisable counter is stored first. It must be neither read nor
    // overwritten, and 42 shows both.
    StoreRecord(Encode(With(FirstLaunch(), {{"nextImage", 42}})));
    RunInCamera([](CZuCameraApp& app) {
        // Emptying the path's first character makes the root an empty string, and this must happen
        // before the load, which would otherwise find the record.
        app.Settings().m_szRegRoot[0] = 0;
        app.Settings().LoadSettings();
        // A first launch although a good record is in the registry, because without a root it
        // cannot be reached.
        EXPECT_EQ(app.Modes().m_bFirstLaunch, 1u);
        CamString text;
        app.Settings().GetRegString(text, u"Strings", u"StorageName", u"fallback");
        EXPECT_EQ(ce::WideToUtf8(text.CStr()), "fallback");
        // The setters report the failure through their result, and the value must not end up under
        // some other key.
        EXPECT_FALSE(app.Settings().SetRegString(u"Strings", u"StorageName", u"x"));
        EXPECT_FALSE(app.Settings().SetRegBinary(u"Preferences", u"Values", "x", 1));
        app.Settings().SaveSettings();
    });
    // The save ran with the first-launch counter of 1 in memory, so a 42 here proves that the
    // record was left alone.
    EXPECT_EQ(Decode(StoredRecord()).at("nextImage"), 42u);
    // The string was never written, and Stored reports a type of 0xFFFF for it.
    EXPECT_EQ(Stored(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Strings", u"StorageName").first, 0xFFFFu);
}

// A load keeps of the state word only bits 1..4 and 24 beside the ones it sets again (13, 15,
// and 30, 31 from the registry), and clears the options' panorama shots and box bits.
TEST_F(SettingsTest, LoadKeepsOnlyItsStateBits) {
    // With all bits set, only 0x1E, which is bits 1 to 4, and the fast beep remain beside the two
    // flags the load sets itself. The second case keeps a single low bit, and the third sets only
    // bits that must go. No case expects bits 30 and 31, since the registry is empty.
    const struct {
        DWORD state;
        DWORD options;
        DWORD stateAfter;
        DWORD optionsAfter;
    } cases[] = {
        {0xFFFFFFFF, OPT_PANORAMA_SHOTS_MASK | OPT_MSGBOX_EX | 0x3,
         0x1E | STATE_PAINT_ALLOWED | STATE_STARTED | STATE_FAST_BEEP, 0},
        {STATE_FAST_BEEP | 0x2, 0x4, 0x2 | STATE_PAINT_ALLOWED | STATE_STARTED | STATE_FAST_BEEP, 0},
        {STATE_CAMERA_VIEW | STATE_CLOSE_REQUESTED | STATE_FIRST_FRAME | STATE_OSD_NO_MEMORY, 0x40,
         STATE_PAINT_ALLOWED | STATE_STARTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " " << c.options);
        device().registry().Clear();
        RunInCamera([&](CZuCameraApp& app) {
            // Set before the load, as if left from earlier, so the test shows what the load keeps
            // instead of what a new program starts with.
            app.Modes().m_dwStateFlags = c.state;
            app.Modes().m_dwOptions = c.options;
            app.Settings().LoadSettings();
            EXPECT_EQ(app.Modes().m_dwStateFlags.load(), c.stateAfter);
            // Only the active camera is left of the options on an empty registry.
            EXPECT_EQ(app.Modes().m_dwOptions & ~(3u << OPT_ACTIVE_CAMERA_SHIFT), c.optionsAfter);
        });
    }
}

// The EXIF model takes the device's OEM text when it is empty, or when it names "quelbin" (in
// any case) on a device whose OEM text does not say "que".
TEST_F(SettingsTest, ExifModelTakesTheOemTextWhenEmptyOrForeign) {
    // The last three cases keep the model: the OEM text starts with que in two of them, whatever
    // the case of its letters, and in the last one the model does not name quelbin.
    const struct {
        const char* model;  // null: missing
        const char16_t* oem;
        const char* expected;
    } cases[] = {
        {nullptr, u"Orlix Phone", "Orlix Phone"},
        {"", u"Orlix Phone", "Orlix Phone"},
        {"QuelBin T1", u"Orlix Phone", "Orlix Phone"},
        {"QuelBin T1", u"Quetzal Phone", "QuelBin T1"},
        {"quelbin", u"QUE 2", "quelbin"},
        {"Orlix T2", u"Orlix Phone", "Orlix T2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model ? c.model : "missing");
        device().registry().Clear();
        if (c.model) {
            Registry(std::string("[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam\\ExifInfo]\n\"Model\"=\"") + c.model + "\"\n");
        }
        device().windows().SetOemInfo(c.oem);
        // Only a load is needed, as the load itself writes the corrected model back to the
        // registry, where it is read below.
        RunInCamera([](CZuCameraApp& app) { app.Settings().LoadSettings(); });
        const auto [type, bytes] = Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Captparam\\ExifInfo", u"Model");
        ASSERT_EQ(type, static_cast<DWORD>(ce::REG_SZ));
        // The bytes are UTF-16, two to a character. The stored string may include its closing
        // null, which has to be removed before the comparison.
        std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        EXPECT_EQ(ce::WideToUtf8(text.c_str()), c.expected);
    }
}

// The faves client's switch reads the low 16 bits of its value (kept when missing), and the text
// runs right to left only for the interface language 0x401.
TEST_F(SettingsTest, ClientSwitchAndTextDirection) {
    // Only low 16 bits equal to 1 turn the client on: 0x10001 gives 1, but 0x101 and 2 give 0. For
    // the text direction the whole language id counts: 0x801 shares its primary language with
    // 0x401 and still runs left to right.
    const struct {
        const char* clientValue;  // null: missing
        ce::LANGID language;
        DWORD client;
        DWORD leftToRight;
    } cases[] = {
        {nullptr, 0x409, 7, 1},  {"1", 0x409, 1, 1},    {"10001", 0x409, 1, 1}, {"101", 0x409, 0, 1},
        {"2", 0x409, 0, 1},      {nullptr, 0x401, 7, 0}, {nullptr, 0x40d, 7, 1}, {nullptr, 0x801, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.clientValue ? c.clientValue : "missing") << " " << std::hex << c.language);
        device().registry().Clear();
        if (c.clientValue) {
            Registry(std::string("[HKLM\\SOFTWARE\\Orlix\\Pentra\\SMSC\\CmdGet\\StateRequest]\n\"ClientUIOnOff\"=dword:") +
                     c.clientValue + "\n");
        }
        device().shell().SetUILanguage(c.language);
        RunInCamera([&](CZuCameraApp& app) {
            // A value the switch never produces itself, so that a 7 after the load means the field
            // was left untouched.
            app.Settings().m_bFavesClientUI = 7;
            app.Settings().LoadSettings();
            EXPECT_EQ(app.Settings().m_bFavesClientUI, c.client);
            EXPECT_EQ(app.Settings().m_bTextLeftToRight, c.leftToRight);
        });
    }
}

// LoadSettings holds its device sections open; a section missing when first read is looked
// for again at each read. Here another writer makes General (with a value LoadSettings reads
// after its own orientation write) and Common (an inner key under it) while LoadSettings runs.
TEST_F(SettingsTest, ASectionMadeWhileLoadingIsRead) {
    device().registry().Clear();
    // This section exists from the start, in contrast to the ones made during the load, so its
    // value must be read in the usual way.
    Registry("[HKLM\\SOFTWARE\\Orlix\\Camera\\Image]\n\"SharpnessDegree\"=dword:5\n");
    bool made = false;
    // The hook stands in for the other writer. It waits for the moment LoadSettings stores the
    // orientation, which falls between the reads that must still see missing sections and those
    // that must see the new ones.
    device().registry().SetChangeHook([&](const ce::RegistryChange& change) {
        if (made || change.kind != ce::RegistryChange::Kind::ValueSet || change.value != u"CurCameraUIOrientation") return;
        // Set before the writes below, because they are registry changes too and may call the hook
        // again.
        made = true;
        // Both keys get both values to keep the loop simple. Each value is 0, which for
        // SelectNoForDefault differs from the default of 1, so a read that missed the new section
        // would show.
        for (const char16_t* path : {u"SOFTWARE\\Orlix\\Camera\\General", u"SOFTWARE\\Orlix\\Camera\\OSDMenu"}) {
            ce::HKEY key = nullptr;
            ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr),
                      ce::ERROR_SUCCESS);
            const DWORD value = 0;
            for (const char16_t* name : {u"SelectNoForDefault", u"AlphaBlindingLevel"}) {
                ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
            }
            ce::RegCloseKey(key);
        }
    });
    RunInCamera([&](CZuCameraApp& app) {
        app.Settings().LoadSettings();
        // Read before the write: the defaults of a missing section; after it: the values made.
        EXPECT_EQ(app.Settings().m_dwTextAnimationSpeed, 2u);
        EXPECT_EQ(app.Settings().m_dwSharpnessDegree, 5u);
        EXPECT_EQ(app.Settings().m_dwOsdAlphaLevel, 0u);
        // The default is 1, so a 0 can come only from the section made while the load was running.
        EXPECT_EQ(app.Settings().m_dwSelectNoForDefault, 0u);
    });
    // The hook refers to a local variable of this test, so it must be taken out before the test
    // returns.
    device().registry().SetChangeHook(nullptr);
    // Confirms that the orientation write happened and the hook did its work; without it the
    // sections would never have been made.
    EXPECT_TRUE(made);
}

}  // namespace
}  // namespace camera::test
