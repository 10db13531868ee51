// The setting cyclers (app/setting_cyclers.cpp), the zoom (app/zoom.cpp), the auto focus
// (app/focus_control.cpp) and the viewer's start (app/viewer_launch.cpp): each changes one
// setting and keeps the record, the driver and the controls that show it in step. Window
// thread only; the event thread hands its focus events over by message (WM_FOCUS_EVENT).
#pragma once

#include "app/camera_area.h"
#include "platform/types.h"

// Controls of the main set the cyclers show their settings on (besides the command ids).
inline constexpr int IDC_OSD_CAPTURE_MODE = 7013;
inline constexpr int IDC_OSD_CAPTURE_MODE_TWIN = 7131;
inline constexpr int IDC_OSD_PROFILE_NAME = 6016;
inline constexpr int IDC_OSD_PROFILE_NAME_TWIN = 6060;

// The focus indicator's frames.
inline constexpr int kFocusFrameNone = 0;
inline constexpr int kFocusFrameLocked = 1;
inline constexpr int kFocusFrameFailed = 2;

// The event thread's focus events, as their index in its wait (WM_FOCUS_EVENT's wParam).
inline constexpr int kFocusEventPressed = 2;
inline constexpr int kFocusEventRelease = 3;
inline constexpr int kFocusEventLock = 4;
inline constexpr int kFocusEventFailed = 5;

class CamSettingCyclers : public CamArea {
public:
    using CamArea::CamArea;

    // With `step` the next supported capture size (`sizeCode` first when not 0); always the
    // record's size codes and, for a video profile, its frame rate follow the profile.
    void ChangeResolution(ce::BOOL step, ce::DWORD sizeCode);
    // 1 next profile, 2 previous; 0 for any other direction, else 1 (a refusal beeps).
    int SwitchCaptureMode(int direction);
    // Makes profile `index` current; on the second camera it moves on (down with bit 2 of
    // `switchCode`) to a profile that camera takes.
    void SearchCaptureMode(ce::UINT switchCode, int index);
    void SwitchCaptureSize(ce::BOOL step);
    void CycleSelfTimer(ce::BOOL step);
    void ToggleFlashLight(ce::BOOL toggle);
    // `value` 0 steps the cycle; a value given is only stored and sent.
    void CycleWhiteBalance(ce::BOOL step, ce::DWORD value);
    // `value` -1 is one step up or down; 1, 0 when nothing changed, or the driver's answer.
    int SetBrightness(ce::BOOL change, ce::BOOL up, ce::LONG value);
    // `value` -1 is the other mode.
    void SetMeteringMode(ce::BOOL ignored, ce::BOOL apply, ce::LONG value);
    void SwitchCamera(ce::BOOL toggle, ce::BOOL apply);
    void RestoreImageAdjustDefaults();

    // Zoom (app/zoom.cpp). The outputs stay as given for a size outside the table.
    void GetZoomTable(ce::LONG& first, ce::LONG& last) const;
    // 1 when the zoom step changed; at an end of the range a beep and 0.
    int SetZoom(ce::BOOL change, int direction, int count);

    // Auto focus (app/focus_control.cpp).
    void StartAutoFocus();
    void StopAutoFocus();
    void ResetAutoFocus();
    void CancelAutoFocus();
    // One of the event thread's focus events (kFocusEvent*), on the window thread.
    void OnFocusEvent(int event);

    // 1 with the last capture, else the album or the save folder (app/viewer_launch.cpp).
    void LaunchViewer(ce::BOOL lastFile);

    // The capture-mode picture's frame of a capture kind.
    static int ModeIconOf(ce::DWORD kind);
    // The exposure panel's white-balance icon of the record's byte.
    static int WhiteBalanceIconOf(ce::BYTE balance);

    ce::LONG m_nZoomCount = 1;
    ce::LONG m_nZoomIndex = 0;
    // The zoom factor's text, "%1.1f X"; control 6001 shows it.
    ce::WCHAR m_szZoomText[16] = {};

private:
    // Control 7035's frame, then shown or hidden.
    void ShowFocusIndicator(int frame, bool shown);
    void OnFocusResult(bool locked);
    bool TouchFocusApplies() const;
};
