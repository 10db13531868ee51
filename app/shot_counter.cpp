// The shot counter of the kinds that take several shots: the shot being taken over the shots of
// the sequence.
#include <string>

#include "app/bit_fields.h"
#include "app/camera_modes.h"
#include "app/estimates.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/panorama.h"
#include "app/picture_theme.h"
#include "app/settings.h"
#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "platform/format.h"

using ce::DWORD;

void CamEstimates::UpdateShotCounter() {
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    if (!osd) return;
    const DWORD kind = Settings().CurrentKind();
    const DWORD mode = Modes().m_dwCurrentMode;
    const bool capturing = (mode & CAMMODE_CAPTURING) != 0;
    // The shot a press takes next, or the one just taken while the sequence runs.
    const auto shotText = [&](DWORD of) {
        const long shot = static_cast<long>(Modes().m_nFrameCount) + (capturing ? 0 : 1);
        const std::u16string text = ce::Format(u"%d/%d", static_cast<int>(shot), static_cast<int>(of));
        osd->SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
    };
    switch (kind) {
        case CAPTYPE_BURST:
            shotText(CamBits(Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6));
            break;
        case CAPTYPE_SPORT:
            shotText(Settings().m_dwDefBurstCount);
            break;
        case CAPTYPE_TEMPLATE:
            PictureTheme().UpdateTemplateCounter();
            break;
        case CAPTYPE_PANORAMA: {
            const DWORD taken = Panorama().ShotsTaken();
            const std::u16string text =
                ce::Format(u"%d/%d", static_cast<int>(taken + 1),
                           static_cast<int>(CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5)));
            osd->SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
            if (taken > 0) {
                const bool up = !Modes().m_bSuspendedByPower && !(mode & CAMMODE_MSGBOX);
                osd->SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdShow, up ? 1 : 0, 0);
                osd->SendCommand(IDC_OSD_PROMPT_CAPTURE, kOsdCmdShow, up && Settings().m_bShowPromptWord ? 1 : 0, 0);
            }
            break;
        }
        default:
            osd->SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdShow, 0, 0);
            return;
    }
    if (capturing && !(mode & CAMMODE_MSGBOX) && !osd->SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdIsShown, 0, 0)) {
        osd->SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdShow, 1, 0);
    }
}
