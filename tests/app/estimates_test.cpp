// Capture sizes, the JPEG and recording estimates with their registry overrides, remaining
// shots and seconds, the recording-limit lists, the recorder errors and the small helpers.
#include <string>
#include <vector>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/storage.h"
#include "tests/app/storage_fixture.h"

namespace camera::test {
namespace {

// Prepares a device's registry, free memory and cards, opens a camera app on it through InCamera,
// and compares the app's estimates with numbers worked out by hand. Most tests walk a table of
// cases. Registry text and quotas are put in place before InCamera, while preferences, profile
// fields and flags are changed inside its callback. Results such as the remaining shots, the limit
// list and the preview rectangle are stored members, so the matching Update, Load or Parse call
// has to run between a change and the check. The last three tests call plain functions and need no
// app.
class EstimatesTest : public StorageTest {
protected:
    // Main memory with exactly `bytes` free.
    void FreeBytes(ce::ULONGLONG bytes) { ASSERT_TRUE(device().files().SetQuota(u"\\", bytes)); }
    // Returns one registry-file section with its own key header, so the results of several calls
    // can be joined with + and handed to Registry together. The value is written in hexadecimal
    // without leading zeros, as dword text is: 1234 becomes dword:4d2.
    static std::string Dword(const std::string& key, const std::string& name, ce::DWORD value) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", value);
        return "[HKLM\\" + key + "]\n\"" + name + "\"=dword:" + hex + "\n";
    }
};

// The two overrides are chosen to show both outcomes. The Fine value shows up under 'U', and the
// Basic value of 0 shows up under 'A', so a stored zero counts as an override and does not fall
// back to the default.
TEST_F(EstimatesTest, JpegSizesByQualityAndSizeWithOverrides) {
    Registry(Dword("SOFTWARE\\Orlix\\CAMERA\\Image\\JpegQuality\\Fine", "MSize", 1234) +
             Dword("SOFTWARE\\Orlix\\CAMERA\\Image\\JpegQuality\\Basic", "5MSize", 0));
    struct Case {
        char quality;
        ce::DWORD code;
        ce::DWORD bytes;
    };
    // One "MSize" value serves codes 16 and 32, so both give 1234 for 'U', while 'K' at 32 keeps
    // its default of 23552. 'A' at 2048 gives the stored 0 instead of 368640. 'Q' stands for a
    // letter outside the four known ones: at 2048 it gets the 'U' default and at 16 the Fine
    // override, but at 64 it gets 0, unlike the 79872 of 'U'.
    const std::vector<Case> cases = {
        {'A', 4, 6758},      {'K', 8, 8000},      {'Z', 8, 12800},     {'U', 16, 1234},   {'U', 32, 1234},
        {'K', 32, 23552},    {'Z', 128, 348160},  {'A', 512, 204800},  {'K', 1024, 317440},
        {'Z', 2048, 542720}, {'A', 2048, 0},      {'U', 64, 79872},    {'A', 64, 46080},
        {'Q', 2048, 481280}, {'Q', 64, 0},        {'Q', 16, 1234},
    };
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            EXPECT_EQ(app.Estimates().EstimateJpegSize(static_cast<ce::BYTE>(c.quality), c.code), c.bytes)
                << c.quality << " " << c.code;
        }
    });
}

// Every default of the JPEG estimate, by size row and quality letter.
TEST_F(EstimatesTest, JpegSizeDefaultsOfEveryRow) {
    // Codes listed together share one row of defaults. The order of the four numbers has to match
    // the order of the letters in the loop below, because they are paired only by position.
    struct Row {
        std::vector<ce::DWORD> codes;
        ce::DWORD bytes[4];  // 'A', 'K', 'U', 'Z'
    };
    // The last row holds 64 together with 2, 256 and 0, so codes that have no row of their own are
    // estimated like 64. No override is written in this test; one would hide the default it
    // replaces.
    const std::vector<Row> rows = {
        {{4, 8}, {6758, 8000, 10752, 12800}},
        {{16, 32}, {17920, 23552, 33792, 40960}},
        {{128}, {143360, 184320, 256000, 348160}},
        {{512}, {204800, 256000, 327680, 419840}},
        {{1024}, {266240, 317440, 378880, 440320}},
        {{2048}, {368640, 419840, 481280, 542720}},
        {{64, 2, 256, 0}, {46080, 52224, 79872, 100352}},
    };
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        for (const Row& row : rows) {
            for (ce::DWORD code : row.codes) {
                // Restarts for every code, since a row with several codes checks the same four
                // numbers again for each of them.
                int column = 0;
                for (char quality : {'A', 'K', 'U', 'Z'}) {
                    EXPECT_EQ(app.Estimates().EstimateJpegSize(static_cast<ce::BYTE>(quality), code), row.bytes[column++])
                        << quality << " " << code;
                }
            }
        }
    });
}

// The recording parameters' ranges, at their ends: frame rate 1..30, bit rate 2048..1048576,
// the rate model 0..1; a value outside takes the size's default.
TEST_F(EstimatesTest, RecordingParameterRangesAtTheirEnds) {
    // The parameter number selects what GetRecParam returns: 0 is the frame rate, 1 the bit rate
    // and 2 the rate model. It has to agree with the value name in the same row, or the row would
    // only read a default.
    struct Case {
        const char* name;
        ce::DWORD value;
        int parameter;
        ce::DWORD expected;
    };
    // Each range is tried on its last good value and, where there is one, the value just past it.
    // For this format and size the defaults are 15 frames, 96000 bits and model 1, so 2047 gives
    // 96000 while 2048 is kept. A model of 0 is valid and must not be mistaken for a missing
    // value.
    const std::vector<Case> cases = {
        {"FrameRate", 1, 0, 1},           {"FrameRate", 30, 0, 30},          {"FrameRate", 31, 0, 15},
        {"FrameRate", 0, 0, 15},          {"BitRate", 2048, 1, 2048},        {"BitRate", 2047, 1, 96000},
        {"BitRate", 1048576, 1, 1048576}, {"BitRate", 1048577, 1, 96000},    {"RCModel", 1, 2, 1},
        {"RCModel", 2, 2, 1},             {"RCModel", 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
        // Removes the previous row's value. Without this a "FrameRate" or "BitRate" from an
        // earlier row would stay in the key, and a row could pass or fail on leftovers.
        device().registry().Clear();
        Registry(Dword("Software\\Orlix\\Camera\\Recparam\\Mp4Medium", c.name, c.value));
        InCamera(CAPTYPE_VIDEO, PROP_VIDEO, 8, [&](CZuCameraApp& app) {
            // Format 1 with code 8 is the pair that reads the Mp4Medium key written above; another
            // pair would look under another key and return its default.
            EXPECT_EQ(app.Estimates().GetRecParam(1, 8, c.parameter, false), c.expected);
        });
    }
}

// Shots are the free bytes less a reserve of 512000, divided by the JPEG estimate and rounded
// down. A panorama takes several stills, so its count is divided again.
TEST_F(EstimatesTest, RemainingShots) {
    struct Case {
        const char* what;
        ce::DWORD kind;
        ce::ULONGLONG free;
        char quality;
        ce::DWORD panoramaShots;
        ce::DWORD shots;
    };
    // With 600000 free, 88000 bytes remain after the reserve, and at 79872 a shot that is 1. Free
    // space at or below the reserve must give 0 and not wrap round as an unsigned difference
    // would. 'Q' has an estimate of 0 at code 64, which must give 0 shots and not a division by
    // zero. Room for 30 stills makes 10 panoramas at a setting of 3, and room for 40 makes 10 at a
    // setting of 5, which is four stills for each.
    const std::vector<Case> cases = {
        {"one shot left", CAPTYPE_PHOTO, 600000, 'U', 0, 1},
        {"the reserve alone", CAPTYPE_PHOTO, 512000, 'U', 0, 0},
        {"below the reserve", CAPTYPE_PHOTO, 100000, 'U', 0, 0},
        {"no estimate for the quality", CAPTYPE_PHOTO, 100000000, 'Q', 0, 0},
        {"many", CAPTYPE_BURST, 512000 + 79872 * 10 + 5, 'U', 0, 10},
        {"panorama of 3", CAPTYPE_PANORAMA, 512000 + 79872 * 30, 'U', 3, 10},
        {"panorama of 5", CAPTYPE_PANORAMA, 512000 + 79872 * 40, 'U', 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeBytes(c.free);
        InCamera(c.kind, PROP_STILL | PROP_CHECK_SPACE, 64, [&](CZuCameraApp& app) {
            app.Storage().m_strStoragePath = u"\\My Documents";
            // The result is not checked, so a folder left by an earlier row does no harm.
            ce::CreateDirectory(u"\\My Documents", nullptr);
            app.Settings().m_prefs.byJpegQuality = static_cast<ce::BYTE>(c.quality);
            app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5, c.panoramaShots);
            // This flag governs the text only through UpdateRemainInfo: with it set the text is
            // the bare number, and after it is cleared the next update must empty the text instead
            // of leaving the old count on show.
            app.Settings().m_dwFeatureFlags |= FEAT_IMG_COUNTER;
            app.Estimates().UpdateRemainInfo();
            EXPECT_EQ(app.Estimates().m_dwRemainShots, c.shots);
            EXPECT_EQ(Text(app.Estimates().m_strRemainInfo), std::to_string(c.shots));
            app.Settings().m_dwFeatureFlags &= ~FEAT_IMG_COUNTER;
            app.Estimates().UpdateRemainInfo();
            EXPECT_TRUE(app.Estimates().m_strRemainInfo.IsEmpty());
        });
    }
    // Read once after the loop, so a single such line from any of the rows is enough.
    EXPECT_NE(DebugText().find("m_nDuringUpdateOsd : 1"), std::string::npos);
}

// Seconds are the free bytes less the reserve, divided by the bytes a second of picture and sound.
// A recording limit can lower the result, and the text is always hours, minutes and seconds.
TEST_F(EstimatesTest, RemainingRecordingSecondsWithLimits) {
    // 15 frames of AVI at code 16: 268800 bytes a second before sound.
    Registry(Dword("Software\\Orlix\\Camera\\Recparam\\AVILarge", "FrameRate", 15));
    struct Case {
        const char* what;
        ce::BYTE format;
        ce::DWORD sizeCode;
        bool sound;
        ce::DWORD limitFlags;
        ce::DWORD limit;
        ce::ULONGLONG free;
        ce::DWORD seconds;
        const char* text;
    };
    // Twice the reserve that the remaining shots use. The rows add whole multiples of the byte
    // rate to it so that the expected seconds come out exact.
    const ce::ULONGLONG reserve = 1024000;
    // AVI sound at 8000 samples, 16 bits and one channel adds 16000 bytes a second. MP4 medium has
    // 96000 bits, which is 12000 bytes, plus 2048 with sound or 1024 without. A size limit counts
    // in units of 1024 bytes: 130 * 1024 / 13024 gives 10 seconds. Flag bit 0 turns a limit on and
    // bit 1 makes it a time, so 0x2 alone limits nothing. The last row would give millions of
    // seconds and is held at 359999, the largest value that fits 99:59:59.
    const std::vector<Case> cases = {
        {"AVI without sound", 0, 16, false, 0, 0, reserve + 268800 * 90, 90, "00:01:30"},
        {"AVI with sound", 0, 16, true, 0, 0, reserve + (268800 + 16000) * 10, 10, "00:00:10"},
        {"MP4 medium with sound", 1, 8, true, 0, 0, reserve + (12000 + 2048) * 3600, 3600, "01:00:00"},
        {"MP4 without sound", 1, 8, false, 0, 0, reserve + (12000 + 1024) * 20, 20, "00:00:20"},
        {"a size limit", 1, 8, false, 0x1, 130, 100000000, 10, "00:00:10"},
        {"a time limit", 1, 8, false, 0x3, 5, 100000000, 5, "00:00:05"},
        {"a limit that is off", 1, 8, false, 0x2, 5, reserve + 13024 * 20, 20, "00:00:20"},
        {"no rate", 0, 64, false, 0, 0, 100000000, 0, "00:00:00"},
        {"at the top", 1, 8, false, 0, 0, 100000000000ull, 359999, "99:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeBytes(c.free);
        InCamera(CAPTYPE_VIDEO, PROP_VIDEO | PROP_CHECK_SPACE, 8, [&](CZuCameraApp& app) {
            ce::CreateDirectory(u"\\My Documents", nullptr);
            app.Storage().m_strStoragePath = u"\\My Documents";
            app.Modes().m_dwStateFlags |= STATE_STARTED;
            app.Settings().m_dwFeatureFlags |= FEAT_VDO_COUNTER;
            app.Settings().m_prefs.byRecordFormat = c.format;
            app.Settings().m_prefs.wVideoSizeCode = static_cast<ce::WORD>(c.sizeCode);
            app.Settings().m_prefs.byAudioBits = 16;
            app.Settings().m_prefs.dwAudioSampleRate = 8000;
            app.Settings().m_prefs.dwWordA = CamSetBits(app.Settings().m_prefs.dwWordA, PREFA_CHANNELS_SHIFT, 2, 1);
            // The bit is only ever set here, so the rows without sound depend on it being clear
            // when the callback starts.
            if (c.sound) app.Settings().m_prefs.dwWordA |= PREFA_RECORD_AUDIO;
            app.Settings().m_profiles[0].dwLimitFlags = c.limitFlags;
            app.Settings().m_profiles[0].dwRecLimitSize = c.limit;
            app.Estimates().UpdateRemainInfo();
            EXPECT_EQ(app.Estimates().m_dwRemainRecordSec, c.seconds);
            EXPECT_EQ(Text(app.Estimates().m_strRemainInfo), c.text);
        });
    }
}

TEST_F(EstimatesTest, RecordingParametersAndWritePeriods) {
    // The values mix good ones with ones outside their range. The bit rate of 1000 and the frame
    // rate of 31 must be refused, while the separate "VSBitRate" of 40000 is returned only when
    // the share argument is true.
    Registry(Dword("Software\\Orlix\\Camera\\Recparam\\Mp4Small", "FrameRate", 25) +
             Dword("Software\\Orlix\\Camera\\Recparam\\Mp4Small", "BitRate", 1000) +
             Dword("Software\\Orlix\\Camera\\Recparam\\Mp4Small", "VSBitRate", 40000) +
             Dword("Software\\Orlix\\Camera\\Recparam\\3GPLarge", "RCModel", 1) +
             Dword("Software\\Orlix\\Camera\\Recparam\\AVIMedium", "FrameRate", 31) +
             Dword("Software\\Orlix\\Camera\\Recparam\\AVIMedium\\", "ATimetoWriteCard", 1000) +
             Dword("Software\\Orlix\\Camera\\Recparam\\AVIMedium", "VTimetoWriteCard", 7000) +
             Dword("Software\\Orlix\\Camera\\Recparam\\3GPSmall", "ATimetoWrite", 0) +
             Dword("Software\\Orlix\\Camera\\Recparam\\AVILarge", "ATimetoWriteCard", 1500) +
             Dword("Software\\Orlix\\Camera\\Recparam\\AVILarge", "VTimetoWriteCard", 1499));
    InCamera(CAPTYPE_VIDEO, PROP_VIDEO, 8, [&](CZuCameraApp& app) {
        struct Param {
            ce::DWORD format, code;
            int parameter;
            bool share;
            ce::DWORD value;
        };
        // Format 0 reads the AVI keys, 1 the Mp4 keys and 2 the 3GP keys. The first rows show 25
        // taken from the registry, 1000 replaced by the default 64000, and 40000 returned for
        // sharing. AVI has no bit rate or rate model, so both are 0. Format 3 has no key in this
        // test and still gets a default bit rate.
        const std::vector<Param> params = {
            {1, 2, 0, false, 25},      {1, 2, 1, false, 64000},  {1, 2, 1, true, 40000},
            {1, 2, 2, false, 0},       {2, 16, 2, false, 1},     {2, 32, 0, false, 10},
            {0, 8, 0, false, 15},      {0, 8, 1, false, 0},      {0, 8, 2, false, 0},
            {3, 64, 1, false, 96000},  {1, 16, 1, false, 128000}, {2, 8, 0, false, 15},
        };
        for (const Param& p : params) {
            EXPECT_EQ(app.Estimates().GetRecParam(p.format, p.code, p.parameter, p.share), p.value)
                << p.format << " " << p.code << " " << p.parameter;
        }
        // A compressed format's rate comes from its bit rate: the refused 1000 leaves 64000 bits,
        // which is 8000 bytes a second.
        EXPECT_EQ(app.Estimates().EstimateRecordByteRate(1, 2), 8000u);
        // AVI is counted by frames. The stored rate of 31 is out of range, so 15 frames of 4852
        // bytes are expected.
        EXPECT_EQ(app.Estimates().EstimateRecordByteRate(0, 8), 15u * 4852);
        // A format outside the known ones has a rate of 0, which callers have to take as no
        // estimate.
        EXPECT_EQ(app.Estimates().EstimateRecordByteRate(4, 8), 0u);

        struct Periods {
            ce::BYTE format;
            ce::WORD code;
            int storage;
            ce::DWORD audio, video;
        };
        // Storage 1 reads the values whose names end in "Card" and storage 0 the plain ones, each
        // with its own defaults. On the card 1500 is accepted and 1499 is replaced by 5000. In
        // main memory an audio period of 0 is accepted, as the 3GPSmall row shows, while its
        // missing video period becomes 100.
        const std::vector<Periods> periods = {
            {0, 8, 1, 5000, 7000},  // below the card's range, in it
            {0, 16, 1, 1500, 5000},  // the card's lowest, one below it
            {0, 2, 1, 2000, 2000},  {1, 16, 1, 3000, 3000}, {0, 8, 0, 200, 200},
            {1, 8, 0, 100, 100},    {2, 2, 0, 0, 100},      {1, 64, 0, 100, 100},
        };
        for (const Periods& p : periods) {
            app.Settings().m_prefs.byRecordFormat = p.format;
            app.Settings().m_prefs.wVideoSizeCode = p.code;
            // This test inserts no card; the index by itself decides which set of values is read.
            app.Storage().SetStorageIndex(p.storage);
            // Both start at 1, which no row expects, so an output that is left unwritten fails the
            // check.
            ce::DWORD audio = 1;
            ce::DWORD video = 1;
            app.Estimates().LoadRecordTimeParams(audio, video);
            EXPECT_EQ(audio, p.audio) << int{p.format} << " " << p.code << " " << p.storage;
            EXPECT_EQ(video, p.video) << int{p.format} << " " << p.code << " " << p.storage;
        }
    });
}

TEST_F(EstimatesTest, RecordingLimitLists) {
    InCamera(CAPTYPE_VIDEO, PROP_VIDEO, 8, [&](CZuCameraApp& app) {
        // Copies the list through RecLimitAt so that whole lists can be compared. It reads the
        // members afresh at each call and therefore shows the latest parse.
        const auto values = [&] {
            std::vector<ce::DWORD> out;
            for (int i = 0; i < app.Estimates().m_arrRecLimits.Count(); ++i) out.push_back(app.Estimates().RecLimitAt(i));
            return out;
        };
        CaptureProfile& profile = app.Settings().m_profiles[0];
        // Bit 0 alone means a limit by size, so 250 is looked up among the sizes. The separator is
        // the position of the first time, here 3, which is also the number of sizes before it.
        profile.dwLimitFlags = 0x1;
        profile.dwRecLimitSize = 250;
        app.Estimates().LoadRecordLimitLists(0);
        EXPECT_EQ(values(), (std::vector<ce::DWORD>{250, 1024, 2048, 10, 30, 60, 180}));
        EXPECT_EQ(app.Estimates().m_nRecLimitSeparator, 3);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 0);

        // With bit 1 also set the limit is a time, and 10 is found at position 3, the first entry
        // after the sizes.
        profile.dwLimitFlags = 0x3;
        profile.dwRecLimitSize = 10;
        app.Estimates().LoadRecordLimitLists(0);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 3);
        // A time of the size part's value is not taken for it.
        app.Estimates().ParseRecordLimitList(u"10|20|-1|30|10", 10, 0);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 3);

        // A stale index is brought into the new list's part of its kind.
        app.Estimates().m_nRecLimitIndex = 6;
        // 99 is in neither part, so the old index is kept as far as it fits. The list is 100, 15,
        // 45 and the times are at 1 and 2, so 6 comes down to 2.
        app.Estimates().ParseRecordLimitList(u"100|-1|15|45", 99, 0);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 2);
        profile.dwLimitFlags = 0x1;
        // Now the limit is a size. The index of 2 left by the previous parse would point at a
        // time, so it comes down to 1, the last size.
        app.Estimates().ParseRecordLimitList(u"100|200|-1|15|45", 99, 0);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 1);
        // An index below the part is raised to its first entry, here 0.
        app.Estimates().m_nRecLimitIndex = -4;
        app.Estimates().ParseRecordLimitList(u"100|200|-1|15", 99, 0);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 0);
        // Parsing ends at an empty field.
        app.Estimates().ParseRecordLimitList(u"5||7", 5, 0);
        EXPECT_EQ(values(), (std::vector<ce::DWORD>{5}));
        EXPECT_EQ(app.Estimates().m_nRecLimitSeparator, -1);
        // An empty list still has to leave the index at 0 and not at a negative value.
        app.Estimates().ParseRecordLimitList(u"", 5, 0);
        EXPECT_EQ(app.Estimates().m_arrRecLimits.Count(), 0);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 0);
    });
    // Lists in the registry replace the defaults; an empty one does not.
    Registry("[HKLM\\SOFTWARE\\Orlix\\Camera\\Video]\n\"RecordSizeList\"=\"300|600\"\n\"RecordTimeList\"=\"\"\n");
    InCamera(CAPTYPE_VIDEO, PROP_VIDEO, 8, [&](CZuCameraApp& app) {
        app.Settings().m_profiles[0].dwLimitFlags = 0x3;
        app.Settings().m_profiles[0].dwRecLimitSize = 60;
        app.Estimates().LoadRecordLimitLists(0);
        // Two sizes and four times make 6 entries, the times start at 2, and 60 is the third of
        // them, at 4.
        EXPECT_EQ(app.Estimates().m_arrRecLimits.Count(), 6);
        EXPECT_EQ(app.Estimates().m_nRecLimitSeparator, 2);
        EXPECT_EQ(app.Estimates().m_nRecLimitIndex, 4);
    });
}

TEST_F(EstimatesTest, CaptureSizesAndRectangles) {
    struct Case {
        ce::DWORD kind, property, code;
        ce::LONG cx, cy;
    };
    // Contact pictures are upright, so code 64 is 480 by 640 and not 640 by 480. The same code can
    // be good in one mode only: 2 is a video size but no still size, and 64 the reverse. Those
    // rows, and the one whose property names neither still nor video, must give 0 by 0.
    const std::vector<Case> cases = {
        {CAPTYPE_PHOTO, PROP_STILL, 4, 160, 120},      {CAPTYPE_PHOTO, PROP_STILL, 64, 640, 480},
        {CAPTYPE_BURST, PROP_STILL, 2048, 2592, 1944}, {CAPTYPE_PHOTO, PROP_STILL, 1024, 2048, 1536},
        {CAPTYPE_CONTACT, PROP_STILL, 16, 240, 320},   {CAPTYPE_CONTACT, PROP_STILL, 64, 480, 640},
        {CAPTYPE_CONTACT, PROP_STILL, 2048, 120, 160}, {CAPTYPE_VIDEO, PROP_VIDEO, 2, 128, 96},
        {CAPTYPE_VIDEO, PROP_VIDEO, 32, 352, 288},     {CAPTYPE_VIDEO, PROP_VIDEO, 64, 0, 0},
        {CAPTYPE_PHOTO, 0, 64, 0, 0},                  {CAPTYPE_PHOTO, PROP_STILL, 2, 0, 0},
    };
    for (const Case& c : cases) {
        InCamera(c.kind, c.property, c.code, [&](CZuCameraApp& app) {
            const CamSize size = app.Estimates().GetImageCaptureSize();
            EXPECT_EQ(size.cx, c.cx) << c.kind << " " << c.code;
            EXPECT_EQ(size.cy, c.cy) << c.kind << " " << c.code;
        });
    }
    EXPECT_NE(DebugText().find("[Dir-IR] : Get Image Capture Size Error"), std::string::npos);

    // The property alone does not widen the screen. The height stays 640 until the preference is
    // set as well, and then becomes 800.
    InCamera(CAPTYPE_PHOTO, PROP_STILL | PROP_WIDE_SCREEN, 64, [&](CZuCameraApp& app) {
        EXPECT_EQ(app.Estimates().GetScreenRect().bottom, 640);
        app.Estimates().UpdatePreviewRect();
        EXPECT_EQ(app.Estimates().m_rcPreview.top, 0);
        EXPECT_EQ(app.Estimates().m_rcPreview.bottom, 640);
        app.Settings().m_prefs.dwEnableWideScreenCapture = 1;
        EXPECT_EQ(app.Estimates().GetScreenRect().bottom, 800);
        EXPECT_EQ(app.MainWindow().m_rcScreen.bottom, 800);
        // The preview rectangle is a stored copy, so it follows the new screen height only after
        // this call.
        app.Estimates().UpdatePreviewRect();
        EXPECT_EQ(app.Estimates().m_rcPreview.bottom, 800);
        app.Settings().m_profiles[0].dwKind = CAPTYPE_CONTACT;
        app.Estimates().UpdatePreviewRect();
        // A contact preview is 352 high and centred in the 800 of the wide screen, which puts its
        // top at 224.
        EXPECT_EQ(app.Estimates().m_rcPreview.top, (800 - 352) / 2);
        const auto& placed = app.Estimates().m_placement;
        EXPECT_EQ(std::vector<int>({placed.left, placed.top, placed.visibleWidth, placed.height, placed.crop,
                                    placed.secondCrop}),
                  std::vector<int>({0, (800 - 352) / 2, 480, 352, 0, 0}));
        app.Settings().m_profiles[0].dwKind = CAPTYPE_VIDEO;
        // Replaces the whole property and so drops the wide-screen bit, which brings the screen
        // height back to 640 although the preference is still on.
        app.Settings().m_profiles[0].dwProperty = PROP_VIDEO;
        app.Settings().m_prefs.wVideoSizeCode = 32;
        app.Estimates().UpdatePreviewRect();
        // A 352 by 288 video is shown 576 high, twice its lines, across the full 480. Centred in
        // 640 it leaves (640 - 576) / 2 = 32 above and below.
        EXPECT_EQ(app.Estimates().m_rcPreview.top, 32);
        EXPECT_EQ(app.Estimates().m_rcPreview.bottom, 32 + 576);
        EXPECT_EQ(app.Estimates().m_rcPreview.left, 0);
        EXPECT_EQ(app.Estimates().m_rcPreview.right, 480);
    });
}

TEST_F(EstimatesTest, StorageSuggestions) {
    for (const char16_t* card : {u"Storage Card", u"SIM Card", u"moviNAND", u"Storage Card2"}) {
        ASSERT_TRUE(device().files().InsertCard(card));
    }
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        // The list in the root's name order: main memory, moviNAND, SIM Card, Storage Card,
        // Storage Card2; no hard disk, so 3 takes moviNAND.
        const std::vector<std::pair<ce::DWORD, int>> cases = {{0, 3}, {1, 3}, {2, 2}, {3, 1}, {4, 4}, {5, 0}};
        // Here 0 and 1 both lead to Storage Card, 2 to SIM Card and 4 to Storage Card2. A
        // suggestion past the known ones, such as 5, gives main memory.
        for (const auto& [suggestion, index] : cases) EXPECT_EQ(app.Storage().GetSuggestedStorage(suggestion), index) << suggestion;

        // No change in the list: main memory after the tries, on the phone's clock.
        app.Storage().m_storageList.Enumerate();
        // Starts on a card, so that the move to main memory can be seen in the index.
        app.Storage().SetStorageIndex(3);
        const ce::DWORD start = ce::GetTickCount();
        EXPECT_EQ(app.Storage().ApplyStorageSuggestion(), 1);
        EXPECT_EQ(app.Storage().StorageIndex(), 0);
        // The equality is exact, so it also fails if anything else in the call lets the phone's
        // clock advance.
        EXPECT_EQ(ce::GetTickCount() - start, 2000u);
    });
    // Written before the second app is opened. Unlike the first run, this one does not enumerate
    // the list beforehand, so the cards count as new.
    Registry("[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"StorageSuggestion\"=dword:2\n");
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        // A card came: the suggestion picks the SIM card.
        EXPECT_EQ(app.Storage().ApplyStorageSuggestion(), 1);
        EXPECT_EQ(app.Storage().StorageIndex(), 2);
    });
}

TEST(RecorderErrorsTest, EachErrorHasItsMessage) {
    // The message numbers do not follow the order of the errors: -114 gives 30006 but -113 gives
    // 30018, so the mapping has to be kept as a list. The last three rows are 0, an unlisted
    // negative and a positive value, which share the general message 46000.
    const std::vector<std::pair<int, ce::UINT>> cases = {
        {-151, 30012}, {-142, 30011}, {-141, 30010}, {-122, 30009}, {-121, 30008}, {-115, 30007},
        {-114, 30006}, {-113, 30018}, {-112, 30017}, {-111, 30015}, {-103, 30016}, {-102, 46014},
        {-31, 46040},  {-27, 30014},  {-26, 30013},  {-24, 46018},  {-21, 46011},  {-11, 46025},
        {-1, 46002},   {0, 46000},    {-2, 46000},   {5, 46000},
    };
    for (const auto& [error, message] : cases) EXPECT_EQ(CamEstimates::RecorderErrorToMessageId(error), message) << error;
}

TEST(SharedHelpersTest, TickDifferencesPageAlignmentAndBuildNumbers) {
    // The difference is taken modulo 2^32, so it survives the tick counter wrapping: from
    // 0xFFFFFFF0 to 0x10 is 0x20. If the times are passed in the wrong order the result is a huge
    // number, not a negative one.
    const std::vector<std::tuple<ce::DWORD, ce::DWORD, ce::DWORD>> ticks = {
        {3, 5, 2}, {5, 5, 0}, {5, 3, 0xFFFFFFFE}, {0xFFFFFFF0, 0x10, 0x20}, {0, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (const auto& [earlier, later, diff] : ticks) EXPECT_EQ(TickDiff(earlier, later), diff) << earlier << " " << later;

    // Sizes round up to a multiple of 4096. An exact multiple, 0 included, stays as it is.
    const std::vector<std::pair<ce::DWORD, ce::DWORD>> pages = {{0, 0}, {1, 4096}, {4096, 4096}, {4097, 8192}};
    for (const auto& [bytes, aligned] : pages) EXPECT_EQ(CamGFunc::PageAlign(bytes), aligned) << bytes;

    // Months since January 2000 times 31, plus the day, times 10, plus a digit for the time: (8 *
    // 12 + 9) * 31 + 13 is 3268, and 20 hours adds 7. The digit fits three-hour steps counted from
    // 1, so it runs from 1 to 8.
    EXPECT_EQ(BuildNumberOf("Oct 13 2008", "20:33:44"), 32687);
    // A day below 10 is padded with a space, the way the compiler's __DATE__ writes it, and must
    // be read as 3.
    EXPECT_EQ(BuildNumberOf("Oct  3 2008", "20:33:44"), 32587);
    // The month name is matched without regard to case, and midnight gives the lowest time digit,
    // 1.
    EXPECT_EQ(BuildNumberOf("jan 31 2010", "00:00:00"), ((10 * 12 + 0) * 31 + 31) * 10 + 1);
    // A month name that is not known counts as index 12, one past December, instead of failing.
    EXPECT_EQ(BuildNumberOf("Xyz  1 2000", "23:59:59"), (12 * 31 + 1) * 10 + 7 + 1);
}

TEST(SharedHelpersTest, Durations) {
    struct Case {
        ce::DWORD ms;
        int hundredths;
        bool hours;
        const char* text;
    };
    // Parts of a second are cut off and never rounded, so 83995 ms ends in .99 and 83999 ms stays
    // at 01:23. The hours appear on their own once there are some, and then the hundredths are
    // dropped; with the hours asked for, the hundredths stay. Only the value 1 asks for
    // hundredths, so 2 shows none.
    const std::vector<Case> cases = {
        {3723000, 0, false, "01:02:03"}, {83450, 1, false, "01:23.45"}, {83995, 1, false, "01:23.99"},
        {83999, 0, false, "01:23"},      {83450, 0, true, "00:01:23"},  {83450, 1, true, "00:01:23.45"},
        {3723450, 1, false, "01:02:03"}, {0, 0, false, "00:00"},        {59999, 2, false, "00:59"},
        {359999000, 0, true, "99:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ce::WideToUtf8(CamGFunc::FormatDuration(c.ms, c.hundredths, c.hours).CStr()), c.text) << c.ms;
    }
}

}  // namespace
}  // namespace camera::test
