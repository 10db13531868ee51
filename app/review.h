// Review of the last capture (app/review.cpp) and its sharing (app/sharing.cpp); window thread
// only.
#pragma once

#include <array>

#include "app/camera_area.h"
#include "app/sharing.h"
#include "capture/cam_dib.h"
#include "platform/types.h"

class CamReview : public CamArea {
public:
    using CamArea::CamArea;

    // Enters review with a new picture (m_sizeOsdScreen, RGB565; none keeps the stored one),
    // starting the review time with `startTimer`.
    void Switch2Review(ce::BOOL startTimer, const ce::BYTE* picture, int osdFlag);

    // The stored picture is forgotten when it lies in `bitmap`, which is about to go.
    void ForgetReviewFrameIn(const CamDIB& bitmap);

    // WM_ACTIONSCREEN: the camera view is left and the last capture read back.
    void OnActionScreen();
    // The review confirm action (bits 16..21 of m_dwOptions) carried out.
    void OnAlbumResult();
    // The send action: at once for one way, else the send menu.
    void OnSendFile();
    // 1 when the send command was carried out, 0 otherwise.
    int OnSendCommand(ce::UINT id);
    // The photo or video agents of the registry into `entries` (at most `maximum`), packed to
    // the front; 1 when the key was read to its end.
    int EnumSendCommandAgents(CSendCommandAgent* entries, int maximum, int* count, bool video);
    // The record and command line an agent is started with for the last capture.
    void BuildAgentCommandLine(SendAgentRecord& record, CamString& commandLine, const CamString& agent);
    // The delete action: the question whether to delete.
    void OnDeleteFile();
    // The last capture's own file is deleted, with `giveBackNumber` its number given back to
    // the kind's counter; false (with the failure box up) when the file stays.
    bool DeleteLastCapture(bool giveBackNumber);
    // After a contact picture is taken: the box asking to send it at once, while quick-send is
    // on and no capture request is served.
    void PromptQuickSendContact();
    // After a video-share clip: the box asking to share it at once, while its quick-send is on,
    // no capture request is served and video share is available.
    void PromptQuickVideoShare();
    // "\Windows\Wistrobel.exe" started to share the recorded video: 1, else 0 with its box.
    int StartVideoShare();

    const ce::BYTE* m_pReviewFrame = nullptr;

    std::array<CSendCommandAgent, kMaxSendAgents> m_photoAgents{};
    std::array<CSendCommandAgent, kMaxSendAgents> m_videoAgents{};
    int m_nPhotoAgents = 0;
    int m_nVideoAgents = 0;
    ce::DWORD m_bPhotoAgentsLoaded = 0;
    ce::DWORD m_bVideoAgentsLoaded = 0;
    ce::DWORD m_bMmsSizeWarned = 0;
    ce::HMODULE m_hAgentDll = nullptr;
    PFN_AssignToAgent m_pfnAssignToAgent = nullptr;

private:
    bool VideoShareAvailable() const;
    // The send menu of the kind: one command run at once, or the box of its buttons.
    void ShowSendMenu(bool video);
    // A box of the camera's (title, a formatted text, style).
    void ShowTextBox(ce::UINT titleId, const CamString& text, ce::UINT style);
    // String 30039 with " <name> ".
    static CamString CannotStartText(const CamString& name);
    int SendAgentCommand(ce::UINT id);
    int SendMms();
};
