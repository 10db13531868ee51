// The setting cyclers (app/setting_cyclers.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "platform/types.h"

class CamSettingCyclers : public CamArea {
public:
    using CamArea::CamArea;

    // With `step` the next supported capture size (`sizeCode` first when not 0); always the
    // record's size codes and, for a video profile, its frame rate follow the profile.
    void ChangeResolution(ce::BOOL step, ce::DWORD sizeCode);
};
