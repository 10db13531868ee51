// Video share: whether live video sharing can be offered, from four values the phone software
// keeps (watched through window notifications), and the video-share kind's icons; the prompt
// after a recording of that kind (app/video_share.cpp). Window thread only.
#pragma once

#include <string>

#include "app/camera_area.h"
#include "platform/shell.h"
#include "platform/types.h"

class CVideoShare {
public:
    CVideoShare() = default;
    ~CVideoShare() { Unregister(); }
    CVideoShare(const CVideoShare&) = delete;
    CVideoShare& operator=(const CVideoShare&) = delete;

    // The four notifications to the owner's main window (WM_VIDEO_SHARE_STATUS); 1 when all
    // were registered, else none is kept.
    ce::BOOL Register(CZuCameraApp* owner);
    void Unregister();
    // The enabled flag, evaluated again.
    ce::BOOL Refresh();
    ce::BOOL IsEnabled() const { return m_bEnabled; }
    void SetCallActive(ce::BOOL active) { m_bLiveShare = active ? 1 : 0; }
    // The kind's icons: 7005's picture and the live-share button 7141.
    void UpdateOsd();

    // Unreadable values count as 0.
    ce::BOOL IsServiceOn();
    ce::BOOL IsServiceReady();
    ce::BOOL Is3G();
    // The number of calls under way.
    ce::DWORD IsCallActive();

    CZuCameraApp* m_pOwner = nullptr;
    ce::HREGNOTIFY m_hReadyNotify = nullptr;
    ce::HREGNOTIFY m_hOnOffNotify = nullptr;
    ce::HREGNOTIFY m_hCallCountNotify = nullptr;
    ce::HREGNOTIFY m_h3GNotify = nullptr;
    ce::DWORD m_bEnabled = 0;
    ce::DWORD m_bLiveShare = 0;
};

// Message 30039 naming a program that could not be started (its name framed as the caller
// frames it).
std::u16string ProgramNotStartedText(const ce::WCHAR* name);

class CamVideoShare : public CamArea {
public:
    using CamArea::CamArea;

    // Starts the video-share program with the command line; false when it cannot be started
    // (its box then shows).
    bool StartVideoShare(const ce::WCHAR* commandLine);

    CVideoShare m_VideoShare;
};
