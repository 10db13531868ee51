/*
 * Connects the built-in programs to the host: registers them, tells how long a closing program may
 * take, and reads the camera's message box out of its live objects. That reading goes from the
 * running process to its application object, then to the box, its manager and the controls, and a
 * missing link on the way yields no buttons.
 */
#include "host/programs.h"

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/entry.h"
#include "display/osd_manager.h"
#include "display/osd_msg_box.h"
#include "platform/modules.h"
#include "firstrun/firstrun.h"
#include "platform/process/processes.h"
#include "platform/text.h"

namespace phone::host {

void RegisterBuiltInPrograms(ce::Processes& processes) {
    RegisterFirstrun(processes);
    camera::RegisterCamera(processes);
}

ce::DWORD ShutdownTimeOf(const std::u16string& path) {
    return ce::EqualNoCase(path, camera::kCameraPath) ? camera::kCameraShutdownMs : 0;
}

std::vector<OnScreenBoxButton> CameraBoxButtons(ce::Device& device) {
    std::vector<OnScreenBoxButton> buttons;
    for (const std::shared_ptr<ce::Process>& process : device.processes().Running()) {
        if (!ce::EqualNoCase(process->path(), camera::kCameraPath)) continue;
        CZuCameraApp* app = process->FindGlobal<CZuCameraApp>();
        // The null test must come first, as the mode is read through the same pointer.
        if (!app || !(app->Modes().CurrentMode() & CAMMODE_MSGBOX)) continue;
        const CZuOSDMsgBox* box = app->Commands().m_pMsgBox;
        const CZuOSDManager* manager = box ? box->GetManager() : nullptr;
        if (!box || !box->IsShown() || !manager) continue;
        for (int slot = 0; slot < CZuOSDMsgBox::kSlots; ++slot) {
            const CZuMsgBoxItem& item = box->GetItem(slot);
            if (item.kind != kMsgBoxItemButton) continue;
            for (int index = 0; index < manager->GetCount(); ++index) {
                const CZuOSDObject* control = manager->GetItem(index);
                // Slot and control are paired by id; a hidden control is passed over and the
                // search goes on.
                if (!control || control->GetId() != item.id || control->IsHidden()) continue;
                CamRect placed = control->PlacedRect();
                control->RotateRect(placed);
                ce::WCHAR label[128] = {};
                ce::LoadString(process->module(), static_cast<ce::UINT>(item.value), label, 128);
                buttons.push_back({item.value, label, {placed.left, placed.top, placed.right, placed.bottom},
                                   slot == box->GetFocusIndex()});
                break;
            }
        }
        // Reached only by a process that passed every test above, so the buttons of two boxes are
        // never mixed.
        break;
    }
    return buttons;
}

}  // namespace phone::host
