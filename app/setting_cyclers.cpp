// The setting cyclers: each steps one capture setting, or with no step refreshes what depends on it.
#include "app/camera_app.h"
#include "app/camera_log.h"

using namespace ce;

void CZuCameraApp::ChangeResolution(BOOL step, DWORD sizeCode) {
    const int index = Profile();
    if (index < 0 || index >= m_nProfileCount || index >= kMaxProfiles) return;
    CaptureProfile* profile = &m_profiles[index];
    const int camera = ActiveCamera();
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
        UpdatePreviewRect();
    }
    m_prefs.wStillSizeCode = static_cast<WORD>(size);
    m_prefs.wVideoSizeCode = static_cast<WORD>(size);
    if (profile->dwProperty & PROP_VIDEO) {
        m_prefs.dwVideoFrameRate = GetRecParam(m_prefs.byRecordFormat, size, 0, false);
    }
    // Seam: the exposure panel's size icon (cell 7008) once the control panels exist.
}
