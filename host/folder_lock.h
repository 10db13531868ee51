// A device folder belongs to one phone-sim at a time: two phones on one folder would write the
// same temporary files and tear each other's registry.
#pragma once

#include <filesystem>

namespace phone::host {

// Holds an exclusive flock on <folder>/phone-sim.lock, with the holder's process id written in
// it, until destroyed; the kernel lets go of it when the process ends, however it ends.
class DeviceFolderLock {
public:
    static constexpr const char* kFileName = "phone-sim.lock";

    // Makes the folder when it is missing. Throws std::runtime_error at once when another
    // process holds the lock (naming that process) or the lock file cannot be made.
    explicit DeviceFolderLock(const std::filesystem::path& folder);
    ~DeviceFolderLock();
    DeviceFolderLock(const DeviceFolderLock&) = delete;
    DeviceFolderLock& operator=(const DeviceFolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace phone::host
