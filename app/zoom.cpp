// The zoom: the range of steps the current profile and camera allow, and the step with its
// factor text. Window thread only.
#include <algorithm>
#include <cstdint>

#include "app/camera_modes.h"
#include "app/driver_connection.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "device/exports/camera_driver_api.h"
#include "display/osd_manager.h"
#include "platform/format.h"
#include "platform/window.h"

using namespace ce;

void CamSettingCyclers::GetZoomTable(LONG& first, LONG& last) const {
    first = 0;
    const CaptureProfile* profile = Settings().CurrentProfile();
    const int camera = Modes().ActiveCamera();
    if (!profile || (camera != 1 && camera != 2)) return;
    const DWORD size = profile->dwSizeCode[camera];
    const bool second = camera == 2;
    const auto take = [&](LONG main, LONG secondLast) { last = second ? secondLast : main; };
    if (profile->IsStill()) {
        if (profile->Kind() == CAPTYPE_CONTACT) {
            take(size == 0x40 ? 21 : 51, 0);
            return;
        }
        switch (size) {
            case 0x4: case 0x10: take(51, 0); break;
            case 0x40: take(21, 0); break;
            case 0x80: case 0x200: case 0x400: case 0x800: take(21, 21); break;
            case 0x8: case 0x20: take(20, 20); break;
            default: break;
        }
    } else if (profile->dwProperty & PROP_VIDEO) {
        const bool small = size == 0x2 || size == 0x8 || size == 0x10 || size == 0x20;
        take(20, small ? 0 : 20);
    }
}

int CamSettingCyclers::SetZoom(BOOL change, int direction, int count) {
    LONG z = Settings().m_prefs.byZoomStep;
    const LONG entry = z;
    LONG first = 0, last = 0;
    GetZoomTable(first, last);
    m_nZoomCount = last + 1;
    m_nZoomIndex = z;
    const auto showFactor = [this](LONG step) {
        // Both of the driver's zoom tables number their steps by their index: tenths.
        ce::swprintf(m_szZoomText, std::size(m_szZoomText), u"%1.1f X", static_cast<double>(step) / 10.0);
        if (CZuOSDManager* osd = Painting().m_pOsdMgr)
            osd->SendCommand(IDC_OSD_ZOOM_FACTOR, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(m_szZoomText));
    };
    if (change && direction != 0) {
        if ((direction > 0 && z == last) || (direction < 0 && z == first)) {
            showFactor(z);
            OsdScreen().UpdateOsdScreen(0);
            MessageBeep(0xFFFFFFFF);
            return 0;
        }
        z = direction > 0 ? std::min(z + count, last) : (first + count > z ? first : z - count);
        m_nZoomIndex = z;
        Settings().EditPrefs().byZoomStep = static_cast<BYTE>(z);
        DWORD property = static_cast<DWORD>(z);
        if (DriverConnection().m_pfnCameraSetProperty)
            DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_ZOOM, &property);
    } else {
        z = std::clamp(z, first, std::max(first, last));
        m_nZoomIndex = z;
        Settings().EditPrefs().byZoomStep = static_cast<BYTE>(z);
    }
    showFactor(z);
    return z != entry ? 1 : 0;
}
