// The bridge between the settings menu's items and the settings record, the capture profiles and
// the application's words (app/menu_bridge.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "platform/types.h"

class CamMenuBridge : public CamArea {
public:
    using CamArea::CamArea;

    static constexpr int kStorageSlots = 4;
    static constexpr int kNameChars = 256;

    // Every setting into its item, just before the menu opens.
    void LoadMenuValues();
    // The items that do not apply leave the pages.
    void FillMenuItems();
    // While the menu is open: the items whose effect is seen or heard at once.
    void OnStorageChanged();
    // When the menu closed with its changes kept: every item back, and the profile switched when
    // the change needs new buffers.
    void ApplyMenuValues();

    // The storage names handed to the menu.
    ce::WCHAR m_szStorageNames[kStorageSlots][kNameChars]{};

private:
    // The storage list built again; the index in word A kept below its count. The count.
    int RebuildStorages();
};
