// The on-screen sets in a camera process with the phone's resource libraries: building them,
// what the registry adjusts before the main set is built, the pictures each set asks for, and
// which of the main set's controls the update shows for a mode and settings.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/still_road.h"
#include "app/memory_plan.h"
#include "app/cam_gfunc.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "device/boot.h"
#include "device/resource_libraries.h"
#include "display/osd_command.h"
#include "display/osd_res_manager.h"
#include "display/osd_text.h"
#include "foundation/cam_registry.h"
#include "platform/modules.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

// Checks the on-screen control sets of the camera: how they are built into their managers, what
// the registry and strings change in their records, which controls an update shows, and how
// layout, zoom bar and indicators follow the rotation. The tests run their bodies through one
// helper, which gives the camera process a hidden window, a message box and a menu. Data goes from
// a set's records through SetupOsdControls into a manager's controls, and the layout rewrites
// places in the records. An update test has to build the main set, name its manager as the one in
// use and choose a profile before it calls UpdateOsdScreen. Mode, show state and the update hold
// are shared fields, which the tests write directly.
class OsdScreenTest : public CameraAppTest {
protected:
    // The body in the camera's process with a main window that paints nothing.
    void InCamera(const std::function<void(CZuCameraApp&)>& body) {
        // A fatal assertion inside the body returns from the body alone, so the window below is
        // still destroyed and its handle cleared. If the box or the menu cannot be made, the
        // assertion leaves this lambda and the body never starts.
        RunInCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            // With the default procedure no camera code answers the window's messages, so a test
            // that needs a message handled calls OnOwnMessage itself.
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"OsdTestMain";
            ce::RegisterClass(&wc);
            // Style 0 leaves out the visible flag. The window stays hidden and its damaged area is
            // not painted away, which the zoom bar test relies on when it reads the update
            // rectangle.
            app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"OsdTestMain", u"Camera", 0, 0, 0, 480, 800, nullptr,
                                                         nullptr, nullptr, nullptr);
            // Angle 1 is the unturned display: the managers take rotation 0 for it. Tests of
            // turned displays overwrite it.
            app.Modes().m_nOSAngle = 1;
            ASSERT_TRUE(app.MainWindow().CreateBoxAndMenu());
            body(app);
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            // Cleared so that nothing run later in this process uses the handle of a destroyed
            // window.
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    // Looks for the text anywhere in an entry, so a test can give just the fixed start of a line
    // that ends in a measured time. The tests call it after the camera's run, when the entries can
    // still be read.
    bool Logged(const std::string& text) const {
        const std::vector<std::string> entries = DebugEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Collects the ids of the controls not hidden, passing over empty slots. As a set it ignores
    // the order of the controls, and two shown controls with the same id would count once.
    static std::set<int> Shown(CZuOSDManager& manager) {
        std::set<int> shown;
        for (int i = 0; i < manager.GetCount(); ++i) {
            CZuOSDObject* item = manager.GetItem(i);
            if (item && !item->IsHidden()) shown.insert(item->GetId());
        }
        return shown;
    }
};

// The sets and the turn of the layout need the box and the menu that live over them.
TEST_F(OsdScreenTest, NothingIsBuiltOrTurnedWithoutTheBoxOrTheMenu) {
    // One of the two is taken away at a time, so each is proved to be needed by itself. Both exist
    // again in the next round because the fixture makes them anew.
    for (const bool dropBox : {true, false}) {
        SCOPED_TRACE(dropBox ? "no box" : "no menu");
        InCamera([&](CZuCameraApp& app) {
            // Both pointers are kept because the setters below overwrite the camera's own, and the
            // last build needs them back.
            CZuOSDMsgBox* box = app.Commands().m_pMsgBox;
            CZuOSDMenu* menu = app.Commands().m_pMenu;
            if (dropBox) app.Commands().SetMsgBox(nullptr);
            else app.Commands().SetMenu(nullptr);
            CamOsdScreen& osd = app.OsdScreen();
            // Two sets are asked for and neither may be left half made: no built bit is set and
            // the main manager stays empty.
            EXPECT_FALSE(osd.SetupOsdControls(OSDSET_LAUNCH | OSDSET_MAIN));
            EXPECT_EQ(osd.m_dwOsdBuilt, 0u);
            EXPECT_EQ(osd.m_OsdMainMgr.GetCount(), 0);
            EXPECT_FALSE(osd.ChangeOsdOrientation(ce::TRUE));
            app.Commands().SetMsgBox(box);
            app.Commands().SetMenu(menu);
            // The same screen object builds once the box and the menu are back, so the refusal
            // leaves nothing behind that blocks a later build.
            EXPECT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
        });
    }
}

TEST_F(OsdScreenTest, EachSetIsBuiltOnceIntoItsManager) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        // The launch set is built alone first, to show that asking for one set does not bring in
        // the main set.
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_LAUNCH));
        EXPECT_EQ(osd.m_OsdLaunchMgr.GetCount(), 5);
        EXPECT_FALSE(osd.IsBuilt(OSDSET_MAIN));
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN | OSDSET_MENU));
        EXPECT_EQ(osd.m_OsdMainMgr.GetCount(), 145);
        EXPECT_EQ(osd.m_OsdMenuMgr.GetCount(), 77);
        // The bits add up over the calls: the launch bit stays from the first one, and the extra
        // main bit comes with the main set though no call names it.
        EXPECT_EQ(osd.m_dwOsdBuilt, OSDSET_MAIN | OSDSET_MENU | OSDSET_MAIN_EXTRA | OSDSET_LAUNCH);
        EXPECT_EQ(app.Painting().m_crOsdText, 0xFFFFFFu);
        EXPECT_EQ(Shown(osd.m_OsdMainMgr), std::set<int>{7144}) << "only the shutter shows at creation";

        // A second build keeps the controls it made, and their state.
        CZuOSDObject* first = osd.m_OsdMainMgr.GetItem(0);
        // Control 7000 is hidden at creation, so showing it makes a state that a fresh build would
        // lose. That it still answers 1 after the second build proves that the control was kept,
        // not made again.
        osd.m_OsdMainMgr.SendCommand(7000, kOsdCmdShow, 1, 0);
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
        EXPECT_EQ(osd.m_OsdMainMgr.GetItem(0), first);
        EXPECT_EQ(osd.m_OsdMainMgr.SendCommand(7000, kOsdCmdIsShown, 0, 0), 1);
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
    });
    EXPECT_TRUE(Logged("\"[Dir-IR Startup]: ")) << "the launch set's build is timed";
}

TEST_F(OsdScreenTest, TheMainSetIsDressedFromTheRegistryAndTheStrings) {
    // Written before the camera starts, since the values are taken into the records while the sets
    // are built. A value written after that would come too late for this test.
    Registry(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Orlix\Camera\OSDMenu]
"SuspendMsgTxtColor"=dword:00123456
"KCLRControlPanelTxt"=dword:00010203
"KCLRMenuButton"=dword:00040506
)");
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN | OSDSET_MENU));
        // Row gives a pointer into the common table, and subtracting the table's start turns it
        // into an index. That index also finds the control in the manager, because controls are
        // added in the order of their records. A change of that order would break this lookup.
        auto* suspend = dynamic_cast<CZuOSDText*>(osd.m_OsdMainMgr.GetItem(osd.m_MainSet.Row(6004) - osd.m_MainSet.common.data()));
        ASSERT_NE(suspend, nullptr);
        EXPECT_EQ(suspend->GetText(), CamString(u"The camera is paused."));
        auto* album = dynamic_cast<CZuOSDText*>(osd.m_OsdMainMgr.GetItem(osd.m_MainSet.Row(6017) - osd.m_MainSet.common.data()));
        EXPECT_EQ(album->GetText(), CamString(u"Album"));
        // Colour keys of texts only, in the set each value names.
        for (int id = 6044; id <= 6049; ++id) EXPECT_EQ(osd.m_MainSet.Row(id)->key, 0x010203u) << id;
        // The registry text above has no value for this title, so the build falls back to 0x424242
        // and does not leave the record as it was.
        EXPECT_EQ(osd.m_MainSet.Row(6043)->key, 0x424242u) << "a missing value gives its default";
        EXPECT_EQ(osd.m_MainSet.Row(7107)->key, 0x000800u) << "icons keep theirs";
        // These five menu texts take 0x040506 from KCLRMenuButton. Record 14072 lies within the
        // same id range but is an icon, so the next check finds its key unchanged.
        for (int id : {14068, 14069, 14071, 14074, 14075}) EXPECT_EQ(osd.m_MenuSet.Row(id)->key, 0x040506u) << id;
        EXPECT_EQ(osd.m_MenuSet.Row(14072)->key, 0x000800u);
    });
}

TEST_F(OsdScreenTest, ControlPanelFontsChangeOnlyWithBothSizesSet) {
    struct Case {
        const char* values;
        int height, width;
    };
    // The registry values are hexadecimal, so 0x14 is a height of 20. With the width absent or 0
    // the height is not used either and the fonts stay at 14 by 0; only 20 with a width of 7
    // changes both.
    const Case cases[] = {
        {R"("FontHControlPanel"=dword:00000014)", 14, 0},
        {R"("FontHControlPanel"=dword:00000014
"FontWControlPanel"=dword:00000000)", 14, 0},
        {R"("FontHControlPanel"=dword:00000014
"FontWControlPanel"=dword:00000007)", 20, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        Registry(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\OSDMenu]\n") + c.values + "\n");
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            // Called without building a set: it works on the text records, which exist before any
            // control does. In the camera the records must be tuned before controls are made from
            // them.
            osd.fnFineTuneFontSize();
            for (int id = 6044; id <= 6049; ++id) {
                EXPECT_EQ(osd.m_MainSet.TextOf(id)->fontHeight, c.height) << id;
                EXPECT_EQ(osd.m_MainSet.TextOf(id)->fontWidth, c.width) << id;
            }
            EXPECT_EQ(osd.m_MainSet.TextOf(6043)->fontHeight, 24) << "the title keeps its font";
        });
    }
}

// Every icon of every set finds its picture in its library, with as many frames as its record
// says, each frame inside the control's place.
TEST_F(OsdScreenTest, EveryIconsPictureIsInItsLibrary) {
    InCamera([](CZuCameraApp&) {
        struct Set {
            const CamOsdSetTables& tables;
            const ce::WCHAR* library;
        };
        // The main and menu sets draw on one library, while the launch and animation sets each
        // have their own. A picture id therefore means something only together with its library.
        const Set sets[] = {{MainOsdSet(), phone::kMainResourceLibrary},
                            {MenuOsdSet(), phone::kMainResourceLibrary},
                            {LaunchOsdSet(), phone::kLaunchResourceLibrary},
                            {AnimationOsdSet(), phone::kStartupResourceLibrary}};
        for (const Set& set : sets) {
            const ce::HMODULE module = ce::LoadLibrary(set.library);
            ASSERT_NE(module, nullptr);
            // Icon records have no id of their own to search by. The n-th icon row of the common
            // table owns the n-th icon record, so this counter moves on for icon rows only;
            // counting other rows too would pair every later icon with the wrong picture.
            std::size_t icon = 0;
            for (const CZuOSDCommonRecord& row : set.tables.common) {
                if (row.type != kOsdTypeIcon) continue;
                const CZuOSDIconRecord& record = set.tables.icons[icon++];
                SCOPED_TRACE(testing::Message() << "control " << row.id << " picture " << record.imageId);
                CamDibBitmap picture;
                ASSERT_TRUE(LoadOsdSrc(&picture, record.imageId, module));
                // Must come before the checks below, which divide by the frame count; a count of 0
                // ends the body here.
                ASSERT_GE(record.frameCount, 1);
                // Frames lie side by side in one picture, so its width must divide evenly. A
                // picture 90 wide with 3 frames, for instance, has frames of 30 and needs a place
                // at least 30 wide, while the height is not divided.
                EXPECT_EQ(picture.m_nWidth % record.frameCount, 0);
                EXPECT_LE(picture.m_nWidth / record.frameCount, row.width);
                EXPECT_LE(picture.m_nHeight, row.height);
            }
            ce::FreeLibrary(module);
        }
    });
}

// What the update shows, mode by mode (V the controls' show state; R review, I a capture
// request, B a message box, P a control panel, S suspended).
TEST_F(OsdScreenTest, TheUpdateShowsTheControlsOfTheModeAndSettings) {
    // One row of the table: kind and property go into profile 0, mode and showState into the
    // camera's fields, and hide is the argument of the update. The function in more can then
    // change anything else, and shown is the exact set expected, so an extra control fails the
    // case as surely as a missing one.
    struct Case {
        const char* what;
        ce::DWORD mode;
        ce::DWORD kind;
        ce::DWORD property;
        ce::LONG showState;
        ce::BOOL hide;
        std::function<void(CZuCameraApp&)> more;
        std::set<int> shown;
    };
    const auto none = [](CZuCameraApp&) {};
    // The base that most preview cases are written against, as additions and removals. A control
    // added to the plain preview needs adding here once, and then in the cases that spell out
    // their whole set.
    const std::set<int> preview = {7000, 7122, 7132, 7007, 7130, 7121, 7133, 6017, 6018, 7144, 7150, 7151, 6000, 6042};
    // Takes the set by value and returns the changed copy, so the base is the same for each case.
    const auto with = [](std::set<int> ids, std::initializer_list<int> more) {
        ids.insert(more);
        return ids;
    };
    // Erasing an id that is not in the set does nothing and gives no error, so check that an id
    // listed here is really in the base when changing a case.
    const auto without = [](std::set<int> ids, std::initializer_list<int> less) {
        for (int id : less) ids.erase(id);
        return ids;
    };
    // The show state counts as well as the mode: in preview 3 gives the full set, 1 only 7144 and
    // 7149, and 0 the launch picture and name. Some controls need two conditions at once. The
    // self-timer's 7010 needs both a timer value and PROP_SELFTIMER in the profile, so the same
    // value 1 << 2 shows it in one case and not in the next.
    const Case cases[] = {
        {"preview, controls shown", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0, none, preview},
        {"preview, controls hidden: the launch picture and name", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 0, 0,
         none, {7013, 7131, 6016, 6060}},
        {"preview, controls half shown", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 1, 0, none, {7144, 7149}},
        {"self-timer set in a profile that has it", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL | PROP_SELFTIMER, 3, 0,
         [](CZuCameraApp& app) { app.Modes().m_dwSelfTimer = 1 << 2; }, with(preview, {7010})},
        {"self-timer set in a profile without it", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) { app.Modes().m_dwSelfTimer = 1 << 2; }, preview},
        {"no prompt words", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) { app.Settings().m_bShowPromptWord = 0; }, without(preview, {6017, 6018})},
        {"a control panel", CAMMODE_PREVIEW | CAMMODE_CONTROL_PANEL, CAPTYPE_PHOTO, PROP_STILL, 3, 0, none,
         without(preview, {6017, 6018, 7144, 6000})},
        {"a capture request hides the album and the mode panel", CAMMODE_PREVIEW | CAMMODE_IPC, CAPTYPE_PHOTO,
         PROP_STILL, 3, 0, none, without(preview, {7007, 7130, 7121, 7133, 6017})},
        {"suspended", CAMMODE_PREVIEW | CAMMODE_SUSPENDED, CAPTYPE_PHOTO, PROP_STILL, 3, 0, none,
         with(without(preview, {7144, 7150, 7151, 6042}), {6004})},
        {"a message box hides nearly all", CAMMODE_PREVIEW | CAMMODE_MSGBOX, CAPTYPE_PHOTO, PROP_STILL, 3, 0, none,
         {}},
        {"options hide the controls", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) { app.Settings().m_dwDisableOsdShowMode = 1; }, {7144, 7150, 7151}},
        {"video without sound", CAMMODE_PREVIEW, CAPTYPE_VIDEO, PROP_VIDEO, 3, 0, none, with(preview, {7053})},
        {"video with sound", CAMMODE_PREVIEW, CAPTYPE_VIDEO, PROP_VIDEO, 3, 0,
         [](CZuCameraApp& app) { app.Settings().m_prefs.dwWordA |= PREFA_RECORD_AUDIO; }, preview},
        {"panorama before its first shot", CAMMODE_PREVIEW, CAPTYPE_PANORAMA, PROP_STILL, 3, 0, none,
         with(preview, {6003})},
        {"panorama with shots taken", CAMMODE_PREVIEW, CAPTYPE_PANORAMA, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) { app.Modes().m_dwOptions |= 2u << OPT_PANORAMA_SHOTS_SHIFT; },
         with(without(preview, {7122, 7132, 7007, 7130, 7121, 7133, 6017, 6042}), {6003, 7026})},
        {"picture theme", CAMMODE_PREVIEW, CAPTYPE_TEMPLATE, PROP_STILL, 3, 0, none, with(preview, {7025, 6003})},
        {"picture theme past its second frame", CAMMODE_PREVIEW, CAPTYPE_TEMPLATE, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) {
             // Layer 3 with a previous frame of 2 counts as past the second frame. The result is
             // then the same as for a panorama with shots taken: 7026 comes in place of 7025, and
             // the album and mode controls go.
             app.Painting().m_nCurLayer = 3;
             app.PictureTheme().m_nThemeFramePrev = 2;
         },
         with(without(preview, {7122, 7132, 6042, 7007, 7130, 7121, 7133, 6017}), {6003, 7026})},
        {"a second camera, the main one active", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) {
             // The sensor type is the same in this case and the next; only the active camera field
             // differs. Value 1 there adds nothing to the preview.
             app.Settings().m_dwSensorType = 0x1010;
             app.Modes().m_dwOptions |= 1u << OPT_ACTIVE_CAMERA_SHIFT;
         },
         preview},
        {"a second camera, that one active", CAMMODE_PREVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) {
             app.Settings().m_dwSensorType = 0x1010;
             // Value 2 in the same field adds 7014, so the control follows the active camera and
             // not just the presence of a second one.
             app.Modes().m_dwOptions |= 2u << OPT_ACTIVE_CAMERA_SHIFT;
         },
         with(preview, {7014})},
        {"review of a photo", CAMMODE_REVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 0, none, {6059, 7003, 7004, 7005, 7006}},
        {"review of a video", CAMMODE_REVIEW, CAPTYPE_VIDEO, PROP_VIDEO, 3, 0, none, {6059, 7003, 7004, 7005, 7148}},
        {"review with its capture controls kept away", CAMMODE_REVIEW, CAPTYPE_PHOTO, PROP_STILL, 3, 1, none, {}},
        {"review for a capture request", CAMMODE_REVIEW | CAMMODE_IPC, CAPTYPE_PHOTO, PROP_STILL, 3, 0, none,
         {6059, 7031, 7032, 7033}},
        {"review of a burst of three", CAMMODE_REVIEW, CAPTYPE_BURST, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) { app.Modes().m_nSnapCount = 3; }, {6059, 7003, 7004, 7005, 7006, 6002, 7029, 7030}},
        {"review of a burst of one", CAMMODE_REVIEW, CAPTYPE_BURST, PROP_STILL, 3, 0,
         [](CZuCameraApp& app) { app.Modes().m_nSnapCount = 1; }, {6059, 7003, 7004, 7005, 7006, 6002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
            // The update works on the manager in use. Without this call it returns at once and the
            // set would keep its state from creation.
            app.Painting().SetOsdMgr(&osd.m_OsdMainMgr);
            // The reference writes straight into the settings' profile 0. The count and SetProfile
            // below then make that profile the current one, which the update reads its kind and
            // properties from.
            CaptureProfile& profile = app.Settings().EditProfile(0);
            profile.dwKind = c.kind;
            // The remaining read-out shows only for a profile that checks the space.
            profile.dwProperty = c.property | PROP_CHECK_SPACE;
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            // The field is set directly, not through the mode functions, so the case starts from
            // exactly these bits and no other effect of a mode change mixes in.
            app.Modes().m_dwCurrentMode = c.mode;
            app.Commands().m_nOsdShowState = c.showState;
            // Runs after the common values are in place and just before the update, so a case can
            // override any of them.
            c.more(app);
            osd.UpdateOsdScreen(c.hide);
            EXPECT_EQ(Shown(osd.m_OsdMainMgr), c.shown);
            // The update has to end with the hold at 0 on each of these paths, including those
            // that show nothing.
            EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
        });
    }
}

// The request's accept shows the favourites' picture while the request asked for it.
TEST_F(OsdScreenTest, TheRequestsAcceptTakesTheFavouritesPictureWhenAsked) {
    for (ce::DWORD faves : {0u, 1u}) {
        SCOPED_TRACE(faves);
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
            app.Painting().SetOsdMgr(&osd.m_OsdMainMgr);
            app.Settings().EditProfile(0).dwProperty = PROP_STILL;
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            // The accept control belongs to a review made for a capture request, so both bits are
            // needed here; review alone shows the ordinary review controls.
            app.Modes().m_dwCurrentMode = CAMMODE_REVIEW | CAMMODE_IPC;
            app.Commands().m_nOsdShowState = 3;
            app.CaptureRequest().m_bFavesIpcIcon = faves;
            osd.UpdateOsdScreen(0);
            // The control is asked for the picture it now holds: 1206 when the request set the
            // favourites flag, 1228 when it did not.
            EXPECT_EQ(osd.m_OsdMainMgr.SendCommand(IDC_OSD_IPC_SEND, kOsdCmdGetImage, 0, 0), faves ? 1206 : 1228);
        });
    }
}

TEST_F(OsdScreenTest, TheUpdateLeavesTheControlsAloneWhileTheMenuIsOpen) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
        app.Painting().SetOsdMgr(&osd.m_OsdMainMgr);
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW | CAMMODE_MENU;
        app.Commands().m_nOsdShowState = 3;
        // Starts at 1 so that the 0 checked below can only come from the update itself, which lets
        // go of the hold even when it leaves the controls alone.
        app.Commands().m_nDuringUpdateOsd = 1;
        osd.UpdateOsdScreen(0);
        // Show state 3 would give the full preview, so finding only the shutter from creation
        // proves that the open menu stopped the change.
        EXPECT_EQ(Shown(osd.m_OsdMainMgr), std::set<int>{7144});
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
    });
}

TEST_F(OsdScreenTest, NothingIsUpdatedWithoutASetInUse) {
    InCamera([](CZuCameraApp& app) {
        // Unlike with the open menu, the hold must stay at 1 here: with no manager in use the
        // update returns before it touches the hold or writes its log line.
        app.Commands().m_nDuringUpdateOsd = 1;
        app.OsdScreen().UpdateOsdScreen(0);
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 1);
    });
    EXPECT_FALSE(Logged("----- Update OSD Screen -----"));
}

// --- the layout for the OSD component rotation ---

TEST_F(OsdScreenTest, TheRotationSwitchesOnlyWithAnOrientationOption) {
    // The first three fields go in and the last three are expected back. The two option fields are
    // tried one at a time, as either alone is enough to allow the switch.
    struct Case {
        ce::DWORD change, dynamic;
        ce::LONG rotation;
        ce::LONG rotationAfter, typeAfter;
        bool switched;
    };
    // With an option set, 1 becomes 0 with type 1, and 0 becomes 1 with type 0; both report a
    // switch. A rotation of 2 or 3 goes to 1 with type 0 and reports none. Without an option each
    // input ends at 1 with type 0, so even 0 is changed while the answer is false.
    const Case cases[] = {
        {0, 0, 1, 1, 0, false}, {0, 0, 0, 1, 0, false}, {0, 0, 3, 1, 0, false},
        {1, 0, 1, 0, 1, true},  {1, 0, 0, 1, 0, true},  {1, 0, 3, 1, 0, false},
        {0, 1, 1, 0, 1, true},  {0, 1, 0, 1, 0, true},  {0, 1, 2, 1, 0, false},
    };
    InCamera([&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "options " << c.change << c.dynamic << " rotation " << c.rotation);
            app.Settings().m_bChangeOsdOrientation = c.change;
            app.Settings().m_bDynamicOsdOrientation = c.dynamic;
            // The function rewrites all three through references. Type 2 and sensor 3 are values
            // that no case expects afterwards, so a variable left unwritten would be noticed.
            ce::LONG rotation = c.rotation, type = 2, sensor = 3;
            EXPECT_EQ(app.OsdScreen().AdjustCorrectRotation(rotation, type, sensor), c.switched);
            EXPECT_EQ(rotation, c.rotationAfter);
            EXPECT_EQ(type, c.typeAfter);
            EXPECT_EQ(sensor, 1);
        }
        // Two changes in a row come back.
        app.Settings().m_bChangeOsdOrientation = 1;
        // The first call takes the rotation from 1 to 0 and the second from 0 back to 1.
        ce::LONG rotation = 1, type = 0, sensor = 1;
        app.OsdScreen().AdjustCorrectRotation(rotation, type, sensor);
        app.OsdScreen().AdjustCorrectRotation(rotation, type, sensor);
        EXPECT_EQ(rotation, 1);
    });
}

TEST_F(OsdScreenTest, TheHalfTurnedLayoutIsMadeFromTheSidewaysOne) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        // A reference into the screen's own table: the layout reads the places written here and
        // puts its result into the same record. Turned half round, x2 is 480 - 10 - 30 = 440 and
        // y2 is 800 - 20 - 64 = 716. Height counts across and width counts down, because the
        // control lies sideways in this layout.
        CZuOSDCommonRecord& row = osd.m_MainSet.common[0];
        row.width = 64;
        row.height = 30;
        row.x0 = 10;
        row.y0 = 20;
        // Kept to show that rotation 0 uses places of its own from the table; making the
        // half-turned layout must not write over them.
        const ce::LONG x1 = row.x1, y1 = row.y1;
        osd.LayoutOsdForOrientation(480, 800, 3);
        EXPECT_EQ(row.x2, 440);
        EXPECT_EQ(row.y2, 716);
        // The command tells the controls which of their three places to move to, and its number is
        // not the rotation's: rotation 3 gives variant 2, 0 gives variant 1 and 1 gives variant 0.
        EXPECT_EQ(osd.m_nPositionCommand, kOsdCmdMoveVariant2);
        osd.LayoutOsdForOrientation(480, 800, 0);
        EXPECT_EQ(row.x1, x1);
        EXPECT_EQ(row.y1, y1);
        EXPECT_EQ(osd.m_nPositionCommand, kOsdCmdMoveVariant1);
        osd.LayoutOsdForOrientation(480, 800, 1);
        EXPECT_EQ(osd.m_nPositionCommand, kOsdCmdMoveVariant0);
        // Each record learns its place in its type's table.
        EXPECT_EQ(osd.m_MainSet.Row(7144)->index, 80);
        // The index counts records of the same type only, so a text and an icon may have the same
        // one. It is not the position in the common table used to find a control in its manager.
        EXPECT_EQ(osd.m_MainSet.Row(6000)->index, 10);
        EXPECT_EQ(osd.m_MenuSet.Row(14084)->index, 43);
    });
}

TEST_F(OsdScreenTest, TheSpritesAreTurnedFromTheTablesEachTime) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        // Taken from the constant tables and not from the screen's copy, which the layout
        // overwrites.
        const CamOsdSprite pristine = OsdSpriteTables().indicators[0];
        const int w = pristine.right - pristine.left, h = pristine.bottom - pristine.top;
        // The first two numbers are the place in the frame and the last four the rectangle in the
        // sheet, and both are turned. Left and right change roles, as do top and bottom: a
        // rectangle from 0 to 480 becomes 480 - 480 = 0 to 480 - 0 = 480, which is why the
        // full-screen menu picture comes out unchanged.
        const CamOsdSprite turned{480 - pristine.x - w, 800 - pristine.y - h, 480 - pristine.right,
                                  800 - pristine.bottom, 480 - pristine.left, 800 - pristine.top};
        const auto same = [](const CamOsdSprite& a, const CamOsdSprite& b) {
            return a.x == b.x && a.y == b.y && a.left == b.left && a.top == b.top && a.right == b.right &&
                   a.bottom == b.bottom;
        };
        // A second half turn applied to the already turned copy would bring back the first places.
        // Getting the same result twice shows that each layout starts again from the tables.
        for (int times = 1; times <= 2; ++times) {
            osd.LayoutOsdForOrientation(480, 800, 3);
            EXPECT_TRUE(same(osd.m_Sprites.indicators[0], turned)) << times;
        }
        EXPECT_TRUE(same(osd.m_Sprites.menu, CamOsdSprite{0, 0, 0, 0, 480, 800})) << "the whole screen turns onto itself";
        osd.LayoutOsdForOrientation(480, 800, 1);
        EXPECT_TRUE(same(osd.m_Sprites.indicators[0], pristine));
    });
}

TEST_F(OsdScreenTest, TheLayoutKeepsTheZoomAndRecordingPlacesOfItsRotation) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        // Copies, so that the expected places come from the records as they were before any layout
        // ran.
        const CZuOSDCommonRecord zoom = *osd.m_MainSet.Row(6001);
        const CZuOSDCommonRecord bar = *osd.m_MainSet.Row(7055);
        osd.LayoutOsdForOrientation(480, 800, 1);
        EXPECT_EQ(osd.m_ptZoomText[0], CamPoint(42, 680));
        // The second place of the zoom text is 124 away from the first, in a direction that
        // depends on the rotation: here x goes from 42 to -82, for rotation 0 y grows by 124, and
        // for rotation 3 x grows by 124.
        EXPECT_EQ(osd.m_ptZoomText[1], CamPoint(42 - 124, 680));
        EXPECT_EQ(osd.m_ptZoomBar, CamPoint(198, 48));
        // For rotation 1 the bar lies sideways, so its height is added to x and its width to y.
        // For rotation 0, further down, each is added to its own axis. The stored bar size is not
        // swapped in either case.
        EXPECT_EQ(osd.m_RecordingControls[2].placed, CamRect(bar.x0, bar.y0, bar.x0 + bar.height, bar.y0 + bar.width));
        EXPECT_EQ(osd.m_RecordingControls[2].index, osd.m_MainSet.Row(7055) - osd.m_MainSet.common.data());
        EXPECT_EQ(osd.m_RecordingControls[2].icon.imageId, osd.m_MainSet.IconOf(7055)->imageId);
        EXPECT_EQ(osd.m_RecordingControls[1].text.fontHeight, osd.m_MainSet.TextOf(6000)->fontHeight);
        EXPECT_EQ(osd.m_sizeRecordingBar.cx, bar.width);
        EXPECT_EQ(osd.m_sizeRecordingBar.cy, bar.height);
        osd.LayoutOsdForOrientation(480, 800, 0);
        EXPECT_EQ(osd.m_ptZoomText[1], CamPoint(zoom.x1, zoom.y1 + 124));
        EXPECT_EQ(osd.m_RecordingControls[2].placed, CamRect(bar.x1, bar.y1, bar.x1 + bar.width, bar.y1 + bar.height));
        osd.LayoutOsdForOrientation(480, 800, 3);
        // Read after the layout because x2 and y2 are made by it; the copy taken at the start
        // still has the earlier values.
        const CZuOSDCommonRecord& turned = *osd.m_MainSet.Row(6001);
        EXPECT_EQ(osd.m_ptZoomText[0], CamPoint(turned.x2, turned.y2));
        EXPECT_EQ(osd.m_ptZoomText[1], CamPoint(turned.x2 + 124, turned.y2));
    });
}

TEST_F(OsdScreenTest, TheLayoutColoursTheTextsAndIconsThatTakeTheOsdColour) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        // The colour has to be set before the layouts run, since they copy it into the records.
        app.Painting().SetOsdText(0x123456);
        // Any replacement other than 0xFFFFFFFF marks an icon as one that takes the OSD colour.
        // The green is only such a mark and gives way to 0x123456, while 7144 holds 0xFFFFFFFF and
        // stays as it is.
        osd.m_MainSet.IconOf(7000)->replacement = 0x00FF00;
        osd.LayoutOsdForOrientation(480, 800, 1);
        // The launch set has a layout call of its own; the one above does not colour it.
        osd.LayoutLaunchOsd(480, 800, 1);
        EXPECT_EQ(osd.m_MainSet.TextOf(6000)->textColor, 0x123456u);
        EXPECT_EQ(osd.m_MainSet.TextOf(6044)->textColor, 0xDEDEDEu) << "a text without a replace colour keeps its own";
        EXPECT_EQ(osd.m_MainSet.IconOf(7000)->replacement, 0x123456u);
        EXPECT_EQ(osd.m_MainSet.IconOf(7144)->replacement, 0xFFFFFFFFu) << "no replacement stays none";
        EXPECT_EQ(osd.m_LaunchSet.TextOf(6016)->textColor, 0x123456u);
        for (const CZuOSDCommonRecord& row : osd.m_LaunchSet.common) EXPECT_EQ(row.key, 0x000800u) << row.id;
    });
}

TEST_F(OsdScreenTest, TheManagersTurnWithTheDisplayAngle) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN | OSDSET_LAUNCH));
        // The display angle is not the rotation number: 1 and 4 leave the controls unturned, 2
        // gives rotation 1 and 3 gives rotation 3.
        for (const auto& [angle, rotation] : {std::pair{1, 0u}, std::pair{2, 1u}, std::pair{3, 3u}, std::pair{4, 0u}}) {
            app.Modes().m_nOSAngle = angle;
            osd.SetOsdManagersOrientation(OSDSET_MAIN);
            EXPECT_EQ(osd.m_OsdMainMgr.GetItem(0)->GetRotation(), rotation) << angle;
        }
        EXPECT_EQ(osd.m_OsdLaunchMgr.GetItem(0)->GetRotation(), 0u) << "only the sets named";
    });
}

TEST_F(OsdScreenTest, TheControlPanelMovesOnceForEachLayout) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
        CaptureProfile& profile = app.Settings().EditProfile(0);
        profile.dwProperty = PROP_STILL;
        app.Settings().m_nProfileCount = 1;
        app.Settings().SetProfile(0);
        // Asks the control itself, not its record, because the panel's move changes the built
        // controls.
        const auto y = [&osd](int id) { return osd.m_OsdMainMgr.SendCommand(id, kOsdCmdGetY, 0, 0); };
        const int cell = y(7107), label = y(6049), title = y(6043);
        osd.ChangeUILayout();
        EXPECT_EQ(y(7107), cell) << "nothing before the panels are set up";
        // Until this flag is set ChangeUILayout moves nothing, as the check just above shows.
        osd.SetControlPanelsSetUp(1);
        // Set to 1 beforehand to see that the move restores the value it found and does not simply
        // clear it, since a caller may still be holding the screen.
        app.Commands().m_nDuringUpdateOsd = 1;
        osd.ChangeUILayout();
        // The layout is already 4:3, so this call must not move the panel again: the result is 80
        // up, not 160.
        osd.ChangeUILayout();
        EXPECT_EQ(y(7107), cell - 80) << "4:3, moved once";
        EXPECT_EQ(y(6049), label - 80);
        EXPECT_EQ(y(6043), title - 80);
        EXPECT_EQ(y(7000), osd.m_MainSet.Row(7000)->y0) << "other controls stay";
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 1) << "the hold is given back";
        app.Settings().m_prefs.dwEnableWideScreenCapture = 1;
        // The reference still names the profile in use, so the new property counts without another
        // SetProfile. Together with the wide-screen preference it brings the panel down by the
        // same 80 to where it began.
        profile.dwProperty |= PROP_WIDE_SCREEN;
        osd.ChangeUILayout();
        EXPECT_EQ(y(7107), cell) << "5:3 again";
    });
    EXPECT_TRUE(Logged("\"[Dir-IR] : Change to 4:3 UI layout\""));
    EXPECT_TRUE(Logged("\"[Dir-IR] : Change to 5:3 UI layout\""));
}

TEST_F(OsdScreenTest, AnOrientationChangeSwitchesTheWordsTheRegistryAndTheManagers) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN | OSDSET_MENU));
        app.Settings().m_bChangeOsdOrientation = 1;
        app.Settings().SetOsdOrientation(1, 0, 1);  // as the settings load starts them
        const auto degrees = [] {
            // A value the camera does not write, so a missing registry entry shows up as 12345 and
            // cannot pass for 0 degrees.
            ce::DWORD value = 12345;
            CamRegReadDword(CamString(u"SOFTWARE\\Orlix\\Camera\\General\\CurCameraUIOrientation"), &value,
                            ce::HKEY_LOCAL_MACHINE);
            return value;
        };
        struct Step {
            ce::BOOL reset;
            ce::LONG rotation, type;
            ce::DWORD degrees;
        };
        // From the starting rotation 1 the first three steps go to 0, 1 and 0, and the reset ends
        // at 1. Rotation 0 is stored as 0 degrees and rotation 1 as 270. Settings, registry, both
        // managers and the position command must agree after each step, or controls would be drawn
        // for one layout and placed for another.
        for (const Step& step : {Step{0, 0, 1, 0}, Step{0, 1, 0, 270}, Step{0, 0, 1, 0}, Step{1, 1, 0, 270}}) {
            EXPECT_TRUE(osd.ChangeOsdOrientation(step.reset));
            EXPECT_EQ(app.Settings().m_nOsdComponentRotation, step.rotation);
            EXPECT_EQ(app.Settings().m_nOsdCoordinateType, step.type);
            EXPECT_EQ(app.Settings().m_nSensorSourceRotation, 1);
            EXPECT_EQ(degrees(), step.degrees);
            EXPECT_EQ(osd.m_OsdMainMgr.GetItem(0)->GetOrientation(), static_cast<ce::DWORD>(step.rotation));
            EXPECT_EQ(osd.m_OsdMenuMgr.GetItem(0)->GetOrientation(), static_cast<ce::DWORD>(step.rotation));
            EXPECT_EQ(osd.m_nPositionCommand, CamOsdScreen::PositionCommandFor(step.rotation));
        }
    });
}

// Turned in review, the review picture turns half round with the layout; without the box the
// layout stays as it was.
TEST_F(OsdScreenTest, TheReviewPictureTurnsWithTheLayout) {
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box ? "with the box" : "without it");
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN | OSDSET_MENU));
            app.Settings().m_bChangeOsdOrientation = 1;
            app.Settings().SetOsdOrientation(1, 0, 1);
            const CamSize screen = app.Painting().m_sizeOsdScreen;
            CamDIB& review = app.StillRoad().m_dibReview;
            // Two screens high, as the picture looked at here is the lower half; it starts one
            // whole screen of pixels into the buffer.
            ASSERT_TRUE(CamGFunc::CreateDIB(screen.cx, screen.cy * 2, &review, 16, 0));
            const std::size_t pixels = static_cast<std::size_t>(screen.cx) * screen.cy;
            // The loop below treats the rows as one run of pixels, which holds only if no row has
            // padding at its end.
            ASSERT_EQ(review.nPadding, 0);
            auto* picture = static_cast<ce::WORD*>(review.pBits) + pixels;
            for (std::size_t i = 0; i < pixels; ++i) picture[i] = static_cast<ce::WORD>(i * 7);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            CZuOSDMsgBox* kept = app.Commands().m_pMsgBox;
            // The box is gone only during the turn itself; the pointer goes back right after it so
            // that the rest of the camera finds its box again.
            if (!box) app.Commands().SetMsgBox(nullptr);
            osd.OnOrientationChange();
            if (!box) app.Commands().SetMsgBox(kept);
            // The last pixel comes first, and the first last.
            EXPECT_EQ(picture[0], box ? static_cast<ce::WORD>((pixels - 1) * 7) : 0);
            // The values are cut to 16 bits. On a 480 by 800 screen the last of the 384000 pixels
            // holds 383999 * 7 modulo 65536 = 1017, which differs from the 0 in the first pixel,
            // so a turn can be told from none.
            EXPECT_EQ(picture[pixels - 1], box ? 0 : static_cast<ce::WORD>((pixels - 1) * 7));
            // The layout turns with it, or not at all.
            EXPECT_EQ(app.Settings().m_nOsdComponentRotation, box ? 0 : 1);
            // Review is left before its bitmap is given up, so the mode does not promise a picture
            // that no longer exists.
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
            app.MemoryPlan().FreeReviewBitmap();
        });
    }
}

// A review frame made before the phone turned is turned with the screen; one made in the same
// hold is shown as it is.
TEST_F(OsdScreenTest, AReviewFrameOfTheOtherHoldIsTurned) {
    for (const ce::LONG keyRotation : {1, 3}) {
        SCOPED_TRACE(keyRotation);
        InCamera([&](CZuCameraApp& app) {
            // The last argument is the sensor's present rotation, 1. The frame's rotation set on
            // the next line is compared with it: 1 is the same hold, 3 the other one.
            app.Settings().SetOsdOrientation(1, 0, 1);
            app.Recording().m_nKeySensorRotation = keyRotation;
            const CamSize screen = app.Painting().m_sizeOsdScreen;
            const std::size_t pixels = static_cast<std::size_t>(screen.cx) * screen.cy;
            std::vector<ce::WORD> frame(pixels);
            for (std::size_t i = 0; i < pixels; ++i) frame[i] = static_cast<ce::WORD>(i * 3);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            // Called directly because the test window's procedure does not pass messages to the
            // camera. The first message parameter carries the address of the pixels.
            app.MainWindow().OnOwnMessage(app.MainWindow().m_hWnd, WM_REVIEW_FRAME_READY,
                                          reinterpret_cast<ce::WPARAM>(frame.data()), 0);
            const bool turned = keyRotation != 1;
            EXPECT_EQ(frame[0], turned ? static_cast<ce::WORD>((pixels - 1) * 3) : 0);
            // The review keeps the address it was given, and the turn is made in place in that
            // buffer. The frame must therefore live as long as the review may show it.
            EXPECT_EQ(app.Review().m_pReviewFrame, reinterpret_cast<const ce::BYTE*>(frame.data()));
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

TEST_F(OsdScreenTest, TheZoomBarBringsHiddenControlsBackFirst) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
        app.Painting().SetOsdMgr(&osd.m_OsdMainMgr);
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        // 0x21 is the bits 0x20 and 0x01. Only the low one keeps the controls hidden; the zoom
        // clears it and must leave 0x20 set.
        app.Settings().m_dwDisableOsdShowMode = 0x21;
        app.Settings().m_dwTimer4OsdShowMode = 4000;
        osd.UpdateZoomUI();
        EXPECT_EQ(app.Settings().m_dwDisableOsdShowMode, 0x20u);
        EXPECT_EQ(app.Commands().m_nOsdShowState, 3);
        EXPECT_EQ(app.Commands().m_bOsdTapShown, 1u);
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
        EXPECT_EQ(osd.m_OsdMainMgr.SendCommand(7000, kOsdCmdIsShown, 0, 0), 1) << "the controls show again";
        // The two checks close in on the 4000 ms from the settings: not due in the first 3990,
        // then due in the next 20. The second wait goes on from where the first ended.
        EXPECT_FALSE(TimerDueWithin(app.MainWindow().m_hWnd, kTimerOsdAutoHide, 3990));
        EXPECT_TRUE(TimerDueWithin(app.MainWindow().m_hWnd, kTimerOsdAutoHide, 20));

        // Shown already: only the bar is repainted, under its own mode bit.
        app.Commands().m_nDuringUpdateOsd = 1;
        // The low bit is clear by now, so this call takes the short path. It must still release
        // the hold set just above and take its own mode bit away again, leaving exactly the
        // preview mode.
        osd.UpdateZoomUI();
        EXPECT_EQ(app.Modes().m_dwCurrentMode, CAMMODE_PREVIEW);
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
    });
    EXPECT_TRUE(Logged("\"[Dir-IR] : Zoom UI time :"));
}

// On a turned display the bar's repaint is asked in window coordinates, so that the paint, which
// turns its damaged area back into the portrait frame, redraws exactly the bar.
TEST_F(OsdScreenTest, TheZoomBarsRepaintIsTheBarOnEveryDisplayAngle) {
    struct Case {
        ce::LONG angle;
        int paintTurn;  // the paint's turn of its damaged area: RotateRect's code
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 3}, Case{4, 0}}) {
        for (const int rotation : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", rotation " << rotation);
            InCamera([&](CZuCameraApp& app) {
                CamOsdScreen& osd = app.OsdScreen();
                // The window is hidden, so the damage stays to be read; a display turned a
                // quarter makes it landscape.
                const ce::HWND window = app.MainWindow().m_hWnd;
                // The window takes the size of the turned display, 800 by 480, for the two
                // quarter-turn angles; otherwise a portrait window would cut off the damaged area.
                const bool landscape = c.angle == 2 || c.angle == 3;
                ce::MoveWindow(window, 0, 0, landscape ? 800 : 480, landscape ? 480 : 800, ce::FALSE);
                // Clears the damage left by creating and resizing the window, so that the
                // rectangle read later comes from the zoom bar alone.
                ce::ValidateRect(window, nullptr);
                app.Settings().m_nOsdComponentRotation = rotation;
                // With no bit set the controls count as shown already. Bringing them back would
                // damage more of the window than the bar.
                app.Settings().m_dwDisableOsdShowMode = 0;
                app.Modes().m_nOSAngle = c.angle;
                // Set by hand because the rotation above was changed without a layout, which would
                // otherwise choose the place.
                osd.m_ptZoomBar = CamPoint(40, 300);
                osd.UpdateZoomUI();
                ce::RECT back{};
                ASSERT_TRUE(ce::GetUpdateRect(window, &back, ce::FALSE));
                // Does what the paint does with its damaged area. Angles 1 and 4 have code 0, as
                // their window coordinates are the portrait ones already.
                if (c.paintTurn) CamGFunc::RotateRect(480, 800, back, c.paintTurn);
                // The repainted part starts 3 pixels inside the bar's corner, so 40, 300 gives 43,
                // 303. It is 24 by 194 pixels for rotation 0 (67 - 43 and 497 - 303) and 194 by 24
                // for rotation 1.
                const ce::RECT bar = rotation == 0 ? ce::RECT{43, 303, 67, 497} : ce::RECT{43, 303, 237, 327};
                EXPECT_EQ(back.left, bar.left);
                EXPECT_EQ(back.top, bar.top);
                EXPECT_EQ(back.right, bar.right);
                EXPECT_EQ(back.bottom, bar.bottom);
            });
        }
    }
}

// The frame gets the sheet's indicators, or only the self-timer's or the menu's picture.
TEST_F(OsdScreenTest, TheIndicatorsAreStampedIntoTheFrameByMode) {
    InCamera([](CZuCameraApp& app) {
        CamOsdScreen& osd = app.OsdScreen();
        std::vector<ce::WORD> sheet(480 * 800);
        // Values run from 0x100 to 0x70FF and are never 0, so every pixel copied into a zeroed
        // frame can be counted.
        for (std::size_t i = 0; i < sheet.size(); ++i) sheet[i] = static_cast<ce::WORD>(0x100 + i % 0x7000);
        // Stamps a fresh frame in the given mode and returns the number of pixels that were
        // written.
        const auto copied = [&](ce::DWORD mode) {
            app.Modes().m_dwCurrentMode = mode;
            std::vector<ce::WORD> frame(480 * 800, 0);
            EXPECT_TRUE(osd.DrawOsdIconsOnFrame(frame.data(), sheet.data()));
            return std::count_if(frame.begin(), frame.end(), [](ce::WORD p) { return p != 0; });
        };
        const auto area = [](const CamOsdSprite& s) { return (s.right - s.left) * (s.bottom - s.top); };
        long indicators = 0;
        for (const CamOsdSprite& s : osd.m_Sprites.indicators) indicators += area(s);
        // The sum of the areas equals the count only while no two indicators overlap in the frame;
        // moving one onto another in the tables would make this check fail.
        EXPECT_EQ(copied(CAMMODE_PREVIEW), indicators);
        EXPECT_EQ(copied(CAMMODE_PREVIEW | CAMMODE_SELFTIMER), area(osd.m_Sprites.selfTimer));
        // With both bits set the menu comes before the self-timer, and its picture covers the
        // whole 480 by 800 frame.
        EXPECT_EQ(copied(CAMMODE_PREVIEW | CAMMODE_MENU | CAMMODE_SELFTIMER), 480 * 800);
        // An indicator that does not fit ends the pass.
        osd.m_Sprites.indicators[1].x = 470;
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        std::vector<ce::WORD> frame(480 * 800, 0);
        EXPECT_FALSE(osd.DrawOsdIconsOnFrame(frame.data(), sheet.data()));
        // Only the first indicator's pixels are there: what was stamped before the failure stays
        // in the frame, and the one that does not fit and those after it add nothing.
        EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [](ce::WORD p) { return p != 0; }),
                  area(osd.m_Sprites.indicators[0]));
    });
}

}  // namespace
}  // namespace camera::test
