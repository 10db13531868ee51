// Helpers shared by the file system's entry points, for its own source files only.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/device/device.h"
#include "platform/files/files_core.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"

namespace ce::detail {

inline FilesCore& FilesCoreOfPhone() { return Device::Current().files().core(); }

// The object behind a handle, when it is of kind T. Takes the kernel lock: never call it with
// the file system's mutex held.
template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    return std::dynamic_pointer_cast<T>(kernel.Resolve(lock, handle));
}

inline HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    return kernel.AddHandle(lock, std::move(object));
}

// Holds the file system's mutex; when let go, tells the change hook what was noted.
class FilesLock {
public:
    explicit FilesLock(FilesCore& core) : core_(core), lock_(core.mutex) {}
    ~FilesLock() {
        Files::ChangeHook hook;
        std::vector<FileChange> changes = core_.TakeChanges(hook);
        lock_.unlock();
        if (changes.empty()) return;
        // The hook must not change what the caller is about to read from GetLastError.
        const DWORD error = GetLastError();
        for (const auto& change : changes) hook(change);
        SetLastError(error);
    }
    FilesLock(const FilesLock&) = delete;
    FilesLock& operator=(const FilesLock&) = delete;

private:
    FilesCore& core_;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace ce::detail
