// Capture file names and save folders on a device tree with a storage card.
#include <algorithm>
#include <string>
#include <vector>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/estimates.h"
#include "app/settings.h"
#include "app/storage.h"
#include "foundation/cam_registry.h"
#include "platform/window.h"
#include "tests/app/storage_fixture.h"

namespace camera::test {
namespace {

// Checks where a capture is saved and what it is called, and how the storage list and card
// messages steer that choice. A test puts cards and registry text in place, opens an app, picks a
// storage by its index and calls SetupSavePath, which builds the stored save folder.
// GetCaptureFileName then joins that folder with the next free number from a counter in the
// preferences and advances the counter. Because the folder is a stored string, SetupSavePath has
// to run again after the index, the profile or the date changes.
constexpr char16_t kCard[] = u"Storage Card";

class FileNamingTest : public StorageTest {};

// One capture and the full path it must get. A dateMode of 0 asks for a numbered name, 1 for the
// date and 2 for the date with the time, but the kind of capture and the folder can overrule it.
struct NamingCase {
    const char* what;
    ce::DWORD kind;
    ce::DWORD property;
    bool onCard;
    bool enableDcim;
    int dateMode;
    ce::DWORD fileType;
    bool mp4As3gp;
    std::u16string expected;
};

TEST_F(FileNamingTest, NamesAndFoldersByKindStorageAndFilenameType) {
    // In DCIM the name keeps its four-digit number even with dateMode 1. PROP_NO_COUNTER forces
    // the numbered form in spite of dateMode 2, and a video share is dated in spite of dateMode 0.
    // The suffix change touches MP4 only, so a 3G2 file keeps .3g2 with the same flag on. The
    // dates in the paths come from the test device's clock, 31 December 2007 at 15:30.
    const std::vector<NamingCase> cases = {
        {"numbered photo in main memory", CAPTYPE_PHOTO, PROP_STILL, false, false, 0, FILETYPE_JPEG, false,
         u"\\My Documents\\IMAGE_001.jpg"},
        {"DCIM on the card", CAPTYPE_PHOTO, PROP_STILL, true, true, 1, FILETYPE_JPEG, false,
         u"\\Storage Card\\DCIM\\100MEDIA\\IMAG0001.jpg"},
        {"DCIM video", CAPTYPE_VIDEO, PROP_VIDEO, true, true, 0, FILETYPE_MP4, false,
         u"\\Storage Card\\DCIM\\100MEDIA\\VIDEO0001.mp4"},
        {"the card without DCIM", CAPTYPE_PHOTO, PROP_STILL, true, false, 0, FILETYPE_JPEG, false,
         u"\\Storage Card\\My Documents\\IMAGE_001.jpg"},
        {"GPS photos never in DCIM", CAPTYPE_GPS_PHOTO, PROP_STILL, true, true, 0, FILETYPE_JPEG, false,
         u"\\Storage Card\\My Documents\\GPS_001.jpg"},
        {"dated", CAPTYPE_PHOTO, PROP_STILL, false, false, 1, FILETYPE_JPEG, false,
         u"\\My Documents\\20071231_001.jpg"},
        {"dated with the time", CAPTYPE_PHOTO, PROP_STILL, false, false, 2, FILETYPE_JPEG, false,
         u"\\My Documents\\200712311530_001.jpg"},
        {"no counter: numbered whatever the type", CAPTYPE_PHOTO, PROP_STILL | PROP_NO_COUNTER, false, false, 2,
         FILETYPE_JPEG, false, u"\\My Documents\\IMAGE_001.jpg"},
        {"video share is dated", CAPTYPE_VIDEO_SHARE, PROP_VIDEO, false, false, 0, FILETYPE_3GP, false,
         u"\\My Documents\\Video Share\\VS_20071231_001.3gp"},
        {"MP4 as 3GP", CAPTYPE_VIDEO, PROP_VIDEO, false, false, 0, FILETYPE_MP4, true,
         u"\\My Documents\\VIDEO_001.3gp"},
        {"3G2 keeps its own", CAPTYPE_VIDEO, PROP_VIDEO, false, false, 0, FILETYPE_3G2, true,
         u"\\My Documents\\VIDEO_001.3g2"},
        {"AVI", CAPTYPE_VIDEO, PROP_VIDEO, false, false, 0, FILETYPE_AVI, false, u"\\My Documents\\VIDEO_001.avi"},
    };
    ASSERT_TRUE(device().files().InsertCard(kCard));
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.what);
        InCamera(c.kind, c.property, 64, [&](CZuCameraApp& app) {
            app.Settings().m_bEnableDCIM = c.enableDcim;
            app.Settings().m_bChangeMp4Suffix = c.mp4As3gp;
            // Photos, GPS photos and videos count separately. All three start at 1 so that every
            // row can expect number 1, whichever counter its kind uses.
            app.Settings().m_prefs.dwNextImageNumber = app.Settings().m_prefs.dwNextGpsNumber = app.Settings().m_prefs.dwNextVideoNumber = 1;
            app.Storage().SetStorageIndex(c.onCard ? 1 : 0);
            // Comes after the DCIM flag and the storage index, since both decide the folder that
            // the name is joined to.
            app.Storage().SetupSavePath(0);
            CamString path;
            EXPECT_EQ(app.Storage().GetCaptureFileName(path, c.dateMode, c.fileType), 0u);
            EXPECT_EQ(Text(path), ce::WideToUtf8(c.expected));
            // The stored next name is the file name alone, so the expected path is cut after its
            // last backslash.
            EXPECT_EQ(Text(app.Storage().m_strNextCaptureName), ce::WideToUtf8(c.expected.substr(c.expected.rfind(u'\\') + 1)));
            // The next name is the next number.
            EXPECT_TRUE(c.property & PROP_STILL ? app.Settings().m_prefs.dwNextImageNumber == 2 || c.kind == CAPTYPE_GPS_PHOTO
                                                : app.Settings().m_prefs.dwNextVideoNumber == 2);
        });
    }
}

TEST_F(FileNamingTest, TakenNumbersAreSkippedAndTheSearchWrapsOnce) {
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        app.Storage().SetupSavePath(0);
        // Numbers from 500 up already have three digits, so no padding is needed here. With the
        // whole upper part taken, a search from 500 has to go back to 1.
        for (int n = 500; n <= 999; ++n) Touch(ce::Utf8ToWide("\\My Documents\\IMAGE_" + std::to_string(n) + ".jpg"));
        app.Settings().m_prefs.dwNextImageNumber = 500;
        CamString path;
        ASSERT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 0u);
        EXPECT_EQ(Text(path), "\\My Documents\\IMAGE_001.jpg");
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 2u);

        // All of 1 to 999 taken: from 500 the walk wraps, finds nothing, and the counter is at 1.
        for (int n = 1; n < 500; ++n) {
            // Below 100 the names need leading zeros; without %03d the files would not match the
            // names being searched and would block nothing.
            char name[32];
            std::snprintf(name, sizeof name, "\\My Documents\\IMAGE_%03d.jpg", n);
            Touch(ce::Utf8ToWide(name));
        }
        app.Settings().m_prefs.dwNextImageNumber = 500;
        // 30005 is the result when no number is free. The stored next name must be emptied too, so
        // that an earlier name cannot be used again.
        EXPECT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 30005u);
        EXPECT_TRUE(app.Storage().m_strNextCaptureName.IsEmpty());
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 2u);  // 1, then advanced

        // From 1 there is no wrap to try.
        ce::DWORD counter = 1;
        EXPECT_TRUE(CamGFunc::GetNextFileName(u"\\My Documents", u"IMAGE", 0, FILETYPE_JPEG, counter, 3, false, false)
                        .IsEmpty());
        EXPECT_EQ(counter, 1u);
        // A free number below the start is found only by the wrap; one above it first.
        ce::DeleteFile(u"\\My Documents\\IMAGE_007.jpg");
        // Only 7 is free, so the search runs from 8 to 999, wraps, and comes back with the counter
        // at 7.
        counter = 8;
        EXPECT_EQ(Text(CamGFunc::GetNextFileName(u"\\My Documents", u"IMAGE", 0, FILETYPE_JPEG, counter, 3, false,
                                                 false)),
                  "IMAGE_007.jpg");
        EXPECT_EQ(counter, 7u);
        // Now 7 and 900 are both free. The search includes its starting number, so from 7 it takes
        // 007, while from 8 it meets 900 before it would have to wrap.
        counter = 7;
        ce::DeleteFile(u"\\My Documents\\IMAGE_900.jpg");
        EXPECT_EQ(Text(CamGFunc::GetNextFileName(u"\\My Documents", u"IMAGE", 0, FILETYPE_JPEG, counter, 3, false,
                                                 false)),
                  "IMAGE_007.jpg");
        counter = 8;
        EXPECT_EQ(Text(CamGFunc::GetNextFileName(u"\\My Documents", u"IMAGE", 0, FILETYPE_JPEG, counter, 3, false,
                                                 false)),
                  "IMAGE_900.jpg");
        // An empty prefix gives the number alone.
        counter = 1;
        EXPECT_EQ(Text(CamGFunc::GetNextFileName(u"\\My Documents", u"", 0, FILETYPE_BMP, counter, 3, false, false)),
                  "001.bmp");
    });
}

TEST_F(FileNamingTest, AFolderThatCannotBeMadeIs30032AndTheCardRootIsNeverCreated) {
    // The storage manager's profile names the card's folder, as on the phone.
    Registry("[HKLM\\System\\StorageManager\\Profiles\\SDMemory]\n\"Folder\"=\"Storage Card\"\n");
    ASSERT_TRUE(device().files().InsertCard(kCard));
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        app.Storage().SetStorageIndex(1);
        // The path is built while the card is in. It still names the card after the card is
        // ejected below, which is the state this test needs.
        app.Storage().SetupSavePath(0);
        ASSERT_EQ(Text(app.Storage().m_strStoragePath), "\\Storage Card\\My Documents");
        ASSERT_TRUE(device().files().EjectCard(kCard));
        CamString path(u"untouched");
        // On failure the caller's string must stay as it was, which is why it starts with a text
        // that could not come from the naming code.
        EXPECT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 30032u);
        EXPECT_EQ(Text(path), "untouched");
        // The counter still advanced.
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 2u);
        // If the card's root were created as an ordinary folder, captures would land in main
        // memory under a name that looks like the card. The same refusal has to hold for
        // CreateFolderPath when it is called directly.
        EXPECT_FALSE(Exists(u"\\Storage Card"));
        EXPECT_FALSE(CamGFunc::CreateFolderPath(u"\\Storage Card\\DCIM\\100MEDIA"));
        EXPECT_FALSE(Exists(u"\\Storage Card"));

        ASSERT_TRUE(device().files().InsertCard(kCard));
        // The same call succeeds once the card is back, and it makes both missing levels, DCIM and
        // 100MEDIA.
        EXPECT_TRUE(CamGFunc::CreateFolderPath(u"\\Storage Card\\DCIM\\100MEDIA"));
        EXPECT_TRUE(Exists(u"\\Storage Card\\DCIM\\100MEDIA"));
        // An empty path is a failure and not a folder that already exists.
        EXPECT_FALSE(CamGFunc::CreateFolderPath(u""));
        // The match ignores case and covers paths below the card's folder, not just the folder
        // itself.
        EXPECT_TRUE(CamGFunc::IsStorageCardPath(u"\\storage card\\x"));
        EXPECT_FALSE(CamGFunc::IsStorageCardPath(u"\\My Documents\\x"));
    });
}

TEST_F(FileNamingTest, DateFoldersAdvanceAtEveryHundredAt999AndOnANewDay) {
    ASSERT_TRUE(device().files().InsertCard(kCard));
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        // Date folders have to be switched on before SetupSavePath, which adds the dated level to
        // the path.
        app.Modes().m_dwOptions |= OPT_DATE_FOLDER;
        app.Storage().SetStorageIndex(1);
        // Set to the device's current day, so that the first SetupSavePath does not take it for a
        // new day.
        app.Settings().m_prefs.dwDateFolderDate = 20071231;
        app.Storage().SetupSavePath(0);
        const std::string first = "\\Storage Card\\My Documents\\2007-12-31 00001";
        const std::string second = "\\Storage Card\\My Documents\\2007-12-31 00002";
        ASSERT_EQ(Text(app.Storage().m_strStoragePath), first);

        // The file numbered 100 still goes into the first folder. Only afterwards does the index
        // move to 2, and the new folder is made and becomes the save path at once, so 101 is the
        // first file in it.
        app.Settings().m_prefs.dwNextImageNumber = 100;
        CamString path;
        ASSERT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 0u);
        EXPECT_EQ(Text(path), first + "\\IMAGE_100.jpg");
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 101u);
        EXPECT_EQ(app.Settings().m_prefs.dwStillDateFolder, 2u);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), second);
        EXPECT_TRUE(Exists(ce::Utf8ToWide(second)));

        // An ordinary number leaves the folder.
        ASSERT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 0u);
        EXPECT_EQ(Text(path), second + "\\IMAGE_101.jpg");
        EXPECT_EQ(app.Settings().m_prefs.dwStillDateFolder, 2u);

        // 999 is no multiple of a hundred but is the last number. The counter goes back to 1 and
        // the folder moves on, so that the numbers starting over do not meet files of the same
        // name.
        app.Settings().m_prefs.dwNextImageNumber = 999;
        ASSERT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 0u);
        EXPECT_EQ(Text(path), second + "\\IMAGE_999.jpg");
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 1u);
        EXPECT_EQ(app.Settings().m_prefs.dwStillDateFolder, 3u);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), "\\Storage Card\\My Documents\\2007-12-31 00003");
        // The video family keeps its own index.
        EXPECT_EQ(app.Settings().m_prefs.dwVideoDateFolder, 1u);

        // A new day: both indexes start again at 1 and the folder of index 1 is reused.
        Touch(u"\\Storage Card\\My Documents\\2008-01-01 00001\\IMAGE_050.jpg");
        SetToday(2008, 1, 1);
        // A video index other than 1 makes its reset visible, although only stills are saved in
        // this test.
        app.Settings().m_prefs.dwVideoDateFolder = 7;
        // The new day is noticed here, by comparing the stored folder date with today's. Moving
        // the clock alone changes neither the path nor the indexes.
        app.Storage().SetupSavePath(0);
        EXPECT_EQ(app.Settings().m_prefs.dwDateFolderDate, 20080101u);
        EXPECT_EQ(app.Settings().m_prefs.dwStillDateFolder, 1u);
        EXPECT_EQ(app.Settings().m_prefs.dwVideoDateFolder, 1u);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), "\\Storage Card\\My Documents\\2008-01-01 00001");
    });
}

TEST_F(FileNamingTest, TheProfileFolderAndSaveTheSameName) {
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        std::u16string folder = u"Holiday";
        // Copies the seven characters without a terminator, so the rest of the field has to be
        // zero already.
        std::copy(folder.begin(), folder.end(), app.Settings().m_profiles[0].szSaveFolder);
        app.Storage().SetupSavePath(0);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), "\\My Documents\\Holiday");
        // A folder that is no valid name falls back to the storage's folder.
        std::u16string bad = u"a:b";
        // Only three characters are overwritten, so the field now reads "a:biday". The colon still
        // makes it an invalid folder name, which is what the fallback needs.
        std::copy(bad.begin(), bad.end(), app.Settings().m_profiles[0].szSaveFolder);
        app.Storage().SetupSavePath(0);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), "\\My Documents");

        // In this state the name is fixed and carries no number, so repeated captures get the same
        // path.
        app.Modes().m_dwStateFlags |= STATE_SAVE_SAME_NAME;
        CamString path;
        ASSERT_EQ(app.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 0u);
        EXPECT_EQ(Text(path), "\\My Documents\\DovodEviveru.jpg");
    });
}

TEST_F(FileNamingTest, TheWriteProbeKeepsAUsersFileAndAFailedProbeIsLoggedAndTheFoldersStillMade) {
    ASSERT_TRUE(device().files().InsertCard(kCard));
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        // Stands in for a user's file that happens to have the probe's own name. CREATE_NEW makes
        // the setup fail if a file of that name was there before.
        const ce::HANDLE file = ce::CreateFile(u"\\Storage Card\\System_Test.ini", ce::GENERIC_WRITE, 0, nullptr,
                                               ce::CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        ce::DWORD written = 0;
        ASSERT_TRUE(ce::WriteFile(file, "mine", 4, &written, nullptr));
        ce::CloseHandle(file);

        app.Storage().SetStorageIndex(1);
        // 0 means that the storage can be written. The name is taken, so the probe has to use
        // another one, and the check for System_Test1.ini further down makes sure that none is
        // left behind.
        EXPECT_EQ(app.Storage().ProbeStorageWritable(u"\\Storage Card"), 0u);
        // A missing file would report attributes with every bit set, the directory bit included,
        // so this check also proves that the file is still there.
        EXPECT_EQ(ce::GetFileAttributes(u"\\Storage Card\\System_Test.ini") & ce::FILE_ATTRIBUTE_DIRECTORY, 0u);
        const ce::HANDLE kept = ce::CreateFile(u"\\Storage Card\\System_Test.ini", ce::GENERIC_READ, 0, nullptr,
                                               ce::OPEN_EXISTING, 0, nullptr);
        // Four bytes is the length of "mine"; a probe that wrote to the user's file or emptied it
        // would most likely change that.
        EXPECT_EQ(ce::GetFileSize(kept, nullptr), 4u);
        ce::CloseHandle(kept);
        EXPECT_FALSE(Exists(u"\\Storage Card\\System_Test1.ini"));
        // Main memory is probed at its root.
        EXPECT_EQ(app.Storage().ProbeStorageWritable(CamString()), 0u);
        EXPECT_FALSE(Exists(u"\\System_Test.ini"));

        // A probe whose file cannot be closed is no success and says so; the probe is deleted
        // and the profile, date and video-share folders are made as on any storage.
        ce::StorageFaults faults;
        // The file can be created and written but closing it fails, so the error appears only at
        // the last step. A probe that ignored the result of the close would report success.
        faults.failClose = true;
        ASSERT_TRUE(device().files().SetFaults(kCard, faults));
        std::u16string folder = u"Holiday";
        std::copy(folder.begin(), folder.end(), app.Settings().m_profiles[0].szSaveFolder);
        app.Modes().m_dwOptions |= OPT_DATE_FOLDER;
        EXPECT_EQ(app.Storage().ProbeStorageWritable(u"\\Storage Card"), ce::ERROR_WRITE_FAULT);
        // The failed probe is only logged. The path is built level by level: the storage's folder,
        // then the profile's folder, then the dated one.
        app.Storage().SetupSavePath(0);
        const std::string dated = "\\Storage Card\\My Documents\\Holiday\\2007-12-31 00001";
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), dated);
        EXPECT_TRUE(Exists(ce::Utf8ToWide(dated)));
        EXPECT_FALSE(Exists(u"\\Storage Card\\System_Test1.ini"));
        EXPECT_NE(DebugText().find("Storage write test failed"), std::string::npos);
        // A video share adds its own folder below the dated one. The path is computed afresh from
        // the profile, so the earlier levels are not doubled.
        app.Settings().m_profiles[0].dwKind = CAPTYPE_VIDEO_SHARE;
        app.Settings().m_profiles[0].dwProperty = PROP_VIDEO;
        app.Storage().SetupSavePath(0);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), dated + "\\Video Share");
        EXPECT_TRUE(Exists(ce::Utf8ToWide(dated + "\\Video Share")));
    });
}

TEST_F(FileNamingTest, FreeNamesForABurstAndTheNextNameForTheExifWriter) {
    InCamera(CAPTYPE_BURST, PROP_STILL, 64, [&](CZuCameraApp& app) {
        app.Storage().SetupSavePath(0);
        // Asks for a burst of 5. The count is packed into a word with other settings, so
        // CamSetBits changes just that field.
        app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, 5);
        for (int n = 1; n <= 999; ++n) {
            // Leaves three free names on both sides of the starting number, so that counting them
            // needs the wrap.
            if (n == 3 || n == 998 || n == 999) continue;
            char name[40];
            std::snprintf(name, sizeof name, "\\My Documents\\IMAGE_%03d.jpg", n);
            Touch(ce::Utf8ToWide(name));
        }
        app.Settings().m_prefs.dwNextImageNumber = 500;
        // From 500 the search meets 998 and 999, then wraps and meets 3. That is 3 names for a
        // burst of 5, so the shortage is flagged, yet the call still succeeds because there is at
        // least one.
        EXPECT_TRUE(app.Storage().MakeNextFileName());
        EXPECT_EQ(app.Storage().m_nBurstNamesFree, 3);
        EXPECT_EQ(app.Storage().m_bBurstNamesShort, 1u);
        // Looking ahead must not use up numbers; the counter stays at 500 for the real capture.
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 500u);
        // The same three names are just enough for a burst of 3, so the shortage flag has to be
        // cleared again.
        app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, 3);
        EXPECT_TRUE(app.Storage().MakeNextFileName());
        EXPECT_EQ(app.Storage().m_nBurstNamesFree, 3);
        EXPECT_EQ(app.Storage().m_bBurstNamesShort, 0u);

        app.Settings().m_prefs.dwNextImageNumber = 1;
        // From 1 the first free name is number 3. It is stored without folder or suffix, and the
        // counter again stays where it was.
        app.Storage().SaveNextFileName();
        auto [type, bytes] = Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo",
                                    u"NEXTFILENAME");
        EXPECT_EQ(type, ce::REG_SZ);
        // The bytes are read up to the first zero character, so the stored value has to include
        // its terminator.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data())), u"IMAGE_003");
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 1u);

        for (int n = 998; n <= 999; ++n) Touch(ce::Utf8ToWide("\\My Documents\\IMAGE_" + std::to_string(n) + ".jpg"));
        Touch(u"\\My Documents\\IMAGE_003.jpg");
        app.Settings().m_prefs.dwNextImageNumber = 500;
        // With the last three names taken nothing is free, and this is the case that returns
        // false.
        EXPECT_FALSE(app.Storage().MakeNextFileName());
    });
}

TEST_F(FileNamingTest, TheStorageListOffersMainMemoryAndTheUsersCards) {
    // Only two of these five are offered as storages. Network, Extended_ROM and Folder must be
    // left out although they are present in the same way.
    for (const char16_t* card : {u"Storage Card", u"Network", u"Extended_ROM", u"SD2", u"Folder"}) {
        ASSERT_TRUE(device().files().InsertCard(card));
    }
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        CStorageList& list = app.Storage().m_storageList;
        list.Enumerate();
        ASSERT_EQ(list.Count(), 3);
        CamString main;
        // The expected name is loaded from the string resources, so the test does not depend on
        // its wording.
        main.LoadString(13267);
        EXPECT_EQ(Text(list.GetName(0)), Text(main));
        EXPECT_EQ(Text(list.GetName(1)), "SD2");
        EXPECT_EQ(Text(list.GetName(2)), "Storage Card");
        // An index past the end gives main memory's name, so a stale index still yields something
        // that can be shown.
        EXPECT_EQ(Text(list.GetName(3)), Text(main));
        EXPECT_EQ(list.Find(u"Storage Card"), 2);
        // Find compares with case, unlike IsStorageCardPath.
        EXPECT_EQ(list.Find(u"storage card"), -1);
        // The storage step moves on and wraps where the list ends.
        app.Storage().SetStorageIndex(2);
        // The argument is a step added to the current index: 2 + 1 is the length of the list, so
        // the index returns to 0. Passing 0, as elsewhere, keeps the storage.
        app.Storage().SetupSavePath(1);
        EXPECT_EQ(app.Storage().StorageIndex(), 0);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), "\\My Documents");
    });
}

// Main memory and nine cards fill the list; a tenth card is not offered.
TEST_F(FileNamingTest, TheStorageListHoldsNineCards) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(device().files().InsertCard(ce::Utf8ToWide("Card" + std::to_string(i))));
    InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
        CStorageList& list = app.Storage().m_storageList;
        list.Enumerate();
        ASSERT_EQ(list.Count(), 10);
        // Position 0 is main memory, so each card sits one place after its own number, and Card8
        // is the last one to fit.
        for (int i = 1; i < 10; ++i) EXPECT_EQ(Text(list.GetName(i)), "Card" + std::to_string(i - 1));
        EXPECT_EQ(list.Find(u"Card9"), -1);
    });
}

// A card arriving in preview turns the plug-in message off (the value becomes 4) only when the
// value's bit 1 asks for it; either way the last storage is marked as there.
TEST_F(FileNamingTest, ACardArrivingTurnsThePlugInMessageOffWhenAsked) {
    // 5 has bit 1 clear, as 0 and 1 do, so it is left alone. The new value 4 does not have the bit
    // either, so another arrival would leave it at 4.
    const struct {
        ce::DWORD plugInMsg;
        ce::DWORD after;
    } cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 4}, {5, 5}};
    ASSERT_TRUE(device().files().InsertCard(kCard));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugInMsg);
        InCamera(CAPTYPE_PHOTO, PROP_STILL, 64, [&](CZuCameraApp& app) {
            // The last part of the path is the name of the value, not a key. It is written anew
            // for each row because the previous row may have changed it.
            CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", c.plugInMsg,
                             ce::HKEY_LOCAL_MACHINE);
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            // Cleared first, so that the check at the end proves that the arrival sets it.
            app.Settings().m_prefs.dwWordC &= ~PREFC_LAST_STORAGE_EXISTS;
            CardChange(app, ce::DBT_DEVICEARRIVAL);
            // 0xFF is expected by no row, so a read that fails cannot pass for a match.
            ce::DWORD value = 0xFF;
            CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", &value,
                            ce::HKEY_LOCAL_MACHINE);
            EXPECT_EQ(value, c.after);
            EXPECT_NE(app.Settings().m_prefs.dwWordC & PREFC_LAST_STORAGE_EXISTS, 0u);
        });
    }
}

TEST_F(FileNamingTest, ACardTakenOutInPreviewMovesTheSaveFolderToMainMemory) {
    ASSERT_TRUE(device().files().InsertCard(kCard));
    // PROP_CHECK_SPACE and the quality set below are there for the last check, which needs a count
    // of remaining shots.
    InCamera(CAPTYPE_PHOTO, PROP_STILL | PROP_CHECK_SPACE, 64, [&](CZuCameraApp& app) {
        app.Storage().SetStorageIndex(1);
        app.Storage().SetupSavePath(0);
        ASSERT_EQ(Text(app.Storage().m_strStoragePath), "\\Storage Card\\My Documents");
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        // 'U' has a size estimate at code 64. A letter without one would give 0 shots however much
        // memory is free.
        app.Settings().m_prefs.byJpegQuality = 'U';
        app.Settings().m_prefs.dwWordC |= PREFC_LAST_STORAGE_EXISTS;
        // The card leaves the file tree before the message is sent, so the handler already finds
        // it gone.
        ASSERT_TRUE(device().files().EjectCard(kCard));
        CardChange(app, ce::DBT_DEVICEREMOVECOMPLETE);
        // The handler has to do the whole move by itself: index, save folder, last-storage flag
        // and a fresh count for main memory. The test makes no SetupSavePath or UpdateRemainInfo
        // call after the message.
        EXPECT_EQ(app.Storage().StorageIndex(), 0);
        EXPECT_EQ(Text(app.Storage().m_strStoragePath), "\\My Documents");
        EXPECT_EQ(app.Settings().m_prefs.dwWordC & PREFC_LAST_STORAGE_EXISTS, 0u);
        EXPECT_GT(app.Estimates().m_dwRemainShots, 0u);
    });
}

}  // namespace
}  // namespace camera::test
