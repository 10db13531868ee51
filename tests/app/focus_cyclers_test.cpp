// The auto focus with its indicator and the focus events, the setting cyclers with the controls
// that show them, the zoom with its factor text, the profile search's controls, the driver
// properties of brightness, metering and the adjustments' restore, and the viewer's start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/camera_threads.h"
#include "app/command_ids.h"
#include "app/control_panels.h"
#include "app/driver_connection.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/recording.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "device/stand_ins.h"
#include "display/osd_command.h"
#include "platform/debug/debug_sink.h"
#include "platform/text.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/app/recording_osd.h"

namespace camera::test {
namespace {

using testing::ElementsAre;

class FocusCyclersTest : public CameraModesTest {
protected:
    // The body with the recording manager as the current set, the driver open.
    void InCyclers(const std::function<void(CZuCameraApp&, RecordingOsd&)>& body) {
        InFreshCamera([&](CZuCameraApp& app) {
            RecordingOsd osd;
            // The app keeps a pointer to this local object, so it has to be taken back before the
            // lambda ends and the object dies.
            app.Painting().SetOsdMgr(&osd);
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            // Drops whatever opening the driver logged, so that a test can match the whole list of
            // properties from its first entry.
            driver().calls().Clear();
            // A failed ASSERT inside the body returns from the body alone, so the display is still
            // detached afterwards.
            body(app, osd);
            app.Painting().SetOsdMgr(nullptr);
        });
    }
    // Entries keep the order of the calls and read "Camera_SetProperty(property, value) = result",
    // which is why the tests can compare them as plain text.
    std::vector<std::string> Properties() { return Calls("Camera_SetProperty"); }
};

// The focus start arms its timers and shows the indicator; a cancel takes every bit, the usable
// one too, and hides it.
TEST_F(FocusCyclersTest, StartAndCancelOfTheFocus) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
        app.MainWindow().SetFocusState(AF_USABLE);
        app.SettingCyclers().StartAutoFocus();
        // The start adds its bit to those already set: AF_USABLE from the line above has to
        // survive.
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE | AF_FOCUSING);
        // The indicator is already visible here but carries the frame for no result; the locked or
        // failed frame comes with a later focus event.
        EXPECT_EQ(osd.frames[IDC_OSD_FOCUS], kFocusFrameNone);
        EXPECT_TRUE(osd.shown[IDC_OSD_FOCUS]);
        EXPECT_THAT(Properties(), ElementsAre("Camera_SetProperty(15, 1) = 1"));
        // Two timers run side by side, one for the blinking within 300 ms and one that ends a
        // focus without an answer within 10 s.
        EXPECT_TRUE(TimerDueWithin(app.MainWindow().m_hWnd, kTimerFocusBlink, 300));
        EXPECT_TRUE(TimerDueWithin(app.MainWindow().m_hWnd, kTimerFocusTimeout, 10000));
        driver().calls().Clear();
        // Sets further bits on top of AF_USABLE and AF_FOCUSING, so that the zero below proves the
        // cancel clears the whole state and not just what the start had added.
        app.MainWindow().AddFocusState(AF_LOCK_A | AF_LOCK_B | AF_BUSY);
        app.SettingCyclers().CancelAutoFocus();
        EXPECT_EQ(app.MainWindow().AutoFocusState(), 0u);
        EXPECT_FALSE(osd.shown[IDC_OSD_FOCUS]);
        EXPECT_THAT(Properties(), ElementsAre("Camera_SetProperty(15, 0) = 1"));
        // The window asked for is longer than the 10000 ms of the start, so a time-out timer still
        // armed would be found.
        EXPECT_FALSE(TimerDueWithin(app.MainWindow().m_hWnd, kTimerFocusTimeout, 11000));
    });
}

// A result shows its frame; the capture follows it unless the half press started the focus
// and no full press came. Under the self-timer, or with no focusing running, only the full
// press's bit goes.
TEST_F(FocusCyclersTest, AFocusResultShowsAndCapturesAsThePressesSay) {
    struct Case {
        const char* name;
        int event;
        ce::DWORD stateBefore;  // with AF_USABLE
        ce::DWORD mode;
        int frame;              // -1: none shown
        bool captures;
        ce::DWORD stateAfter;
    };
    // In the rows, AF_LOCK_B is gone afterwards wherever it was set, and AF_LOCK_A is added when a
    // result is shown, which is how a second result is told from the first. AF_BUSY stays and
    // holds the capture back. For example AF_FOCUSING | AF_LOCK_B with a failure ends as
    // AF_FOCUSING | AF_LOCK_A and captures, while AF_FOCUSING | AF_BUSY with a lock shows the
    // frame and does not capture.
    const Case cases[] = {
        {"full press, locked", kFocusEventLock, AF_FOCUSING, CAMMODE_PREVIEW, kFocusFrameLocked, true,
         AF_USABLE | AF_FOCUSING | AF_LOCK_A},
        {"full press, failed", kFocusEventFailed, AF_FOCUSING, CAMMODE_PREVIEW, kFocusFrameFailed, true,
         AF_USABLE | AF_FOCUSING | AF_LOCK_A},
        {"half press, locked", kFocusEventLock, AF_FOCUSING | AF_BUSY, CAMMODE_PREVIEW, kFocusFrameLocked, false,
         AF_USABLE | AF_FOCUSING | AF_LOCK_A | AF_BUSY},
        {"half press then full, failed", kFocusEventFailed, AF_FOCUSING | AF_LOCK_B, CAMMODE_PREVIEW,
         kFocusFrameFailed, true, AF_USABLE | AF_FOCUSING | AF_LOCK_A},
        {"shown already", kFocusEventLock, AF_FOCUSING | AF_LOCK_A | AF_BUSY, CAMMODE_PREVIEW, -1, false,
         AF_USABLE | AF_FOCUSING | AF_LOCK_A | AF_BUSY},
        {"self-timer", kFocusEventLock, AF_FOCUSING | AF_LOCK_B, CAMMODE_PREVIEW | CAMMODE_SELFTIMER, -1, false,
         AF_USABLE | AF_FOCUSING},
        // The touch-focus spot moved in preview: nobody waits for the result.
        {"nobody focusing, locked", kFocusEventLock, 0, CAMMODE_PREVIEW, -1, false, AF_USABLE},
        {"nobody focusing, failed", kFocusEventFailed, AF_LOCK_B, CAMMODE_PREVIEW, -1, false, AF_USABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
            // The mode is written straight into its field, so the row gets these bits without
            // starting a view.
            app.Modes().m_dwCurrentMode = c.mode;
            app.MainWindow().SetFocusState(AF_USABLE | c.stateBefore);
            app.SettingCyclers().OnFocusEvent(c.event);
            // Asks with count because operator[] would add an entry for the indicator and so hide
            // that nothing was sent.
            if (c.frame < 0) {
                EXPECT_EQ(osd.frames.count(IDC_OSD_FOCUS), 0u);
            } else {
                EXPECT_EQ(osd.frames[IDC_OSD_FOCUS], c.frame);
                EXPECT_TRUE(osd.shown[IDC_OSD_FOCUS]);
            }
            // A lock stops the driver's focus; a failure leaves it to the time-out's kill.
            const bool stops = c.frame == kFocusFrameLocked;
            EXPECT_EQ(Properties().size(), stops ? 1u : 0u);
            // The capture shows as a WM_COMMAND waiting in the window's queue, so it can be
            // checked without a picture being taken.
            EXPECT_EQ(Posted(app.MainWindow().m_hWnd, ce::WM_COMMAND), c.captures);
            EXPECT_EQ(app.MainWindow().AutoFocusState(), c.stateAfter);
        });
    }
}

// The half press focuses with its own bit; its release undoes the focus unless a full press
// came; with ShootOption 1 it captures at once.
TEST_F(FocusCyclersTest, TheHalfPressAndItsRelease) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Commands().SetOsdShowState(3);
        // AF_LOCK_B stands for a full press left over from before. The half press has to drop it,
        // or the release below would take the focus for one that a full press still needs.
        app.MainWindow().SetFocusState(AF_USABLE | AF_LOCK_B);
        app.SettingCyclers().OnFocusEvent(kFocusEventPressed);
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE | AF_BUSY | AF_FOCUSING);
        EXPECT_TRUE(osd.shown[IDC_OSD_FOCUS]);
        // No full press came in between, so the release takes away both AF_BUSY and AF_FOCUSING
        // and hides the indicator.
        app.SettingCyclers().OnFocusEvent(kFocusEventRelease);
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE);
        EXPECT_FALSE(osd.shown[IDC_OSD_FOCUS]);
        // The press sends 1 to property 15; the release sends 0 and then 2, in that order.
        EXPECT_THAT(Properties(), ElementsAre("Camera_SetProperty(15, 1) = 1", "Camera_SetProperty(15, 0) = 1",
                                              "Camera_SetProperty(15, 2) = 1"));
        // The second camera takes no focus.
        app.Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 2);
        app.SettingCyclers().OnFocusEvent(kFocusEventPressed);
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE);
        // Back to the main camera first, as the second one would refuse the press and hide the
        // effect of ShootOption.
        app.Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
        app.Settings().m_prefs.dwShootOption = 1;
        app.SettingCyclers().OnFocusEvent(kFocusEventPressed);
        // The state stays at AF_USABLE although the press did something: the capture is posted
        // without a focus run before it.
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE);
        EXPECT_TRUE(Posted(app.MainWindow().m_hWnd, ce::WM_COMMAND));
    });
}

// A step without a value goes round 1, 2, 16, 4, 8 and back to 1, an order that does not follow
// the numbers, with the icons 0 to 4 in the same order. A value other than 0 is taken as the new
// balance directly.
TEST_F(FocusCyclersTest, WhiteBalanceCyclesWithItsIcon) {
    struct Case {
        ce::BYTE before;
        ce::DWORD value;
        ce::BYTE after;
        int icon;
    };
    // The row that starts at 3 is a balance outside the round: it stays as it is and gets icon 0.
    // The last row gives the value 8, so the balance goes from 1 straight to 8 without passing 2,
    // 16 and 4.
    const Case cases[] = {{1, 0, 2, 1}, {2, 0, 16, 2}, {16, 0, 4, 3}, {4, 0, 8, 4}, {8, 0, 1, 0}, {3, 0, 3, 0}, {1, 8, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.before} << " value " << c.value);
        InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
            app.Settings().m_prefs.byWhiteBalance = c.before;
            app.Settings().m_prefs.byEffect = 1;
            // Starts away from the 2 expected below, so that the check shows the cycler really
            // wrote it.
            app.Settings().m_prefs.byLastAdjustment = 10;
            // Set up while the old balance still stands, so a cell that shows the new icon
            // afterwards got it from the cycler.
            app.ControlPanels().SetupControlPanels();
            app.SettingCyclers().CycleWhiteBalance(1, c.value);
            EXPECT_EQ(app.Settings().m_prefs.byWhiteBalance, c.after);
            EXPECT_EQ(app.Settings().m_prefs.byLastAdjustment, 2);
            EXPECT_EQ(CamSettingCyclers::WhiteBalanceIconOf(c.after), c.icon);
            // The exposure panel's white-balance cell shows it too, unless a value was given.
            const CZuEVControlPanel& panel = app.ControlPanels().m_EVControlPanel;
            int cell = -1;
            // The cell is looked up by its command, so the test does not depend on where the panel
            // places it; the check below stops the body before an index of -1 could be used.
            for (int i = 0; i < panel.GetCellCount(); ++i)
                if (panel.GetCell(i).m_dwCommandId == IDC_CMD_WHITE_BALANCE) cell = i;
            ASSERT_GE(cell, 0);
            // With a given value the cell keeps 0, which is also the icon of balance 1 that this
            // row starts from.
            EXPECT_EQ(panel.GetCell(cell).m_nState, c.value == 0 ? c.icon : 0);
            // The driver takes the balances it knows.
            if (c.after == 1 || c.after == 2 || c.after == 4 || c.after == 8) {
                // Looks for the entry anywhere in the list, since the cycler may send other
                // properties too. For 16 and 3 the test makes no claim about the driver.
                EXPECT_THAT(Properties(), testing::Contains("Camera_SetProperty(2, " + std::to_string(c.after) + ") = 1"));
            }
        });
    }
}

// Off, 2 s, 10 s, off: the count-down's seconds set before the first count-down, the icon's
// frame, shown only with a setting and the controls up.
TEST_F(FocusCyclersTest, SelfTimerCyclesWithItsIcon) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
        // The profile has to allow the self-timer; without this bit a step changes nothing, as the
        // end of the test shows.
        app.Settings().m_profiles[0].dwProperty |= PROP_SELFTIMER;
        app.Commands().SetOsdShowState(3);
        const std::pair<ce::LONG, bool> steps[] = {{2, true}, {10, true}, {0, false}};
        ce::DWORD setting = 0;
        for (const auto& [left, shown] : steps) {
            // Follows the setting by hand: 1, 2, then 0 again. The app keeps it in two bits of
            // m_dwSelfTimer from bit 2 on, and the icon's frame is the same number.
            setting = (setting + 1) % 3;
            app.SettingCyclers().CycleSelfTimer(1);
            EXPECT_EQ(CamBits(app.Modes().m_dwSelfTimer, 2, 2), setting);
            EXPECT_EQ(app.Timers().m_nSelfTimerLeft, left);
            EXPECT_EQ(osd.frames[IDC_CMD_SELFTIMER_NEXT], static_cast<int>(setting));
            EXPECT_EQ(osd.shown[IDC_CMD_SELFTIMER_NEXT], shown);
        }
        // Hidden while the controls are not up; nothing during the count-down.
        app.SettingCyclers().CycleSelfTimer(1);
        app.Commands().SetOsdShowState(2);
        // An argument of 0 refreshes the icon without a step. The setting went from 0 to 1 just
        // before and has to be 1 still after this call and after the refused step below.
        app.SettingCyclers().CycleSelfTimer(0);
        EXPECT_FALSE(osd.shown[IDC_CMD_SELFTIMER_NEXT]);
        app.Modes().AddMode(CAMMODE_SELFTIMER);
        app.SettingCyclers().CycleSelfTimer(1);
        EXPECT_EQ(CamBits(app.Modes().m_dwSelfTimer, 2, 2), 1u);
        // A profile without the self-timer hides it and keeps the setting.
        app.Modes().RemoveMode(CAMMODE_SELFTIMER);
        // With the count-down over, the profile's missing bit is the one thing left that can
        // refuse the step.
        app.Settings().m_profiles[0].dwProperty &= ~PROP_SELFTIMER;
        app.Commands().SetOsdShowState(3);
        app.SettingCyclers().CycleSelfTimer(1);
        // The setting survives under a profile that cannot use it, so the icon's being hidden does
        // not mean the self-timer is off.
        EXPECT_EQ(CamBits(app.Modes().m_dwSelfTimer, 2, 2), 1u);
        EXPECT_FALSE(osd.shown[IDC_CMD_SELFTIMER_NEXT]);
    });
}

// Main, second, second mirrored, main; the icon 0, 1, 2, 0, shown only for the second camera.
TEST_F(FocusCyclersTest, CameraCyclesWithItsIcon) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
        // This sensor type gives the app its second camera; type 0, set at the end, takes it away
        // again.
        app.Settings().SetSensorType(0x1000);
        app.Commands().SetOsdShowState(3);
        struct Step {
            int camera;
            ce::DWORD mirror;
            int icon;
        };
        // Three steps make a round although there are two cameras, because the second camera
        // appears twice, first plain and then mirrored. The state to compare is therefore the pair
        // of camera and mirror.
        for (const Step& s : {Step{2, 0, 1}, Step{2, 1, 2}, Step{1, 0, 0}}) {
            // The second argument is 0 here; with 1 the switch also restarts the view, which
            // AnAppliedCameraSwitchRestartsTheView checks.
            app.SettingCyclers().SwitchCamera(1, 0);
            EXPECT_EQ(app.Modes().ActiveCamera(), s.camera);
            EXPECT_EQ(app.Modes().m_bMirror, s.mirror);
            EXPECT_EQ(osd.frames[IDC_CMD_SWITCH_CAMERA], s.icon);
            EXPECT_EQ(osd.shown[IDC_CMD_SWITCH_CAMERA], s.camera == 2);
        }
        // Without a second camera nothing changes.
        app.Settings().SetSensorType(0);
        app.SettingCyclers().SwitchCamera(1, 0);
        // The round had ended on the main camera, so a switch that was not refused would have
        // given 2 here.
        EXPECT_EQ(app.Modes().ActiveCamera(), 1);
    });
}

// The flash of a still profile, the light of the others; without a flash both go.
TEST_F(FocusCyclersTest, FlashTogglesTheDriversLight) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
        app.Modes().AddState(STATE_FLASH_AVAILABLE);
        app.SettingCyclers().ToggleFlashLight(1);
        // The still profile's flash is bit 0x1; the light of a video profile, further down, is bit
        // 0x2. The driver's light is checked apart from the bits because the two can differ.
        EXPECT_EQ(app.DriverConnection().m_dwFlashBits, 0x1u);
        EXPECT_EQ(osd.frames[IDC_CMD_FLASH], 1);
        EXPECT_TRUE(driver().lightOn());
        app.SettingCyclers().ToggleFlashLight(1);
        EXPECT_EQ(app.DriverConnection().m_dwFlashBits, 0u);
        EXPECT_FALSE(driver().lightOn());
        // Assigns the whole property word, so the still bit goes and the profile counts as video
        // with a flash on the main camera.
        app.Settings().m_profiles[0].dwProperty = PROP_VIDEO | PROP_FLASH_MAIN;
        app.SettingCyclers().ToggleFlashLight(1);
        EXPECT_EQ(app.DriverConnection().m_dwFlashBits, 0x2u);
        // A profile that allows none shows it off.
        app.Settings().m_profiles[0].dwProperty = PROP_VIDEO;
        app.SettingCyclers().ToggleFlashLight(1);
        // The bit stays although the light is off and the icon shows 0: a profile without a flash
        // does not erase the setting.
        EXPECT_EQ(app.DriverConnection().m_dwFlashBits, 0x2u);
        EXPECT_EQ(osd.frames[IDC_CMD_FLASH], 0);
        EXPECT_FALSE(driver().lightOn());
        app.Modes().RemoveState(STATE_FLASH_AVAILABLE);
        // Once the flash itself is gone, even a call with 0 clears the bits and hides the icon,
        // unlike the profile case above.
        app.SettingCyclers().ToggleFlashLight(0);
        EXPECT_EQ(app.DriverConnection().m_dwFlashBits, 0u);
        EXPECT_FALSE(osd.shown[IDC_CMD_FLASH]);
    });
}

// The end of the zoom range depends on the profile's kind, its size code and the camera. An end of
// 0 leaves a single step, so that camera cannot zoom at that size.
TEST_F(FocusCyclersTest, ZoomTableOfProfileSizeAndCamera) {
    struct Case {
        ce::DWORD kind;
        ce::DWORD property;
        ce::DWORD size;
        int camera;
        ce::LONG last;  // -1: left as given
    };
    // Compare rows that differ in one field: a photo of size 0x40 gives 21 on the main camera and
    // 0 on the second. The two rows with -1 have no entry, one for its size and one because its
    // property lacks PROP_VIDEO.
    const Case cases[] = {
        {CAPTYPE_CONTACT, PROP_STILL, 0x40, 1, 21}, {CAPTYPE_CONTACT, PROP_STILL, 0x10, 1, 51},
        {CAPTYPE_CONTACT, PROP_STILL, 0x10, 2, 0},  {CAPTYPE_PHOTO, PROP_STILL, 0x4, 1, 51},
        {CAPTYPE_PHOTO, PROP_STILL, 0x10, 2, 0},    {CAPTYPE_PHOTO, PROP_STILL, 0x40, 1, 21},
        {CAPTYPE_PHOTO, PROP_STILL, 0x40, 2, 0},    {CAPTYPE_PHOTO, PROP_STILL, 0x800, 2, 21},
        {CAPTYPE_PHOTO, PROP_STILL, 0x20, 1, 20},   {CAPTYPE_PHOTO, PROP_STILL, 0x2, 1, -1},
        {CAPTYPE_VIDEO, PROP_VIDEO, 0x8, 1, 20},    {CAPTYPE_VIDEO, PROP_VIDEO, 0x8, 2, 0},
        {CAPTYPE_VIDEO, PROP_VIDEO, 0x40, 2, 20},   {CAPTYPE_VIDEO, 0, 0x40, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " size " << std::hex << c.size << " camera " << c.camera);
        InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
            CaptureProfile& profile = app.Settings().m_profiles[0];
            profile.dwKind = c.kind;
            profile.dwProperty = c.property;
            // The sizes are indexed by the camera's number itself, 1 or 2, not by a number counted
            // from 0.
            profile.dwSizeCode[c.camera] = c.size;
            app.Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, static_cast<ce::DWORD>(c.camera));
            // Both start with values the table does not hold: 7 shows that first is written each
            // time, and -1 shows whether last was touched.
            ce::LONG first = 7, last = -1;
            app.SettingCyclers().GetZoomTable(first, last);
            EXPECT_EQ(first, 0);
            EXPECT_EQ(last, c.last);
        });
    }
}

// The step clamped to the range, the factor text in tenths; at an end a beep and no change.
TEST_F(FocusCyclersTest, ZoomStepsToTheEndsOfItsRange) {
    struct Case {
        const char* name;
        ce::DWORD size;
        int camera;
        ce::BYTE before;
        int direction;
        int count;
        int result;
        ce::BYTE after;
        const char* text;
        bool beeps;
        bool sends;
    };
    // The ends are those of the zoom table: 51 for size 0x4 and 21 for 0x40 on the main camera, 0
    // for 0x40 on the second. So 48 + 5 = 53 becomes 51, and 3 - 5 = -2 becomes 0; both count as a
    // change and return 1. A step that starts at an end returns 0. Without a direction, 30 is
    // pulled down to 21 and returns 1 but is not sent to the driver.
    const Case cases[] = {
        {"in past the end", 0x4, 1, 48, 1, 5, 1, 51, "5.1 X", false, true},
        {"in at the end", 0x4, 1, 51, 1, 1, 0, 51, "5.1 X", true, false},
        {"out below the start", 0x4, 1, 3, -1, 5, 1, 0, "0.0 X", false, true},
        {"out at the start", 0x4, 1, 0, -1, 1, 0, 0, "0.0 X", true, false},
        {"one step in", 0x40, 1, 10, 1, 1, 1, 11, "1.1 X", false, true},
        {"a second camera of one step", 0x40, 2, 0, 1, 1, 0, 0, "0.0 X", true, false},
        {"no change clamps", 0x40, 1, 30, 0, 1, 1, 21, "2.1 X", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
            app.Settings().m_profiles[0].dwSizeCode[c.camera] = c.size;
            app.Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, static_cast<ce::DWORD>(c.camera));
            app.Settings().m_prefs.byZoomStep = c.before;
            device().windows().ClearBeeps();
            // The first argument says whether a step is wanted at all; just the last row passes
            // false.
            EXPECT_EQ(app.SettingCyclers().SetZoom(c.direction != 0, c.direction, c.count), c.result);
            EXPECT_EQ(app.Settings().m_prefs.byZoomStep, c.after);
            // The step is held twice, in the preferences and in the cycler, and the two have to
            // agree, also after a refused step.
            EXPECT_EQ(app.SettingCyclers().m_nZoomIndex, c.after);
            EXPECT_EQ(ce::WideToUtf8(app.SettingCyclers().m_szZoomText), c.text);
            // The text is sent even when the step was refused, and back() below needs at least one
            // entry.
            ASSERT_FALSE(osd.sent.empty());
            EXPECT_EQ(osd.sent.back().id, IDC_OSD_ZOOM_FACTOR);
            EXPECT_EQ(osd.sent.back().text, c.text);
            EXPECT_EQ(Beeps(), c.beeps ? std::vector<ce::UINT>{0xFFFFFFFF} : std::vector<ce::UINT>{});
            // Compares the last property alone, so others sent before it do not matter to the row.
            const std::vector<std::string> sent = Properties();
            EXPECT_EQ(!sent.empty() && sent.back() == "Camera_SetProperty(35, " + std::to_string(c.after) + ") = 1",
                      c.sends);
        });
    }
}

// The mode picture, the name and their overlay twins, in their order.
TEST_F(FocusCyclersTest, AProfileSearchShowsItsModeInOrder) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd& osd) {
        CaptureProfile& burst = app.Settings().m_profiles[1];
        const std::u16string name = u"Burst";
        std::copy(name.begin(), name.end(), burst.szName);
        app.SettingCyclers().SearchCaptureMode(0, 1);
        EXPECT_EQ(app.Settings().Profile(), 1);
        // The profile's kind is also kept in eight bits of the state flags, which have to follow
        // the profile.
        EXPECT_EQ(CamBits(app.Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8), CAPTYPE_BURST);
        // Reduces each entry to its control and command, so that the match covers the whole
        // sequence: four entries, none missing and none extra.
        std::vector<std::pair<int, int>> order;
        for (const auto& sent : osd.sent) order.emplace_back(sent.id, sent.command);
        EXPECT_THAT(order, ElementsAre(std::pair{IDC_OSD_CAPTURE_MODE, int{kOsdCmdSetFrame}},
                                       std::pair{IDC_OSD_PROFILE_NAME, int{kOsdCmdSetText}},
                                       std::pair{IDC_OSD_CAPTURE_MODE_TWIN, int{kOsdCmdSetFrame}},
                                       std::pair{IDC_OSD_PROFILE_NAME_TWIN, int{kOsdCmdSetText}}));
        EXPECT_EQ(osd.frames[IDC_OSD_CAPTURE_MODE], 6);  // the burst kind's picture
        // Entry 1 is the profile's name, by the order just checked.
        EXPECT_EQ(osd.sent[1].text, "Burst");
    });
}

// On the second camera the search moves on to a profile it takes, or once round.
TEST_F(FocusCyclersTest, TheSecondCameraSearchesForAProfileItTakes) {
    struct Case {
        const char* name;
        ce::DWORD secondOf0, secondOf1;
        ce::UINT switchCode;
        int start;
        int after;
        std::size_t lines;
    };
    // One log line is written for each move to another profile. With two profiles and none that
    // fits, the search goes from 1 to 0 and back to 1, which makes two lines, and it ends where it
    // began. A start profile that fits needs no move and logs nothing.
    const Case cases[] = {
        {"takes the first", PROP_MENU_MASK2, 0, 0, 0, 0, 0},
        {"moves up and wraps", PROP_MENU_MASK2, 0, 2, 1, 0, 1},
        {"moves down", 0, PROP_MENU_MASK2, 6, 0, 1, 1},
        {"none: once round", 0, 0, 2, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
            // PROP_MENU_MASK2 marks a profile the second camera takes; it is added to the bits the
            // profile already has.
            app.Settings().m_profiles[0].dwProperty |= c.secondOf0;
            app.Settings().m_profiles[1].dwProperty |= c.secondOf1;
            app.Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 2);
            device().debug().Clear();
            app.SettingCyclers().SearchCaptureMode(c.switchCode, c.start);
            EXPECT_EQ(app.Settings().Profile(), c.after);
            std::size_t lines = 0;
            // rfind with position 0 tests whether the line begins with this text, and the result,
            // 0 or 1, is added to the count.
            for (const std::string& line : LogLines()) lines += line.rfind("[Dir-IR] Search suitalbe capture mode : ", 0) == 0;
            EXPECT_EQ(lines, c.lines);
        });
    }
}

// What brightness, metering and the adjustments' restore send the driver, in order.
TEST_F(FocusCyclersTest, DriverPropertiesOfBrightnessMeteringAndRestore) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
        PreferencesRecord& r = app.Settings().m_prefs;
        r.nBrightnessMain = 5;
        r.nBrightnessSecond = 3;
        // A value of -1 means the stored brightness is used; any other, as in the next call,
        // replaces it.
        EXPECT_EQ(app.SettingCyclers().SetBrightness(1, 1, -1), 1);
        EXPECT_EQ(app.SettingCyclers().SetBrightness(1, 0, 2), 1);
        EXPECT_EQ(r.nBrightnessSecond, 2) << "both cameras hold the value";
        // Writes a 9 past the cycler. The call below refuses it with a beep and the result 0, and
        // leaves the stored number alone.
        r.nBrightnessMain = 9;
        device().windows().ClearBeeps();
        EXPECT_EQ(app.SettingCyclers().SetBrightness(1, 1, -1), 0);
        EXPECT_EQ(Beeps(), std::vector<ce::UINT>{1});
        EXPECT_EQ(r.nBrightnessMain, 9);
        // The same stored 9 gives no refusal when the first argument is 0.
        EXPECT_EQ(app.SettingCyclers().SetBrightness(0, 1, -1), 1);
        // The low part holds the mode. A call with -1 moves it from 1 to 0, and the 0x10 above it
        // has to stay.
        r.dwMeteringMode = 0x11;
        app.SettingCyclers().SetMeteringMode(0, 1, -1);
        EXPECT_EQ(r.dwMeteringMode, 0x10u);
        app.SettingCyclers().SetMeteringMode(0, 1, 1);
        app.SettingCyclers().SetMeteringMode(0, 0, 1);  // not applied: nothing
        app.SettingCyclers().SetMeteringMode(0, 1, 3);  // above 1: the first mode
        // Four different values, so a restore into the wrong place would show. The targets lie one
        // index higher than the sources, and the sharpness goes to index 5.
        r.nSavedAdjust[0] = 2;
        r.nSavedAdjust[1] = 4;
        r.nSavedAdjust[2] = 5;
        r.nSavedSharpness = 1;
        app.SettingCyclers().RestoreImageAdjustDefaults();
        EXPECT_EQ(r.nAdjust[1], 2);
        EXPECT_EQ(r.nAdjust[2], 4);
        EXPECT_EQ(r.nAdjust[3], 5);
        EXPECT_EQ(r.nAdjust[5], 1);
        // Matching the full list also proves what was not sent: the metering call that was not
        // applied leaves no entry. Property 12 gets the mode plus one: mode 0 as 1, mode 1 as 2,
        // and the 3, taken as mode 0, as 1 again.
        EXPECT_THAT(Properties(), ElementsAre("Camera_SetProperty(5, 5) = 1", "Camera_SetProperty(5, 1) = 1",
                                              "Camera_SetProperty(12, 1) = 1", "Camera_SetProperty(12, 2) = 1",
                                              "Camera_SetProperty(12, 1) = 1", "Camera_SetProperty(4, 1) = 1",
                                              "Camera_SetProperty(6, 3) = 1", "Camera_SetProperty(9, 0) = 1"));
    });
}

// The last capture in its program, or the save folder; a file no program takes, the box.
TEST_F(FocusCyclersTest, TheViewerStartsWithItsCommandLine) {
    struct Case {
        const char* name;
        const char16_t* last;  // made in the documents folder; null: none
        bool album;
        ce::BOOL lastFile;
        std::vector<std::pair<std::u16string, std::u16string>> starts;
        bool box;
    };
    const std::u16string folder = u"\\My Documents\\My Pictures";
    // The extension is matched in either case, and the picture viewer and media player get the
    // path in quotes while the album gets it bare after its type. Without a last file the viewer
    // is started twice, first with an empty command line and then with the folder.
    const Case cases[] = {
        {"a JPG", u"\\My Documents\\IMG1.JPG", false, 1, {{phone::kPictureViewerPath, u"\"\\My Documents\\IMG1.JPG\""}}, false},
        {"a jpg", u"\\My Documents\\img1.jpg", false, 1, {{phone::kPictureViewerPath, u"\"\\My Documents\\img1.jpg\""}}, false},
        {"an MP4", u"\\My Documents\\v1.mp4", false, 1, {{phone::kMediaPlayerPath, u"\"\\My Documents\\v1.mp4\""}}, false},
        {"a JPG with the album", u"\\My Documents\\IMG1.JPG", true, 1,
         {{phone::kAlbumPath, u"-mode:camera -type:image \\My Documents\\IMG1.JPG"}}, false},
        {"an MP4 with the album", u"\\My Documents\\v1.MP4", true, 1,
         {{phone::kAlbumPath, u"-mode:camera -type:video \\My Documents\\v1.MP4"}}, false},
        {"a file no program takes", u"\\My Documents\\n.txt", false, 1, {}, true},
        {"the folder", nullptr, false, 0, {{phone::kPictureViewerPath, u""}, {phone::kPictureViewerPath, u"-directory:" + folder}}, false},
        {"the album", nullptr, true, 0, {{phone::kAlbumPath, u"-mode:camera -type:image "}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
            for (const ce::WCHAR* path : {phone::kPictureViewerPath, phone::kMediaPlayerPath, phone::kAlbumPath})
                phone::RegisterStandIn(device(), path);
            // The phone's registry outlives a camera's run.
            ce::RegDeleteKey(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\OrlixAlbum");
            // This registry value alone decides whether the album takes the place of the viewer
            // and the player.
            if (c.album) Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\OrlixAlbum]\n\"OrlixAlbum\"=\"1\"\n");
            ce::CreateDirectory(u"\\My Documents", nullptr);
            if (c.last) {
                // Makes an empty file, so that the last capture names something that exists in the
                // phone's storage.
                const ce::HANDLE file = ce::CreateFile(c.last, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
                ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
                ce::CloseHandle(file);
                app.Storage().SetLastCapture(CamString(c.last));
            }
            app.Storage().m_strStoragePath = CamString(folder.c_str());
            app.SettingCyclers().LaunchViewer(c.lastFile);
            EXPECT_FALSE(app.Modes().IsCameraView()) << "the camera is let go first";
            std::vector<std::pair<std::u16string, std::u16string>> starts;
            // The started programs record themselves in their own time, so the test polls every 10
            // ms for up to a second. If too few arrive, the loop ends and the comparison below
            // fails.
            for (ce::DWORD waited = 0; waited < 1000 && phone::StandInStarts(device()).size() < c.starts.size(); waited += 10)
                ce::Sleep(10);
            for (const phone::StandInStart& start : phone::StandInStarts(device()))
                starts.emplace_back(start.path, start.commandLine);
            // Two programs started together record their starts in either order.
            std::vector<std::pair<std::u16string, std::u16string>> expected = c.starts;
            std::sort(starts.begin(), starts.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(starts, expected);
            // A file that no program takes leaves the flag at 0 and puts up a message box whose
            // action leads back to the camera.
            EXPECT_EQ(app.Keys().m_bViewerLaunched, c.box ? 0u : 1u);
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, c.box ? kMsgBoxBackToCamera : 0);
        });
    }
}

// Next and previous round the loaded profiles; refusals beep and keep the profile.
TEST_F(FocusCyclersTest, SwitchCaptureModeStepsRoundTheProfiles) {
    struct Case {
        const char* name;
        int direction;
        ce::LONG profiles;
        int start;
        ce::DWORD mode;
        ce::DWORD kind;
        ce::DWORD panoramaShots;
        int result;
        int after;
        bool beeps;
    };
    // The two refusals, a request and a panorama under way, beep but still return 1; the result 0
    // belongs to a direction that is neither 1 nor 2. With one profile the step wraps onto itself,
    // which is no refusal and does not beep.
    const Case cases[] = {
        {"next", 1, 2, 0, CAMMODE_IDLE, CAPTYPE_PHOTO, 0, 1, 1, false},
        {"next wraps", 1, 2, 1, CAMMODE_IDLE, CAPTYPE_PHOTO, 0, 1, 0, false},
        {"previous wraps", 2, 2, 0, CAMMODE_IDLE, CAPTYPE_PHOTO, 0, 1, 1, false},
        {"one profile", 2, 1, 0, CAMMODE_IDLE, CAPTYPE_PHOTO, 0, 1, 0, false},
        {"no direction", 3, 2, 0, CAMMODE_IDLE, CAPTYPE_PHOTO, 0, 0, 0, false},
        {"a request that keeps its kind", 1, 2, 0, CAMMODE_IDLE | CAMMODE_IPC, CAPTYPE_PHOTO, 0, 1, 0, true},
        {"a panorama under way", 1, 2, 0, CAMMODE_IDLE, CAPTYPE_PANORAMA, 2, 1, 0, true},
        {"a panorama not begun", 1, 2, 0, CAMMODE_IDLE, CAPTYPE_PANORAMA, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
            // The count sets where the round wraps: with 2, next from 1 gives 0, and previous from
            // 0 gives 1.
            app.Settings().m_nProfileCount = c.profiles;
            app.Settings().m_profiles[0].dwKind = c.kind;
            app.Settings().SetProfile(c.start);
            app.Modes().m_dwCurrentMode = c.mode;
            // The number of shots already taken tells a panorama under way from one not begun;
            // with 0 shots the switch is allowed.
            app.Modes().SetOptionField(OPT_PANORAMA_SHOTS_SHIFT, 5, c.panoramaShots);
            device().windows().ClearBeeps();
            device().debug().Clear();
            EXPECT_EQ(app.SettingCyclers().SwitchCaptureMode(c.direction), c.result);
            EXPECT_EQ(app.Settings().Profile(), c.after);
            EXPECT_EQ(Beeps(), c.beeps ? std::vector<ce::UINT>{1} : std::vector<ce::UINT>{});
            // The refusal of a panorama also writes this line; the refusal of a request beeps
            // without it.
            EXPECT_EQ(Logged("  Not allow to switch capture mode"), c.panoramaShots != 0);
        });
    }
}

// The event thread hands each focus event over in its order; the camera-disable event ends it,
// and later focus events reach nobody.
TEST_F(FocusCyclersTest, TheEventThreadHandsTheFocusEventsOver) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
        // The events reset themselves and start unset, so one SetEvent wakes the thread once.
        for (ce::HANDLE* event : app.MainWindow().EventThreadEvents())
            *event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
        const ce::HANDLE thread = ce::CreateThread(nullptr, 0, &ProcEvents, &app, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        const ce::HWND window = app.MainWindow().m_hWnd;
        // Takes the focus messages out of the window's queue in the order they were posted and
        // leaves other messages where they are, so a second call sees just what came since.
        const auto handed = [&] {
            std::vector<ce::WPARAM> events;
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, window, WM_FOCUS_EVENT, WM_FOCUS_EVENT, ce::PM_REMOVE)) events.push_back(msg.wParam);
            return events;
        };
        for (ce::HANDLE event : {app.MainWindow().m_hAfPressedEvent, app.MainWindow().m_hAfLockEvent,
                                 app.MainWindow().m_hAfReleaseEvent}) {
            ce::SetEvent(event);
            // Gives the thread time to take one event before the next is set; set together, their
            // order could not be told from the messages.
            ce::Sleep(10);
        }
        EXPECT_THAT(handed(), ElementsAre(kFocusEventPressed, kFocusEventLock, kFocusEventRelease));
        ce::SetEvent(app.MainWindow().m_hVpdDisableCameraEvent);
        // The wait succeeds when the thread has returned, so a thread still running after a second
        // fails the test.
        EXPECT_EQ(ce::WaitForSingleObject(thread, 1000), ce::WAIT_OBJECT_0);
        EXPECT_TRUE(Posted(window, WM_CHECK_DISABLE_CAMERA));
        // The thread is gone by now, so this event stays set with nobody waiting for it and no
        // message may follow.
        ce::SetEvent(app.MainWindow().m_hAfFailedEvent);
        ce::Sleep(10);
        EXPECT_TRUE(handed().empty());
        ce::CloseHandle(thread);
        // Closed after the thread has ended, because it waits on these handles while it runs.
        app.MainWindow().CloseEventThreadEvents();
    });
}

// A step of the size: refused without a changeable size, a send in review, else the next size
// with the zoom back at its start.
TEST_F(FocusCyclersTest, SwitchCaptureSizeStepsOrRefuses) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
        CaptureProfile& profile = app.Settings().m_profiles[0];
        device().windows().ClearBeeps();
        app.SettingCyclers().SwitchCaptureSize(1);
        EXPECT_EQ(Beeps(), std::vector<ce::UINT>{0xFFFFFFFF});
        profile.dwProperty |= PROP_SIZE_CHANGEABLE;
        // 0x14 holds the two size codes 0x4 and 0x10, and the step below has to land on 0x10.
        profile.dwSupportedSizes[1] = 0x14;
        // Not 0, so that the check below shows the size step put the zoom back.
        app.Settings().m_prefs.byZoomStep = 9;
        app.SettingCyclers().SwitchCaptureSize(1);
        EXPECT_EQ(profile.dwSizeCode[1], 0x10u);
        EXPECT_EQ(app.Settings().m_prefs.byZoomStep, 0);
        EXPECT_EQ(app.Settings().m_prefs.wStillSizeCode, 0x10);
        // In review the same call must not touch the size, which stays at 0x10; it asks for a
        // confirmation instead, with action 2.
        app.Modes().m_dwCurrentMode = CAMMODE_REVIEW;
        app.SettingCyclers().SwitchCaptureSize(1);
        EXPECT_EQ(profile.dwSizeCode[1], 0x10u);
        EXPECT_EQ(app.Commands().ConfirmAction(), 2);
    });
}

// During a capture request the viewer does not start.
TEST_F(FocusCyclersTest, NoViewerDuringACaptureRequest) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
        phone::RegisterStandIn(device(), phone::kPictureViewerPath);
        // Starts the view first, so that its still being there afterwards shows the refusal came
        // before the camera was let go.
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        app.Modes().AddMode(CAMMODE_IPC);
        device().windows().ClearBeeps();
        app.SettingCyclers().LaunchViewer(0);
        EXPECT_EQ(Beeps(), std::vector<ce::UINT>{1});
        EXPECT_TRUE(app.Modes().IsCameraView());
        // A start would be recorded with some delay, so the test waits before it takes an empty
        // list as proof that none happened.
        ce::Sleep(100);
        EXPECT_TRUE(phone::StandInStarts(device()).empty());
        app.Modes().RemoveMode(CAMMODE_IPC);
    });
}

// Applied, the switch restarts the view on the chosen camera with a profile it takes.
TEST_F(FocusCyclersTest, AnAppliedCameraSwitchRestartsTheView) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
        app.Settings().SetSensorType(0x1000);
        // Profile 1 takes the second camera and profile 0 does not, so the switch has to change
        // the profile as well.
        app.Settings().m_profiles[1].dwProperty |= PROP_MENU_MASK2;
        // InCyclers has already opened the driver; closing it lets the view below open it in its
        // own way.
        app.DriverConnection().CameraDeinit();
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        // Cleared after the view is up, so the Camera_Init found below belongs to the switch and
        // not to the first start.
        driver().calls().Clear();
        app.SettingCyclers().SwitchCamera(1, 1);
        EXPECT_TRUE(Logged("Switch camera 2"));
        EXPECT_EQ(app.Settings().Profile(), 1) << "the profile the second camera takes";
        // Compares the start of the entry alone: the camera number matters here, the arguments
        // after it do not.
        EXPECT_THAT(Calls("Camera_Init"), testing::Contains(testing::StartsWith("Camera_Init(2")));
        EXPECT_EQ(driver().cameraIndex(), 2u);
        // Has to be back at 0 when the switch returns, or the app would still count as updating
        // its display.
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
    });
}

// A recording's last frame into RGB565: straight into the destination when the target lies as
// the sensor's frame, else scaled through the second buffer and copied back; every pixel the
// frame's one colour.
TEST_F(FocusCyclersTest, TheLastFrameBecomesAnRgb565Picture) {
    struct Case {
        const char* name;
        ce::BOOL scale;
        int targetWidth, targetHeight;  // the screen's way up
        int outWidth, outHeight;
        bool secondUsed;
    };
    // The target is given upright, so 48 x 64 is the sensor's 64 x 48 turned, and needs no
    // scaling. A target of 24 x 32 gives 32 x 24 pixels when scaling is asked, and is ignored when
    // it is not.
    const Case cases[] = {
        {"the sensor's size", 1, 48, 64, 64, 48, false},
        {"no scale asked", 0, 24, 32, 64, 48, false},
        {"scaled", 1, 24, 32, 32, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
            constexpr int w = 64, h = 48;
            app.DriverConnection().m_sizeSensor = CamSize(w, h);
            // A frame with full brightness and quartered colour planes: 64 * 48 = 3072 bytes of
            // brightness, then two planes of 768 bytes each, 4608 in all. Each plane is filled
            // with one value, so the picture has a single colour.
            std::vector<ce::BYTE> frame(w * h * 3 / 2, 82);
            std::fill(frame.begin() + w * h, frame.begin() + w * h * 5 / 4, ce::BYTE{90});
            std::fill(frame.begin() + w * h * 5 / 4, frame.end(), ce::BYTE{240});
            // The second buffer is filled with 0xEE, so that a write into it can be detected; the
            // destination has two bytes for each pixel.
            std::vector<ce::BYTE> save(frame.size(), 0), destination(w * h * 2, 0), second(w * h * 2, 0xEE);
            // Without a buffer to keep the frame in, the conversion refuses and returns 0.
            EXPECT_EQ(app.Recording().ConvertPreviewFrame(destination.data(), frame.data(), c.scale, c.targetWidth,
                                                               c.targetHeight, 0, second.data()),
                      0) << "no save buffer";
            app.MemoryPlan().SetSaveBuf(save.data());
            EXPECT_EQ(app.Recording().ConvertPreviewFrame(destination.data(), frame.data(), c.scale, c.targetWidth,
                                                               c.targetHeight, 0, second.data()),
                      1);
            // The plan holds a pointer to a local vector, so it is taken back before the vector
            // goes.
            app.MemoryPlan().SetSaveBuf(nullptr);
            EXPECT_TRUE(std::equal(frame.begin(), frame.end(), save.begin())) << "the frame is kept first";
            const auto* pixels = reinterpret_cast<const ce::WORD*>(destination.data());
            const ce::WORD colour = pixels[0];
            // In RGB565 the top five bits are red, from 0 to 31, so a value above 20 is a strong
            // red.
            EXPECT_GT(colour >> 11, 20) << "red";
            // Counts the pixels of the output size from the start of the destination, 32 * 24 =
            // 768 in the scaled row, so a gap between rows or an uncopied part would lower the
            // count.
            EXPECT_EQ(std::count(pixels, pixels + c.outWidth * c.outHeight, colour), c.outWidth * c.outHeight);
            // If any byte is no longer 0xEE, the second buffer was used, which is right for the
            // scaled row alone.
            EXPECT_EQ(std::count(second.begin(), second.end(), ce::BYTE{0xEE}) != static_cast<long>(second.size()),
                      c.secondUsed);
        });
    }
}

// In preview the up and down arrows zoom a step, left and right switch the profile.
TEST_F(FocusCyclersTest, TheArrowsZoomAndSwitchTheProfile) {
    InCyclers([&](CZuCameraApp& app, RecordingOsd&) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Commands().SetOsdShowState(3);
        app.Settings().m_prefs.byZoomStep = 0;
        app.Keys().OnKeyDown(ce::VK_UP, 1, 0);
        EXPECT_EQ(app.Settings().m_prefs.byZoomStep, 1);
        ce::Sleep(1000);
        app.Keys().OnKeyDown(ce::VK_DOWN, 1, 0);
        EXPECT_EQ(app.Settings().m_prefs.byZoomStep, 0);
        // Read before the right arrow is pressed, so what the profile switch sends does not enter
        // the comparison.
        EXPECT_THAT(Properties(), ElementsAre("Camera_SetProperty(35, 1) = 1", "Camera_SetProperty(35, 0) = 1"));
        ce::Sleep(1000);
        app.Keys().OnKeyDown(ce::VK_RIGHT, 1, 0);
        EXPECT_EQ(app.Settings().Profile(), 1);
    });
}

}  // namespace
}  // namespace camera::test
