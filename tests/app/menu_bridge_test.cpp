// The bridge between the settings menu's items and the settings record and profiles, in a camera
// process with the device's driver: loading, applying at once, and reading back on the close.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/menu_bridge.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/settings.h"
#include "display/osd_menu.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

// Values pass through the bridge in a fixed order: LoadMenuValues brings the settings into the
// menu and FillMenuItems works out the options shown. After a change, OnStorageChanged applies
// items at once, and ApplyMenuValues writes back as the close does.
class MenuBridgeTest : public CameraModesTest {
protected:
    // The menu exists only after CreateBoxAndMenu, so the tests call this before they use the
    // bridge. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static CZuOSDMenu& MakeMenu(CZuCameraApp& app) {
        EXPECT_TRUE(app.MainWindow().CreateBoxAndMenu());
        return *app.Commands().m_pMenu;
    }
    // The posted WM_COMMAND ids, taken out of the queue.
    static std::vector<ce::WPARAM> PostedCommands(ce::HWND window) {
        // The message range covers WM_COMMAND alone, so other messages stay in the queue. Since
        // the commands are removed, a second call returns only those posted since the first.
        std::vector<ce::WPARAM> ids;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) ids.push_back(msg.wParam);
        return ids;
    }
    // The fields the close writes back, as a record to compare.
    static PreferencesRecord Fields(const PreferencesRecord& p) {
        // Starts from an empty record, so a field that is not copied cannot cause a difference.
        // The packed words A and C are cut down to the bits compared here: in word A bits 0 to 2,
        // two flags and the three bits from 22 up.
        PreferencesRecord out{};
        out.byJpegQuality = p.byJpegQuality;
        out.dwWordA = p.dwWordA & (0x7 | PREFA_SHUTTER_SOUND | PREFA_RECORD_AUDIO | (0x7u << 22));
        out.dwWordB = p.dwWordB;
        out.dwWordC = p.dwWordC & (0x6 | 0x18 | PREFC_GRID);
        out.dwNextImageNumber = p.dwNextImageNumber;
        out.dwNextVideoNumber = p.dwNextVideoNumber;
        out.dwNextGpsNumber = p.dwNextGpsNumber;
        out.dwBurstInterval = p.dwBurstInterval;
        out.dwSportInterval = p.dwSportInterval;
        out.dwPositionMaximalAge = p.dwPositionMaximalAge;
        out.dwEnableQuickSendContact = p.dwEnableQuickSendContact;
        out.dwShootOption = p.dwShootOption;
        out.dwUploadOption[0] = p.dwUploadOption[0];
        out.dwUploadOption[1] = p.dwUploadOption[1];
        out.dwEnableWideScreenCapture = p.dwEnableWideScreenCapture;
        out.dwEnableSelectiveFocus = p.dwEnableSelectiveFocus;
        return out;
    }
    // Compares the encoded form, so padding inside the struct has no influence.
    static bool Same(const PreferencesRecord& a, const PreferencesRecord& b) {
        PreferencesRecord::Bytes x{}, y{};
        a.Encode(x);
        b.Encode(y);
        return x == y;
    }
};

TEST_F(MenuBridgeTest, LoadThenApplyGivesTheSettingsBack) {
    InCamera([&](CZuCameraApp& app) {
        CZuOSDMenu& menu = MakeMenu(app);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        PreferencesRecord& p = app.Settings().m_prefs;
        p.byJpegQuality = 'K';
        // The packed values stay within the bits that Fields keeps, such as 1 at bit 22 of word A,
        // or 1 at bit 1 and 2 at bit 3 of word C. A value outside them would drop out before the
        // comparison.
        p.dwWordA = PREFA_SHUTTER_SOUND | (1u << 22);
        p.dwWordB = 5 | (1u << 7) | (4u << 9) | PREFB_AUTO_STITCH;
        p.dwWordC = (1u << 1) | (2u << 3) | PREFC_GRID;
        p.dwNextImageNumber = 17;
        p.dwNextVideoNumber = 23;
        p.dwNextGpsNumber = 5;
        p.dwBurstInterval = 600;
        p.dwSportInterval = 400;
        p.dwPositionMaximalAge = 1800000;
        p.dwEnableQuickSendContact = 1;
        p.dwShootOption = 1;
        p.dwUploadOption[0] = 1;
        p.dwEnableWideScreenCapture = 1;
        p.dwEnableSelectiveFocus = 1;
        app.Modes().SetSelfTimerField(2, 2, 2);
        app.DriverConnection().SetFlashBits(0x3);
        // Copied before anything is cleared, because p refers to the live record that is about to
        // be overwritten.
        const PreferencesRecord wanted = Fields(p);

        app.MenuBridge().LoadMenuValues();
        app.MenuBridge().FillMenuItems();
        EXPECT_EQ(menu.Item(kMenuQuality).option, 1);
        EXPECT_EQ(menu.Item(kMenuGpsAge).option, 3);
        EXPECT_EQ(menu.Item(kMenuDateStamp).option, -1) << "no stamp on this device: the row is hidden";
        EXPECT_EQ(menu.Item(kMenuCaptureMode).option, 0);
        EXPECT_EQ(menu.Item(kMenuCamera).option, 0);

        // With the record, the self-timer and the flash bits cleared, what ApplyMenuValues puts
        // back can only have come from the menu. The last two are held outside the record and are
        // therefore checked on their own.
        p = PreferencesRecord{};
        app.Modes().SetSelfTimer(0);
        app.DriverConnection().SetFlashBits(0);
        app.MenuBridge().ApplyMenuValues();
        EXPECT_TRUE(Same(Fields(p), wanted));
        EXPECT_EQ(CamBits(app.Modes().m_dwSelfTimer, 2, 2), 2u);
        EXPECT_EQ(app.DriverConnection().m_dwFlashBits, 0x3u);
        EXPECT_EQ(app.Settings().m_dwReviewTime, 3000u) << "the review time's command ran";
    });
}

// A new photo size or burst count makes the close post a command that selects the current profile
// again, while a self-timer change posts nothing. Panorama posts it even when nothing was changed.
TEST_F(MenuBridgeTest, WhatTheCloseChangedDecidesTheProfileSwitch) {
    struct Case {
        const char* what;
        int current;  // the profile in use: 0 photo, 1 burst, 2 panorama
        // A plain function pointer is enough, since lambdas without captures convert to it.
        void (*change)(CZuOSDMenu&);
        bool switches;
    };
    static const Case kCases[] = {
        {"only the self-timer", 0, [](CZuOSDMenu& m) { m.SetItemValue(kMenuSelfTimer, 2, 0); }, false},
        {"nothing", 0, [](CZuOSDMenu&) {}, false},
        {"a new photo size", 0, [](CZuOSDMenu& m) { m.SetItemValue(kMenuPhotoSize, 16, 65535); }, true},
        {"the burst shot count", 1, [](CZuOSDMenu& m) { m.SetItemValue(kMenuBurstShots, 7, 0); }, true},
        {"nothing, in panorama", 2, [](CZuOSDMenu&) {}, true},
    };
    for (const Case& c : kCases) {
        InFreshCamera([&](CZuCameraApp& app) {
            // The count is raised and the third profile is filled in before SetProfile, so index 2
            // is within the table and already a panorama when it is chosen.
            app.Settings().m_nProfileCount = 3;
            app.Settings().m_profiles[2].dwKind = CAPTYPE_PANORAMA;
            app.Settings().m_profiles[2].dwProperty = PROP_STILL;
            app.Settings().m_profiles[2].dwCaptureFormat = 2;
            app.Settings().m_profiles[2].dwSizeCode[1] = 4;
            app.Settings().SetProfile(c.current);
            app.Settings().m_prefs.dwWordB = 3;
            CZuOSDMenu& menu = MakeMenu(app);
            ASSERT_EQ(app.Modes().ToCameraView(), 0) << c.what;
            app.MenuBridge().LoadMenuValues();
            // Empties the queue of commands posted during setup and loading, so that the next
            // reading shows only what ApplyMenuValues posted.
            PostedCommands(app.MainWindow().m_hWnd);
            c.change(menu);
            app.MenuBridge().ApplyMenuValues();
            const std::vector<ce::WPARAM> posted = PostedCommands(app.MainWindow().m_hWnd);
            if (c.switches) {
                // The command id is the base plus the profile's index, so the burst case expects
                // IDC_CMD_SELECT_PROFILE + 1 and nothing else.
                EXPECT_EQ(posted, (std::vector<ce::WPARAM>{IDC_CMD_SELECT_PROFILE + static_cast<ce::UINT>(c.current)}))
                    << c.what;
            } else {
                EXPECT_TRUE(posted.empty()) << c.what;
            }
        });
    }
}

TEST_F(MenuBridgeTest, ANewPhotoSizeGoesIntoTheProfile) {
    InCamera([&](CZuCameraApp& app) {
        CZuOSDMenu& menu = MakeMenu(app);
        app.MenuBridge().LoadMenuValues();
        // The size lands in dwSizeCode[1], the first camera's entry. The format is not copied as
        // chosen: the menu says 1, but together with this size the profile ends up with 2.
        menu.SetItemValue(kMenuPhotoSize, 512, 65535);
        menu.SetItemValue(kMenuPhotoFormat, 1, 65535);
        app.MenuBridge().ApplyMenuValues();
        EXPECT_EQ(app.Settings().m_profiles[0].dwSizeCode[1], 512u);
        EXPECT_EQ(app.Settings().m_profiles[0].dwCaptureFormat, 2u) << "a large bitmap is taken as JPEG";
    });
}

TEST_F(MenuBridgeTest, TheCameraItemSelectsTheCameraAndItsModes) {
    InCamera([&](CZuCameraApp& app) {
        CZuOSDMenu& menu = MakeMenu(app);
        app.Settings().SetSensorType(0x1000);
        // Each camera has its own mask of capture modes. The two differ, so the menu item's mask
        // shows which one was used: 0x1 for the second camera and 0x3 for the first.
        app.Settings().m_dwKindMenuMask = 0x3;
        app.Settings().m_dwKindMenuMask2 = 0x1;
        app.MenuBridge().LoadMenuValues();
        menu.SetItemValue(kMenuCamera, 3, 0);
        // The choice takes effect here, without ApplyMenuValues. Item value 3 gives the second
        // camera with mirroring, 2 turns the mirroring off, and 1 returns to the first camera and
        // its modes.
        app.MenuBridge().OnStorageChanged();
        EXPECT_EQ(app.Modes().ActiveCamera(), 2);
        EXPECT_EQ(app.Modes().m_bMirror, 1u);
        EXPECT_EQ(menu.Item(kMenuCaptureMode).mask, 0x1u);
        menu.SetItemValue(kMenuCamera, 2, 0);
        app.MenuBridge().OnStorageChanged();
        EXPECT_EQ(app.Modes().m_bMirror, 0u);
        menu.SetItemValue(kMenuCamera, 1, 0);
        app.MenuBridge().OnStorageChanged();
        EXPECT_EQ(app.Modes().ActiveCamera(), 1);
        EXPECT_EQ(menu.Item(kMenuCaptureMode).mask, 0x3u);
    });
}

TEST_F(MenuBridgeTest, TheEffectActsAtOnceAndEndsTheOldOne) {
    InCamera([&](CZuCameraApp& app) {
        CZuOSDMenu& menu = MakeMenu(app);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        app.Settings().m_prefs.byEffect = 2;
        app.MenuBridge().LoadMenuValues();
        menu.SetItemValue(kMenuEffect, 8, 0x17);
        menu.SetItemValue(kMenuFlicker, 4, 0x7);
        // The number of calls so far is also the index of the first new one. At least two new
        // calls are required below before that index is used.
        const std::size_t before = Calls("Camera_SetProperty").size();
        app.MenuBridge().OnStorageChanged();
        const std::vector<std::string> sets = Calls("Camera_SetProperty");
        ASSERT_GE(sets.size(), before + 2);
        EXPECT_EQ(app.Settings().m_prefs.byEffect, 8);
        EXPECT_EQ(app.Settings().m_prefs.byLastAdjustment, 10);
        EXPECT_EQ(app.Settings().m_prefs.byFlicker, 4);
        // The flicker value is read back from the driver as well, since the preference alone would
        // not show that the setting had reached it.
        ce::DWORD effect = 0, flicker = 0;
        app.DriverConnection().m_pfnCameraGetProperty(CAMERA_PROPERTY_EFFECT, &effect);
        app.DriverConnection().m_pfnCameraGetProperty(CAMERA_PROPERTY_FLICKER, &flicker);
        EXPECT_EQ(flicker, 4u);
        EXPECT_NE(sets[before].find("10"), std::string::npos) << sets[before] << ": the old effect is ended first";
    });
}

TEST_F(MenuBridgeTest, TheDispatcherOpensTheMenuOnItsSetAndAppliesItOnTheClose) {
    InCamera([&](CZuCameraApp& app) {
        CZuOSDMenu& menu = MakeMenu(app);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        app.Settings().m_prefs.byJpegQuality = 'U';
        // Opening through the dispatcher also loads the menu: quality 'U' shows up as option 2
        // without a direct call to the bridge. An answer of 0 means that the command was taken.
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_MENU, 0), 0);
        EXPECT_TRUE(app.Modes().CurrentMode() & CAMMODE_MENU);
        EXPECT_TRUE(menu.IsActive());
        EXPECT_EQ(menu.GetManager(), &app.OsdScreen().m_OsdMenuMgr);
        EXPECT_EQ(app.Painting().m_pOsdMgr, &app.OsdScreen().m_OsdMenuMgr);
        EXPECT_EQ(menu.Item(kMenuQuality).option, 2);
        // Changes the option in the menu only. The preference becomes 'Z' when command 14000
        // closes the menu, which also hands painting back to the main manager.
        menu.EditItem(kMenuQuality).option = 3;
        EXPECT_EQ(app.Commands().OnCommand(14000, 0), 0);
        EXPECT_FALSE(app.Modes().CurrentMode() & CAMMODE_MENU);
        EXPECT_FALSE(menu.IsActive());
        EXPECT_EQ(app.Painting().m_pOsdMgr, &app.OsdScreen().m_OsdMainMgr);
        EXPECT_EQ(app.Settings().m_prefs.byJpegQuality, 'Z');
        EXPECT_EQ(app.Commands().OnCommand(14000, 0), 1) << "a closed menu takes no menu id";
    });
}

TEST_F(MenuBridgeTest, OneOfTheShootOptionRowsStays) {
    // Each value gets a fresh camera, so the rows chosen for one setting cannot carry over into
    // the next.
    for (ce::DWORD navi : {0u, 1u}) {
        InFreshCamera([&](CZuCameraApp& app) {
            CZuOSDMenu& menu = MakeMenu(app);
            app.Settings().m_prefs.dwEnableNaviShootOption = navi;
            app.MenuBridge().LoadMenuValues();
            app.MenuBridge().FillMenuItems();
            // The rows are counted in the menu's stored table, after FillMenuItems has settled
            // them. Counting both items shows that one is present exactly once and the other is
            // gone.
            const std::int32_t* table = menu.StoredTable(0, 1);
            const auto count = [table](int item) { return std::count(table, table + kMenuPageEntries, item); };
            EXPECT_EQ(count(kMenuShootOption), navi ? 0 : 1) << navi;
            EXPECT_EQ(count(kMenuNaviShootOption), navi ? 1 : 0) << navi;
        });
    }
}

}  // namespace
}  // namespace camera::test
