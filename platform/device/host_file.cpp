#include "platform/device/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ce {

namespace {

std::error_code Errno() { return std::error_code(errno, std::generic_category()); }

[[noreturn]] void CannotRead(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error("cannot read " + file.string() + ": " + why);
}

// Closes on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // The close's own error counts for a file written.
    std::error_code Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code() : Errno();
    }

private:
    int fd_;
};

std::error_code SyncFolder(const std::filesystem::path& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return Errno();
    if (::fsync(dir.get()) != 0) return Errno();
    return dir.Close();
}

}  // namespace

std::optional<std::string> ReadHostFile(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        CannotRead(file, std::strerror(errno));
    }
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) CannotRead(file, std::strerror(errno));
    if (::fstat(fd.get(), &st) != 0) CannotRead(file, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) CannotRead(file, "not a plain file");
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CannotRead(file, std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::error_code WriteHostFileSafely(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    std::error_code error;
    {
        Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (fd.get() < 0) return Errno();
        std::size_t done = 0;
        while (!error && done < content.size()) {
            const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = Errno();
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        if (!error && ::fsync(fd.get()) != 0) error = Errno();
        const std::error_code closed = fd.Close();
        if (!error) error = closed;
    }
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = Errno();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is only lasting once the folder that holds it is on the storage.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    return SyncFolder(folder);
}

}  // namespace ce
