// Keys and activation (app/keys.cpp, app/activation.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

class CamKeys : public CamArea {
public:
    using CamArea::CamArea;

    ce::LRESULT OnKeyDown(ce::UINT key, ce::UINT repeat, ce::UINT flags);
    ce::LRESULT OnKeyUp(ce::UINT key, ce::UINT repeat, ce::UINT flags);
    // state WA_INACTIVE deactivates, any other state activates.
    void OnActivate(ce::UINT state, ce::UINT minimized, ce::HWND other);
    // The on-screen box's answer r (Enter with CAMMODE_MSGBOX) and its check box.
    void OnMessageBoxAnswer(int result, bool checked);
    // An arrow key in the box: the focus to the previous or next item, painted.
    void MoveBoxFocus(int mode);
    // From the current storage upward, the first that takes a probe file becomes
    // m_strStorageName; none: main memory, index 0.
    void FindWritableStorage();
    // The photo saved again at the MMS size under its "_Resize" name, and sent.
    void ReduceAndSend();
    // An arrow key turned to the screen: the display angle (m_nOSAngle) and the OSD rotation.
    static ce::UINT RemapArrowKey(ce::UINT key, ce::LONG osAngle, ce::LONG rotation);

    // The tick of the last arrow key that acted (the repeat gate).
    ce::DWORD m_dwLastArrowTick = 0;
    // Paints reset by every activation change (the first-paint counter).
    ce::LONG m_nFirstPaintCount = 0;

    bool IsActivate() const { return m_bActivate != 0; }

    ce::DWORD m_bActivate = 0;
    ce::DWORD m_bSkipNextEnter = 0;
    ce::DWORD m_bViewerLaunched = 0;
    ce::DWORD m_dwSavedWaveVolume = 0;
    CamString m_strResizeFile;

    // The paint counts itself here; activation resets the count.
    void CountFirstPaint() { ++m_nFirstPaintCount; }
    void SetViewerLaunched(ce::DWORD value) { m_bViewerLaunched = value; }
};
