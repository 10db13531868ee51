// The phone a fuzz target runs its inputs on: a copy of the factory image booted as phone-sim
// boots it, on the virtual clock, once a process. Each input starts from the factory registry
// and files and an empty debug sink, and a camera it starts has ended before the next input,
// so that one input's run never depends on the one before. A hang or a camera that does not end aborts: a
// finding like any crash.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "app/entry.h"
#include "device/boot.h"
#include "device/device_ini.h"
#include "device/factory.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry/registry_service.h"
#include "platform/window.h"
#include "tests/fuzz/fuzz_finding.h"
#include "tests/support/temp_folder.h"

namespace fuzz {

// Long past the sensor's publishing, as a person's start from the desktop would be.
inline constexpr ce::DWORD kSettledAfterBootMs = 3000;
// What a camera may take, on the phone's clock, to come up or to end.
inline constexpr ce::DWORD kCameraPatienceMs = 60000;

class FuzzPhone {
public:
    using Programs = std::function<void(ce::Processes&)>;

    // Made on the first call: booted with the host's programs (phone-sim's), or without
    // `programs` the factory folder's platform alone, neither modules nor programs booted. The
    // phone stays up until the process ends.
    static FuzzPhone& Get(const Programs& programs = nullptr) {
        static FuzzPhone phone(programs);
        return phone;
    }

    ce::Device& device() { return *device_; }

    // The factory registry and files back, and the log emptied.
    void Reset() {
        RemoveNewEntries();
        device_->registry().Clear();
        device_->registry().Load(factoryRegistry_);
        device_->debug().Clear();
    }

    // Starts the camera with the command line; its process handle.
    ce::HANDLE StartCamera(const ce::WCHAR* commandLine = u"") {
        ce::PROCESS_INFORMATION info{};
        if (!ce::CreateProcess(camera::kCameraPath, commandLine, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                               nullptr, &info)) {
            Finding("the camera did not start");
        }
        ce::CloseHandle(info.hThread);
        return info.hProcess;
    }

    // The camera's main window once up and idle; null when the camera ended without one.
    ce::HWND WaitCameraWindow(ce::HANDLE process) {
        for (ce::DWORD waited = 0; waited < kCameraPatienceMs; waited += 10) {
            if (const ce::HWND window = ce::FindWindow(camera::kMainClass, nullptr)) {
                ce::SendMessage(window, ce::WM_NULL, 0, 0);
                return window;
            }
            if (ce::WaitForSingleObject(process, 10) == ce::WAIT_OBJECT_0) return nullptr;
        }
        Finding("the camera's window did not come up");
    }

    // Lets the camera run for `ms` on the phone's clock, then take what it was sent.
    void Settle(ce::HWND window, ce::DWORD ms) {
        ce::Sleep(ms);
        if (ce::IsWindow(window)) ce::SendMessage(window, ce::WM_NULL, 0, 0);
    }

    // Closes the camera's window, if any, and waits for its process to end.
    void EndCamera(ce::HANDLE process, ce::HWND window) {
        if (window && ce::IsWindow(window)) ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        if (ce::WaitForSingleObject(process, kCameraPatienceMs) != ce::WAIT_OBJECT_0) {
            Finding("the camera did not end when asked to");
        }
        ce::CloseHandle(process);
    }

private:
    explicit FuzzPhone(const Programs& programs) {
        const std::filesystem::path folder = root_.path() / "device";
        phone::CreateDeviceFolder(folder);
        const phone::DeviceSettings settings = phone::LoadDeviceSettings(folder);
        device_ = new ce::Device(phone::DeviceConfigFor(settings, ce::ClockKind::Virtual, folder));
        if (programs) {
            phone::BootDevice(*device_, settings, programs);
            ce::Sleep(kSettledAfterBootMs);
        }
        factoryRegistry_ = device_->registry().Dump();
        factoryEntries_ = Entries();
    }

    // Every file and folder of the phone's tree, a folder before what it holds.
    static std::set<std::u16string> Entries() {
        std::set<std::u16string> entries;
        std::vector<std::u16string> folders{u""};
        while (!folders.empty()) {
            const std::u16string folder = folders.back();
            folders.pop_back();
            ce::WIN32_FIND_DATA data{};
            const ce::HANDLE find = ce::FindFirstFile((folder + u"\\*").c_str(), &data);
            if (find == ce::INVALID_HANDLE_VALUE) continue;
            do {
                const std::u16string path = folder + u"\\" + data.cFileName;
                entries.insert(path);
                if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) folders.push_back(path);
            } while (ce::FindNextFile(find, &data));
            ce::FindClose(find);
        }
        return entries;
    }

    // What a run left behind (photos, folders, saved files), the deepest first.
    void RemoveNewEntries() {
        const std::set<std::u16string> now = Entries();
        for (auto entry = now.rbegin(); entry != now.rend(); ++entry) {
            if (factoryEntries_.count(*entry)) continue;
            if (!ce::DeleteFile(entry->c_str())) ce::RemoveDirectory(entry->c_str());
        }
    }

    // The folder goes with the process; the phone is let go without its teardown, as phone-sim
    // lets go of a phone whose programs still run.
    ce::test::TempFolder root_{"fuzz-phone"};
    ce::Device* device_ = nullptr;
    std::string factoryRegistry_;
    std::set<std::u16string> factoryEntries_;
};

}  // namespace fuzz
