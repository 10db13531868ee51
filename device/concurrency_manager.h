// The phone's concurrency manager, `Plovane.dll`: it decides which program may use the camera
// hardware. A program asks with gCMIsHigherPriorityAPExist (its window class and title); the
// answer is 1 while a program of higher priority holds the camera. When such a program takes
// the camera while a client holds it, the manager posts the notify message
// (gCMGetNotifyMessage) to the client's window of that class and title, and the client gives
// the camera back and calls gCMFinishRelease. Its state is held by the device.
//
// For tests and scripts: SetHigherPriorityHolder (`camera-busy on|off`) makes a program of
// higher priority hold the camera or let it go; calls() records every export's call.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "device/call_recorder.h"
#include "device/device_ini.h"
#include "device/exports/concurrency_manager_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kConcurrencyManagerName = u"Plovane.dll";
// The manager's notify message: a registered message of its own.
inline constexpr ce::UINT kCameraReleaseMessage = 0xC0A1;

class ConcurrencyManager {
public:
    CallRecorder& calls() { return calls_; }

    // A program of higher priority takes the camera (and a client holding it is told to let
    // it go) or gives it back. Call on a thread of the phone.
    void SetHigherPriorityHolder(bool held);
    bool higherPriorityHolder() const;
    // The client that holds the camera: its window class and title; empty while none does.
    std::optional<std::u16string> holderClass() const;

    // The exports' bodies, recorded.
    int IsHigherPriorityAPExist(const ce::WCHAR* className, const ce::WCHAR* title, ce::DWORD flag);
    ce::UINT GetNotifyMessage();
    ce::BOOL FinishRelease();

private:
    CallRecorder calls_;
    mutable std::mutex mutex_;
    bool held_ = false;
    std::optional<std::u16string> clientClass_;
    std::u16string clientTitle_;
};

ce::ModuleImage ConcurrencyManagerImage(const ce::WCHAR* name);
// The library's line of the boot table.
void BootConcurrencyManager(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
