// The dispatcher's commands of the review screen: the confirm actions and their steps, the
// burst pictures and the album. Window thread only.
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/review.h"
#include "app/sequences.h"
#include "app/still_road.h"
#include "app/setting_cyclers.h"
#include "platform/debug.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// The confirm actions: 0 back to the camera .. 3 the album's detail view; while a capture
// request is served 4 accept, 5 retake, 6 cancel.
constexpr int kConfirmDetailView = 3;
constexpr int kConfirmFirstIpc = 4;
constexpr int kConfirmLastIpc = 6;

}  // namespace

int CamCommands::OnConfirmCommand(UINT id, UINT) {
    int action = 0;
    if (id == IDC_CMD_REVIEW_DETAIL) {
        action = kConfirmDetailView;
    } else if (id >= IDC_CMD_IPC_ACCEPT) {
        action = kConfirmFirstIpc + static_cast<int>(id - IDC_CMD_IPC_ACCEPT);
    } else {
        action = static_cast<int>(id - IDC_CMD_REVIEW_BACK);
    }
    SetConfirmAction(action);
    Review().OnAlbumResult();
    return 0;
}

int CamCommands::OnStepConfirmCommand(UINT id, UINT) {
    int action = ConfirmAction() + (id == IDC_CMD_PREV_CONFIRM ? -1 : 1);
    if (Modes().m_dwCurrentMode & CAMMODE_IPC) {
        if (action < kConfirmFirstIpc) action = kConfirmLastIpc;
        if (action > kConfirmLastIpc) action = kConfirmFirstIpc;
        Log(u"VK_TLEFT ConfirmAction() for IPC = %d", action);
    } else {
        if (action < 0) action = kConfirmDetailView;
        if (action > kConfirmDetailView) action = 0;
        Log(u"VK_TLEFT ConfirmAction() = %d", action);
    }
    SetConfirmAction(action);
    Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
    return 0;
}

int CamCommands::OnBurstPictureCommand(UINT id, UINT) {
    const LONG count = Modes().m_nFrameCount;
    if (count > 0) {
        const LONG step = id == IDC_CMD_PREV_BURST ? count - 1 : 1;
        Modes().SetReviewIndex((Modes().m_nReviewIndex % count + step) % count);
    }
    Sequences().DrawSequenceImage(Modes().m_nReviewIndex);
    Repaint();
    Review().Switch2Review(FALSE, static_cast<const BYTE*>(StillRoad().m_dibReview.pBits), 0);
    return 0;
}

int CamCommands::OnAlbumCommand(UINT, UINT) {
    SettingCyclers().LaunchViewer(0);
    return 0;
}
