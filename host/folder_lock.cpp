#include "host/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace phone::host {

namespace {

std::runtime_error Failure(const std::filesystem::path& file, const std::string& what) {
    return std::runtime_error("cannot lock " + file.string() + ": " + what);
}

// The holder's process id as it wrote it, or empty.
std::string HolderOf(int fd) {
    char text[32] = {};
    const ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
    if (size <= 0) return {};
    std::string pid(text, static_cast<std::size_t>(size));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid.find_first_not_of("0123456789") == std::string::npos ? pid : std::string();
}

}  // namespace

DeviceFolderLock::DeviceFolderLock(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
    const std::filesystem::path file = folder / kFileName;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Failure(file, std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        const std::string holder = cause == EWOULDBLOCK ? HolderOf(fd_) : std::string();
        ::close(fd_);
        if (cause != EWOULDBLOCK) throw Failure(file, std::strerror(cause));
        throw std::runtime_error(folder.string() + " is in use by another phone-sim (" +
                                 (holder.empty() ? std::string("its process id is not known") : "process " + holder) +
                                 ")");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        const int cause = errno;
        ::close(fd_);
        throw Failure(file, std::strerror(cause));
    }
}

DeviceFolderLock::~DeviceFolderLock() {
    // The file stays: a phone that has just opened it would otherwise lock a file that is no
    // longer in the folder, beside a new one that a third phone locks.
    ::close(fd_);
}

}  // namespace phone::host
