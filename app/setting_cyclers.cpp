// The setting cyclers: each steps one capture setting, or with no step refreshes what depends on it.
#include "app/camera_modes.h"
#include "app/control_panels.h"
#include "app/estimates.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "platform/debug.h"

using namespace ce;

void CamSettingCyclers::ChangeResolution(BOOL step, DWORD sizeCode) {
    const int index = Settings().Profile();
    if (index < 0 || index >= Settings().m_nProfileCount || index >= kMaxProfiles) return;
    CaptureProfile* profile = &Settings().m_profiles[index];
    const int camera = Modes().ActiveCamera();
    if (camera < 0 || camera > 2) return;
    DWORD size = profile->dwSizeCode[camera];
    if (step && (profile->dwProperty & PROP_SIZE_CHANGEABLE)) {
        const DWORD supported = profile->dwSupportedSizes[camera];
        const bool videoSizesOnly = profile->dwCaptureFormat == 0x20;
        // A mask that holds no size this profile can take would never end the search.
        const DWORD acceptable = videoSizesOnly ? (supported & 0x2A) : supported;
        if (acceptable != 0) {
            DWORD given = sizeCode;
            for (;;) {
                size = given ? given : size * 2;
                given = 0;
                if (size == 0 || size > supported) size = supported & (~supported + 1);
                if (videoSizesOnly ? (size & 0x2A) != 0 : (size & supported) != 0) break;
            }
            profile->dwSizeCode[camera] = size;
        }
        Estimates().UpdatePreviewRect();
    }
    Settings().EditPrefs().wStillSizeCode = static_cast<WORD>(size);
    Settings().EditPrefs().wVideoSizeCode = static_cast<WORD>(size);
    if (profile->dwProperty & PROP_VIDEO) {
        Settings().EditPrefs().dwVideoFrameRate =
            Estimates().GetRecParam(Settings().m_prefs.byRecordFormat, size, 0, false);
    }
    ControlPanels().m_EVControlPanel.SetItemState(kEvPanelSizeCell, CamControlPanels::SizeIcon(size, profile->dwProperty),
                                                  1);
}
