/*
 * Tests loading the capture profiles from registry keys P1 to P10 into the settings' table and
 * saving them back. Each case writes keys as registry text, runs the load inside a camera process
 * and checks the table there; what a save wrote is read from the device's registry after that
 * process has ended. Cases that run in a loop share one device, so they clear the registry before
 * writing their own keys. The checks cover which keys count, how sizes, formats, folder names and
 * the message limit are corrected, and how a profile is found by kind or menu position.
 */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "platform/format.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

using ce::DWORD;

// A profile key Pn with its DWORD values.
std::string ProfileKey(int n, const std::map<std::string, DWORD>& values) {
    std::string text = "[HKLM\\SOFTWARE\\Orlix\\Camera\\P" + std::to_string(n) + "]\n";
    for (const auto& [name, value] : values) {
        // A DWORD takes at most eight hex digits, so 16 characters leave room for the terminator.
        // The value is written without leading zeros, 0x201 as dword:201.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", value);
        text += "\"" + name + "\"=dword:" + hex + "\n";
    }
    return text;
}

std::string Name(const CaptureProfile& p) { return ce::WideToUtf8(p.szName); }

// The base fixture supplies the device, the registry writer and the camera process. The app
// reference exists only while the callback runs, so anything checked after Load must come from the
// registry.
class CaptureProfilesTest : public CameraAppTest {
protected:
    // LoadCaptureProfiles in a camera process; the check sees the loaded table.
    void Load(const std::function<void(CZuCameraApp&)>& check) {
        RunInCamera([&](CZuCameraApp& app) {
            app.Settings().LoadCaptureProfiles(app.Settings().m_profiles);
            check(app);
        });
    }
    static DWORD Dword(const char16_t* key, const char16_t* name) {
        auto [type, data] = Stored(ce::HKEY_LOCAL_MACHINE, key, name);
        // A missing value, another type or a wrong length all give 0xDEADBEEF, a number the tests
        // never store, so a check can also prove that a value was not written.
        if (type != ce::REG_DWORD || data.size() != 4) return 0xDEADBEEF;
        // Registry data is little-endian: 01 02 00 00 reads as 0x201. The last byte is cast before
        // its shift by 24 so that a high bit does not land in the sign bit of an int.
        return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    }
};

TEST_F(CaptureProfilesTest, OnlyTheEnabledKeysLoadAndSaveGoesBackToThem) {
    // Only P3 may load: P1 has Enable 0 and P4 has no Enable at all, which counts the same as
    // being off.
    Registry(ProfileKey(1, {{"Enable", 0}, {"CaptureType", 1}, {"Property", 2}}) +
             ProfileKey(3, {{"Enable", 1}, {"CaptureType", 0x17}, {"Property", 0x201}, {"CaptureFormat", 2},
                            {"MainCamCaptSize", 0x400}, {"MainCamSupportCaptSize", 0xFFF},
                            {"2ndCamSupportCaptSize", 0x3}, {"EnableRecLimit", 3}, {"RecLimitedType", 3},
                            {"RecLimitSize", 60}}) +
             ProfileKey(4, {{"CaptureType", 1}}));
    RunInCamera([](CZuCameraApp& app) {
        app.Settings().LoadCaptureProfiles(app.Settings().m_profiles);
        ASSERT_EQ(app.Settings().m_nProfileCount, 1);
        const CaptureProfile& p = app.Settings().m_profiles[0];
        // The key index counts from zero, so P3 gives 2 although the profile sits in table slot 0.
        // Saving relies on this index, not on the slot, to find its key again.
        EXPECT_EQ(p.nKeyIndex, 2);
        // CaptureType 0x17 keeps only 0x17 & 0xF = 7, and the save below writes back that 7 and
        // not the original 0x17.
        EXPECT_EQ(p.dwKind, 7u);  // the low four bits
        EXPECT_EQ(Name(p), "Burst");
        EXPECT_EQ(p.dwSizeCode[1], 0x400u);
        EXPECT_EQ(p.dwSizeCode[2], 0x40u);  // 0 is no still size
        EXPECT_EQ(p.dwSupportedSizes[1], 0xFFFu);
        EXPECT_EQ(p.dwSupportedSizes[2], 0x3u);
        EXPECT_EQ(p.dwLimitFlags, 3u);
        EXPECT_EQ(p.dwRecLimitSize, 60u);
        // Bits in the mask stand for menu positions, not kinds: kind 7 sits at position 6.
        EXPECT_EQ(app.Settings().m_dwKindMenuMask, 1u << 6);
        EXPECT_EQ(app.Settings().m_dwKindMenuMask2, 0u);
        app.Settings().m_profiles[0].dwSizeCode[1] = 0x10;
        app.Settings().SaveCaptureProfiles(app.Settings().m_profiles);
    });
    const char16_t* p3 = u"SOFTWARE\\Orlix\\Camera\\P3";
    EXPECT_EQ(Dword(p3, u"MainCamCaptSize"), 0x10u);
    EXPECT_EQ(Dword(p3, u"2ndCamCaptSize"), 0x40u);
    EXPECT_EQ(Dword(p3, u"CaptureType"), 7u);
    // Both limit values were 3 in the key and come back as 1, so a save does not simply repeat
    // what was read.
    EXPECT_EQ(Dword(p3, u"EnableRecLimit"), 1u);
    EXPECT_EQ(Dword(p3, u"RecLimitedType"), 1u);
    EXPECT_EQ(Dword(p3, u"RecLimitSize"), 60u);
    // What the user cannot change is never written back.
    EXPECT_EQ(Dword(p3, u"Property"), 0x201u);
    EXPECT_EQ(Dword(p3, u"MainCamSupportCaptSize"), 0xFFFu);
    // P1 started without this value. Had the save used the table slot as the key number, slot 0
    // would have written it here.
    EXPECT_EQ(Dword(u"SOFTWARE\\Orlix\\Camera\\P1", u"MainCamCaptSize"), 0xDEADBEEFu);
}

TEST_F(CaptureProfilesTest, WithoutAnEnabledProfileOnePhotoProfileIsMade) {
    Registry(ProfileKey(2, {{"Enable", 0}, {"CaptureType", 1}}));
    RunInCamera([](CZuCameraApp& app) {
        app.Settings().LoadCaptureProfiles(app.Settings().m_profiles);
        ASSERT_EQ(app.Settings().m_nProfileCount, 1);
        const CaptureProfile& p = app.Settings().m_profiles[0];
        // Index 0 means P1, so saving the made profile creates values under a key that did not
        // exist before.
        EXPECT_EQ(p.nKeyIndex, 0);
        EXPECT_EQ(Name(p), "1");
        EXPECT_EQ(p.Kind(), CAPTYPE_PHOTO);
        EXPECT_EQ(p.dwEncodeFormat, 2u);
        EXPECT_EQ(p.dwCaptureFormat, 2u);
        EXPECT_EQ(p.dwSizeCode[1], 0x10u);
        EXPECT_EQ(p.dwLimitFlags, 0u);
        EXPECT_EQ(p.dwRecLimitSize, 0u);
        app.Settings().SaveCaptureProfiles(app.Settings().m_profiles);
    });
    const char16_t* p1 = u"SOFTWARE\\Orlix\\Camera\\P1";
    EXPECT_EQ(Dword(p1, u"MainCamCaptSize"), 0x10u);
    EXPECT_EQ(Dword(p1, u"CaptureFormat"), 2u);
    // The save adds no Enable value to P1. As a key without Enable does not load, the made profile
    // does not turn into an enabled one by being saved.
    EXPECT_EQ(Stored(ce::HKEY_LOCAL_MACHINE, p1, u"Enable").first, 0xFFFFu);
}

// Size codes and file formats as loaded, and the capture format as saved.
TEST_F(CaptureProfilesTest, SizesAndFormatsAreChecked) {
    // The first four numbers are the table after loading: main and second camera size, allowed
    // formats, chosen format. The last is the chosen format after a save, both in the table and in
    // the key.
    struct Case {
        const char* name;
        std::map<std::string, DWORD> values;
        DWORD main, second, encode, capture, saved;
    };
    // A size the kind does not accept falls back to 0x40 for stills and 8 for videos. A video's
    // chosen format must be among its allowed bits: with 0x28 allowed (0x20 and 0x08), a choice of
    // 0x10 becomes 0x20; with only 0x08 allowed, 0x30 becomes 0x08.
    const Case cases[] = {
        {"still 0x100", {{"Property", 1}, {"MainCamCaptSize", 0x100}, {"2ndCamCaptSize", 0x800}},
         0x40, 0x800, 2, 2, 2},
        {"still bitmap and JPEG", {{"Property", 1}, {"CaptureFormat", 3}, {"EncodeFormat", 0x3F}}, 0x40, 0x40, 2, 1, 1},
        {"still bitmap only", {{"Property", 1}, {"CaptureFormat", 1}}, 0x40, 0x40, 2, 2, 2},
        {"video sizes", {{"Property", 2}, {"MainCamCaptSize", 0x20}, {"2ndCamCaptSize", 1}}, 0x20, 8, 0x38, 0x10, 0x10},
        {"video 3G2 not allowed", {{"Property", 2}, {"EncodeFormat", 0x1008}, {"CaptureFormat", 0x1000}}, 8, 8, 8, 8, 8},
        {"video 3GP kept", {{"Property", 2}, {"EncodeFormat", 0x38}, {"CaptureFormat", 0x20}}, 8, 8, 0x38, 0x20, 0x20},
        {"video MP4 not allowed", {{"Property", 2}, {"EncodeFormat", 0x28}, {"CaptureFormat", 0x10}}, 8, 8, 0x28, 0x20,
         0x20},
        {"video AVI only", {{"Property", 2}, {"EncodeFormat", 0x8}, {"CaptureFormat", 0x30}}, 8, 8, 8, 8, 8},
        // Without either bit the size entries stay as they were and the formats are a video's.
        {"neither still nor video", {{"MainCamCaptSize", 0x40}}, 0, 0, 0x38, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case saved its sizes and formats into the same P1. Left there, they would
        // fill in for values this case omits on purpose.
        device().registry().Clear();
        auto values = c.values;
        values["Enable"] = 1;
        Registry(ProfileKey(1, values));
        Load([&](CZuCameraApp& app) {
            ASSERT_EQ(app.Settings().m_nProfileCount, 1);
            const CaptureProfile& p = app.Settings().m_profiles[0];
            EXPECT_EQ(p.dwSizeCode[1], c.main);
            EXPECT_EQ(p.dwSizeCode[2], c.second);
            EXPECT_EQ(p.dwEncodeFormat, c.encode);
            EXPECT_EQ(p.dwCaptureFormat, c.capture);
            // A format set later (a command line's 3G2 stays for video, a bitmap for still).
            app.Settings().SaveCaptureProfiles(app.Settings().m_profiles);
            EXPECT_EQ(app.Settings().m_profiles[0].dwCaptureFormat, c.saved);
        });
        EXPECT_EQ(Dword(u"SOFTWARE\\Orlix\\Camera\\P1", u"CaptureFormat"), c.saved);
    }
    // Saving normalises what the settings code left in the table.
    device().registry().Clear();
    Registry(ProfileKey(1, {{"Enable", 1}, {"Property", 2}}) + ProfileKey(2, {{"Enable", 1}, {"Property", 1}}));
    Load([](CZuCameraApp& app) {
        // Loading turned 0x1000 down in the case above, but the same format set in the table after
        // loading survives a save. On the still profile, 7 is not kept and becomes 2.
        app.Settings().m_profiles[0].dwCaptureFormat = 0x1000;
        app.Settings().m_profiles[1].dwCaptureFormat = 7;
        app.Settings().SaveCaptureProfiles(app.Settings().m_profiles);
        EXPECT_EQ(app.Settings().m_profiles[0].dwCaptureFormat, 0x1000u);
        EXPECT_EQ(app.Settings().m_profiles[1].dwCaptureFormat, 2u);
    });
}

TEST_F(CaptureProfilesTest, SaveFoldersComeFromTheKindsLanguageValue) {
    char suffix[8];
    // A language identifier has 16 bits, so this is always an underscore and four digits: five
    // characters and the terminator, within the eight.
    std::snprintf(suffix, sizeof suffix, "_%04x", static_cast<unsigned>(ce::GetUserDefaultUILanguage()));
    const std::string s = suffix;
    // Kind 0 reads SaveFolder under Image, kind 1 reads SaveFolder under Video, and kind 8 reads
    // GpsSaveFolder under Image. The name of 19 characters fits; the one of 25 leaves the folder
    // empty instead of being cut short.
    Registry(ProfileKey(1, {{"Enable", 1}, {"Property", 1}, {"CaptureType", 0}}) +
             ProfileKey(2, {{"Enable", 1}, {"Property", 2}, {"CaptureType", 1}}) +
             ProfileKey(3, {{"Enable", 1}, {"Property", 1}, {"CaptureType", 8}}) +
             "[HKLM\\SOFTWARE\\Orlix\\Camera\\Image]\n"
             "\"SaveFolder" + s + "\"=\"Nineteen characters\"\n"
             "\"GpsSaveFolder" + s + "\"=\"Twenty-five characters...\"\n"
             "[HKLM\\SOFTWARE\\Orlix\\Camera\\Video]\n"
             "\"SaveFolder" + s + "\"=\"Videos\"\n"
             "\"SaveFolder_ffff\"=\"Other language\"\n");
    Load([](CZuCameraApp& app) {
        ASSERT_EQ(app.Settings().m_nProfileCount, 3);
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_profiles[0].szSaveFolder), "Nineteen characters");
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_profiles[1].szSaveFolder), "Videos");
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_profiles[2].szSaveFolder), "");  // too long for its room
    });
    device().registry().Clear();
    // One character more than the longest name that fits: 19 loaded above, 20 gives an empty
    // folder. Together the two cases pin the limit exactly.
    Registry(ProfileKey(1, {{"Enable", 1}, {"Property", 1}}) +
             "[HKLM\\SOFTWARE\\Orlix\\Camera\\Image]\n\"SaveFolder" + s + "\"=\"Twenty characters...\"\n");
    Load([](CZuCameraApp& app) { EXPECT_EQ(ce::WideToUtf8(app.Settings().m_profiles[0].szSaveFolder), ""); });
}

// A per-language value's name is built without the formatter, as "%s_%04x" formats it: every
// digit and letter in each of the four places.
TEST(LanguageValueNameTest, IsTheTextTheFormatterMakes) {
    for (const ce::WORD language : {0x0000, 0x0409, 0x0c0a, 0x7f01, 0xabcd, 0xef98, 0xffff, 0x1234, 0x5678}) {
        for (const char16_t* stem : {u"SOFTWARE\\Orlix\\Camera\\Image\\SaveFolder", u"", u"x"}) {
            // The name must match the formatter's to the letter, or the registry lookup misses:
            // stem "x" with 0x0409 gives "x_0409", zero padded and in lower case. An empty stem
            // still gets its underscore.
            const CamString name = LanguageValueName(stem, language);
            EXPECT_EQ(std::u16string(name.CStr()), ce::Format(u"%s_%04x", stem, static_cast<unsigned>(language)))
                << language;
        }
    }
}

// All ten keys load in their order, P10 too, and kinds that share a save-folder value each get
// it; an eleventh key is not one of the profiles.
TEST_F(CaptureProfilesTest, TheTenKeysLoadInOrderAndShareTheirFolders) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%04x", static_cast<unsigned>(ce::GetUserDefaultUILanguage()));
    const std::string s = suffix;
    std::string text;
    for (int n = 1; n <= 11; ++n) {
        // Odd keys are stills and even ones videos, with kind n - 1 and limit 100 + n. P11 is
        // enabled and well formed too, so only its number can keep it out.
        text += ProfileKey(n, {{"Enable", 1}, {"Property", n % 2 ? 1u : 2u}, {"CaptureType", static_cast<DWORD>(n - 1)},
                               {"RecLimitSize", static_cast<DWORD>(100 + n)}});
    }
    Registry(text + "[HKLM\\SOFTWARE\\Orlix\\Camera\\Image]\n\"SaveFolder" + s + "\"=\"Stills\"\n\"GpsSaveFolder" + s +
             "\"=\"Places\"\n[HKLM\\SOFTWARE\\Orlix\\Camera\\Video]\n\"SaveFolder" + s + "\"=\"Videos\"\n");
    Load([](CZuCameraApp& app) {
        ASSERT_EQ(app.Settings().m_nProfileCount, 10);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const CaptureProfile& p = app.Settings().m_profiles[i];
            EXPECT_EQ(p.nKeyIndex, i);
            EXPECT_EQ(p.dwKind, static_cast<DWORD>(i));
            EXPECT_EQ(p.dwRecLimitSize, static_cast<DWORD>(101 + i));
            // Slot 8 comes from P9, a still like the other even slots, but its kind 8 has a folder
            // value of its own.
            const char* folder = i == 8 ? "Places" : i % 2 == 0 ? "Stills" : "Videos";
            EXPECT_EQ(ce::WideToUtf8(p.szSaveFolder), folder);
        }
    });
}

// The library's export is a plain function pointer and cannot capture the case, so the limit
// passes through this global. It must be set before Load, which asks for it.
DWORD g_mmsLimitBytes = 0;
DWORD MmsLimit() { return g_mmsLimitBytes; }

TEST_F(CaptureProfilesTest, MmsLimitComesFromTheUtilityLibrary) {
    struct Case {
        const char* name;
        bool library;
        bool function;
        DWORD bytes;
        DWORD keyLimit;
        DWORD expected;
    };
    // The library answers in bytes and the profile holds whole kilobytes, rounded down: 308223 /
    // 1024 gives 300. 1000 bytes round to 0, which counts as no limit, and the default of 95
    // applies. Without the library the key's own limit is used if it is not zero.
    const Case cases[] = {
        {"from the library", true, true, 300 * 1024 + 1023, 0, 300},
        {"library result below 1 KB", true, true, 1000, 0, 95},
        {"no library", false, false, 0, 0, 95},
        {"no library, the key's limit", false, false, 0, 200, 200},
        {"no export", true, false, 0, 0, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().registry().Clear();
        g_mmsLimitBytes = c.bytes;
        if (c.library) {
            ce::ModuleImage utility;
            utility.name = u"OrlixCameraUtility.dll";
            if (c.function) {
                utility.exports["mmsGetMOVideoSizeLimit"] =
                    reinterpret_cast<ce::FARPROC>(reinterpret_cast<void*>(&MmsLimit));
            }
            device().modules().Register(utility);
        } else {
            ce::ModuleImage other;
            other.name = u"OrlixCameraUtility.dll";
            // An entry point that returns FALSE on process attach makes the load fail, so the
            // settings end up with no library handle.
            other.entry = [](ce::HMODULE, DWORD reason) { return reason == ce::DLL_PROCESS_ATTACH ? ce::FALSE : ce::TRUE; };
            device().modules().Register(other);
        }
        Registry(ProfileKey(1, {{"Enable", 1}, {"CaptureType", 4}, {"Property", 0x20002}, {"EnableRecLimit", 1},
                                {"RecLimitedType", 1}, {"RecLimitSize", c.keyLimit}}) +
                 ProfileKey(2, {{"Enable", 1}, {"CaptureType", 1}, {"Property", 0x802}, {"RecLimitSize", 0}}));
        Load([&](CZuCameraApp& app) {
            const CaptureProfile& mms = app.Settings().m_profiles[0];
            EXPECT_EQ(mms.dwRecLimitSize, c.expected);
            EXPECT_EQ(mms.dwLimitFlags, 1u);  // a size limit
            EXPECT_EQ(app.Settings().m_dwMmsLimitKB, c.expected);
            EXPECT_EQ(app.Settings().m_profiles[1].dwRecLimitSize, 0u);  // only the MMS profile gets a limit
            // The handle is kept even when the library lacks the export; only the limit falls back
            // to the default then.
            EXPECT_EQ(app.Settings().m_hUtilityDll != nullptr, c.library);
            EXPECT_EQ(Name(mms), "MMS Video");
            EXPECT_EQ(app.Settings().m_dwKindMenuMask, (1u << 2) | (1u << 1));
            EXPECT_EQ(app.Settings().m_dwKindMenuMask2, 1u << 1);
        });
    }
}

TEST_F(CaptureProfilesTest, LookUpByKindAndMenuPosition) {
    // Loaded kinds in this order: video, photo, panorama, sport.
    Registry(ProfileKey(1, {{"Enable", 1}, {"CaptureType", 1}, {"Property", 2}}) +
             ProfileKey(2, {{"Enable", 1}, {"CaptureType", 0}, {"Property", 1}}) +
             ProfileKey(5, {{"Enable", 1}, {"CaptureType", 5}, {"Property", 1}}) +
             ProfileKey(9, {{"Enable", 1}, {"CaptureType", 6}, {"Property", 1}}));
    Load([](CZuCameraApp& app) {
        ASSERT_EQ(app.Settings().m_nProfileCount, 4);
        EXPECT_EQ(app.Settings().FindProfileByCaptureType(CAPTYPE_VIDEO), 0);
        EXPECT_EQ(app.Settings().FindProfileByCaptureType(CAPTYPE_SPORT), 3);
        // A kind with no loaded profile gives 87, not an index into the table.
        EXPECT_EQ(app.Settings().FindProfileByCaptureType(CAPTYPE_BURST), 87);
        // Positions 6 and 2 belong to kinds that are not loaded and give 4, the profile count, one
        // past the last loaded slot, so a caller must compare before indexing. Position 42 is
        // outside the menu and gives the photo's slot 1, as position 0 does.
        const struct {
            int position;
            int index;
        } positions[] = {{0, 1}, {1, 0}, {5, 2}, {7, 3}, {6, 4}, {2, 4}, {42, 1}};
        for (const auto& p : positions) EXPECT_EQ(app.Settings().ProfileIndexFromMenuPos(p.position), p.index) << p.position;
        EXPECT_EQ(app.Settings().m_dwKindMenuMask, (1u << 0) | (1u << 1) | (1u << 5) | (1u << 7));
        app.Settings().m_nProfileCount = 0;
        EXPECT_EQ(app.Settings().ProfileIndexFromMenuPos(1), 0);
    });
    // The kind tables: menu position, display name and back.
    for (DWORD kind = 0; kind < 16; ++kind) {
        const int position = CamSettings::MenuPosOfKind(kind);
        // Kinds 0 to 9 survive the trip to a menu position and back. Kinds 10 to 15 have no
        // position of their own and come back as kind 0.
        EXPECT_EQ(CamSettings::KindAtMenuPos(position), kind < 10 ? kind : 0u) << kind;
    }
    EXPECT_EQ(CamSettings::NameIdOfKind(9), 13279u);
    EXPECT_EQ(CamSettings::NameIdOfKind(12), 13269u);
}

}  // namespace
}  // namespace camera::test
