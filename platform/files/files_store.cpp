// The two places a storage keeps its tree: a host folder, or memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/files/files_core.h"
#include "platform/files/files_service.h"
#include "platform/text.h"

namespace ce::detail {

namespace {

// Keeps the folders and files of a storage behind one interface, either in a host folder through
// system calls or as a tree of nodes in memory. The Make functions at the end hand out the stores,
// and a wrapper around either one makes queries fail on demand. Open returns a file object with
// its own descriptor or node, which no longer depends on the path. Find turns a name in any case
// into the stored spelling; the other calls take paths literally, so callers resolve names through
// it first. Device times are 100 ns ticks and are converted only where they meet the host.
constexpr ULONGLONG kEpochAsFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601
constexpr ULONGLONG kMemoryStorageBytes = 256ULL * 1024 * 1024;

FILETIME FromTicks(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Joins the halves into one number, so times can be compared and subtracted.
ULONGLONG Ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromUnix(long long seconds, long long nanoseconds) {
    // One second and 500 ns become 10000005 ticks; anything finer than 100 ns is dropped.
    const long long ticks = seconds * 10000000LL + nanoseconds / 100;
    // Times before 1601 have no FILETIME and become zero; without this the unsigned sum below
    // would wrap to a date far ahead.
    if (ticks < -static_cast<long long>(kEpochAsFileTime)) return FILETIME{0, 0};
    // A negative count, for a time between 1601 and 1970, still comes out right: the unsigned
    // addition wraps back to the smaller sum.
    return FromTicks(kEpochAsFileTime + static_cast<ULONGLONG>(ticks));
}

timespec ToTimespec(const FILETIME& time) {
    const ULONGLONG ticks = Ticks(time);
    // Times before 1970 are given to the host as 1970, so they do not survive a round trip.
    if (ticks <= kEpochAsFileTime) return timespec{0, 0};
    const ULONGLONG since = ticks - kEpochAsFileTime;
    timespec out{};
    out.tv_sec = static_cast<time_t>(since / 10000000ULL);
    // The rest below one second, in nanoseconds: 10000005 ticks give 1 s and 500 ns.
    out.tv_nsec = static_cast<long>((since % 10000000ULL) * 100);
    return out;
}

DWORD FromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        // A part in the middle of the path is a file, so the path is at fault and not the last
        // name.
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBUSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        // A host link where the device sees nothing: it is not the device's to touch.
        case ELOOP: return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        // Also the answer for host errors while reading or querying, not just for writes.
        default: return ERROR_WRITE_FAULT;
    }
}

// Must be called straight after the failing call, since another system call may overwrite errno.
DWORD LastErrno() { return FromErrno(errno); }

// --- host folder ---

// The host keeps no creation time of its own that the device's clock could set, so the device
// writes it beside the file; a file the host put there reads its last write instead.
constexpr char kCreatedAttribute[] = "user.ce.created";

StoreInfo InfoOf(const struct stat& st, const std::optional<FILETIME>& created) {
    StoreInfo info;
    info.directory = S_ISDIR(st.st_mode);
    info.size = info.directory ? 0 : static_cast<ULONGLONG>(st.st_size);
    info.written = FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    info.accessed = FromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    info.created = created.value_or(info.written);
    // The inode number is cut to its low 32 bits, so on a host with larger numbers two files can
    // show the same id.
    info.objectId = static_cast<DWORD>(st.st_ino);
    return info;
}

std::optional<FILETIME> CreatedOf(ssize_t size, ULONGLONG ticks) {
    // size is what the attribute call returned: -1 when there is no attribute, otherwise its
    // length. Only exactly 8 bytes count as a time.
    if (size != sizeof ticks) return std::nullopt;
    return FromTicks(ticks);
}

// The result of the call is not checked: where the host file system takes no such attributes, the
// creation time reads as the last write.
void NoteCreated(int fd, const FILETIME& now) {
    const ULONGLONG ticks = Ticks(now);
    ::fsetxattr(fd, kCreatedAttribute, &ticks, sizeof ticks, 0);
}

// The device's time of a write is given to the host when it is next asked for (or the file
// closes), not at every write: setting a file's times goes through the host's journal, and a
// write of the file sets them to the host's time meanwhile.
class HostFile : public StoreFile {
public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override {
        // Hands over a pending write time while the descriptor is still open; a destructor has no
        // way to report a failure.
        static_cast<void>(Settle());
        ::close(fd_);
    }

    // Goes on until count bytes are in or the file ends, so a short count with success means the
    // end of the file. On an error, got still tells how much arrived before it.
    DWORD Read(ULONGLONG offset, void* buffer, DWORD count, DWORD& got) override {
        got = 0;
        auto* out = static_cast<char*>(buffer);
        while (got < count) {
            const ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(offset + got));
            // A signal interrupted the call before anything was read, so the same piece is tried
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return LastErrno();
            if (n == 0) break;
            got += static_cast<DWORD>(n);
        }
        return ERROR_SUCCESS;
    }

    // Writes all of count or fails; on a failure, earlier pieces may already be in the file.
    // Writing past the end leaves a gap that reads as zeros.
    DWORD Write(ULONGLONG offset, const void* buffer, DWORD count, const FILETIME& now) override {
        const auto* in = static_cast<const char*>(buffer);
        DWORD done = 0;
        while (done < count) {
            const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return LastErrno();
            done += static_cast<DWORD>(n);
        }
        // Only remembered here; Settle or Touch passes it on, so many writes in a row cost one
        // change of times.
        written_ = now;
        return ERROR_SUCCESS;
    }

    DWORD Size(ULONGLONG& size) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return LastErrno();
        size = static_cast<ULONGLONG>(st.st_size);
        return ERROR_SUCCESS;
    }

    DWORD Resize(ULONGLONG size, const FILETIME& now) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return LastErrno();
        // The time goes to the host at once, and a pending write time is dropped with it.
        return Touch(now);
    }

    DWORD Times(FILETIME& created, FILETIME& accessed, FILETIME& written) override {
        // Without this fstat would show the host's own time for the last write.
        if (const DWORD error = Settle()) return error;
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return LastErrno();
        ULONGLONG ticks = 0;
        const ssize_t size = ::fgetxattr(fd_, kCreatedAttribute, &ticks, sizeof ticks);
        const StoreInfo info = InfoOf(st, CreatedOf(size, ticks));
        created = info.created;
        accessed = info.accessed;
        written = info.written;
        return ERROR_SUCCESS;
    }

    DWORD SetWriteTime(const FILETIME& written) override {
        // A time still pending would otherwise be applied later and overwrite the one set here.
        if (const DWORD error = Settle()) return error;
        // UTIME_OMIT leaves the access time as it is.
        const timespec times[2] = {timespec{0, UTIME_OMIT}, ToTimespec(written)};
        return ::futimens(fd_, times) == 0 ? ERROR_SUCCESS : LastErrno();
    }

    DWORD Settle() override {
        if (!written_) return ERROR_SUCCESS;
        // A copy, because Touch takes a reference and resets written_ itself.
        const FILETIME now = *written_;
        return Touch(now);
    }

private:
    DWORD Touch(const FILETIME& now) {
        const timespec times[2] = {ToTimespec(now), ToTimespec(now)};
        if (::futimens(fd_, times) != 0) return LastErrno();
        // Reached only on success; after a failure the time stays pending and the next Settle
        // tries again.
        written_.reset();
        return ERROR_SUCCESS;
    }

    int fd_;
    // The time of a write not yet given to the host.
    std::optional<FILETIME> written_;
};

// Links are never followed (lstat, O_NOFOLLOW, no replacing renames): a link the host put in
// the tree is not an entry of the device, so the device cannot reach outside its folder through
// one, nor walk a loop of them.
class HostStore : public Store {
public:
    explicit HostStore(std::filesystem::path root) : root_(std::move(root)) {}

    DWORD Find(const Parts& dir, std::u16string_view name, StoreEntry& found) override {
        const std::filesystem::path folder = HostPath(dir);
        struct stat st {};
        const std::string exact = WideToUtf8(name);
        // The exact spelling needs no listing of the folder. A link of that name falls through to
        // the listing, which leaves links out as well.
        if (::lstat((folder / exact).c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
            found = StoreEntry{std::u16string(name), S_ISDIR(st.st_mode)};
            return ERROR_SUCCESS;
        }
        std::vector<StoreEntry> entries;
        if (const DWORD error = List(dir, entries)) return error;
        // Of several names that differ only in case, the first in ordinal order.
        const StoreEntry* best = nullptr;
        for (const StoreEntry& entry : entries) {
            // With "README" and "Readme" in the folder, "readme" finds "README", since "E" sorts
            // before "e". The choice does not depend on the order the host lists them in.
            if (EqualNoCase(entry.name, name) && (!best || entry.name < best->name)) best = &entry;
        }
        if (!best) return ERROR_FILE_NOT_FOUND;
        found = *best;
        return ERROR_SUCCESS;
    }

    DWORD List(const Parts& dir, std::vector<StoreEntry>& entries) override {
        entries.clear();
        std::error_code error;
        std::filesystem::directory_iterator it(HostPath(dir), error);
        // The folder itself is missing here, so the path is wrong; FromErrno would report a
        // missing file instead.
        if (error) return error == std::errc::no_such_file_or_directory ? ERROR_PATH_NOT_FOUND : FromErrno(error.value());
        for (const auto& entry : it) {
            const std::string raw = entry.path().filename().string();
            std::u16string name = Utf8ToWide(raw);
            // A host name the device cannot spell is not shown.
            if (WideToUtf8(name) != raw) continue;
            std::error_code ignored;
            // An entry that vanished or cannot be examined has neither of the two types below and
            // is left out, as are links and device nodes.
            const auto status = entry.symlink_status(ignored);
            if (std::filesystem::is_directory(status)) {
                entries.push_back(StoreEntry{std::move(name), true});
            } else if (std::filesystem::is_regular_file(status)) {
                entries.push_back(StoreEntry{std::move(name), false});
            }
        }
        return ERROR_SUCCESS;
    }

    DWORD Info(const Parts& path, StoreInfo& info) override {
        const std::filesystem::path host = HostPath(path);
        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0) return LastErrno();
        // Links, sockets and the like count as missing, in line with List and Find.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return ERROR_FILE_NOT_FOUND;
        ULONGLONG ticks = 0;
        const ssize_t size = ::lgetxattr(host.c_str(), kCreatedAttribute, &ticks, sizeof ticks);
        info = InfoOf(st, CreatedOf(size, ticks));
        return ERROR_SUCCESS;
    }

    DWORD MakeDir(const Parts& path, const FILETIME& now) override {
        const std::filesystem::path host = HostPath(path);
        if (::mkdir(host.c_str(), 0777) != 0) return LastErrno();
        // mkdir stamped the folder with the host's clock, so the device's time is put over it. The
        // results of these calls are not checked, because the folder exists by now.
        const timespec times[2] = {ToTimespec(now), ToTimespec(now)};
        ::utimensat(AT_FDCWD, host.c_str(), times, 0);
        const ULONGLONG ticks = Ticks(now);
        ::setxattr(host.c_str(), kCreatedAttribute, &ticks, sizeof ticks, 0);
        return ERROR_SUCCESS;
    }

    DWORD RemoveDir(const Parts& path) override {
        if (::rmdir(HostPath(path).c_str()) == 0) return ERROR_SUCCESS;
        // rmdir may report a folder that is not empty as EEXIST, which FromErrno would turn into
        // ERROR_ALREADY_EXISTS.
        return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : LastErrno();
    }

    DWORD RemoveFile(const Parts& path) override {
        // A file that is still open stays readable and writable through its descriptor after its
        // name is gone.
        return ::unlink(HostPath(path).c_str()) == 0 ? ERROR_SUCCESS : LastErrno();
    }

    DWORD Rename(const Parts& from, const Parts& to) override {
        const std::filesystem::path source = HostPath(from), target = HostPath(to);
        // An existing target makes the call fail with EEXIST instead of being replaced, with no
        // gap between the check and the move.
        const int done = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        return done == 0 ? ERROR_SUCCESS : LastErrno();
    }

    DWORD Open(const Parts& path, bool create, bool write, const FILETIME& now,
               std::unique_ptr<StoreFile>& file) override {
        const std::filesystem::path host = HostPath(path);
        // O_EXCL makes creating fail if the name exists, and O_NOFOLLOW makes a link at the end of
        // the path fail with ELOOP, which is reported as ERROR_ACCESS_DENIED.
        int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0);
        // O_NOATIME keeps reads from putting the host's time in place of the device's access time.
        int fd = ::open(host.c_str(), flags | O_NOATIME, 0666);
        // Only the file's owner may ask for no access-time updates.
        if (fd < 0 && errno == EPERM) fd = ::open(host.c_str(), flags, 0666);
        if (fd < 0) return LastErrno();
        // A new file starts with the host's time; it gets the device's time for access, write and
        // creation instead.
        if (create) {
            const timespec times[2] = {ToTimespec(now), ToTimespec(now)};
            ::futimens(fd, times);
            NoteCreated(fd, now);
        }
        file = std::make_unique<HostFile>(fd);
        return ERROR_SUCCESS;
    }

    ULONGLONG Used() override {
        ULONGLONG total = 0;
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(
            root_, std::filesystem::directory_options::skip_permission_denied, error);
        // A root that cannot be opened counts as empty.
        if (error) return 0;
        for (auto end = std::filesystem::recursive_directory_iterator(); it != end; it.increment(error)) {
            if (error) break;
            std::error_code ignored;
            if (std::filesystem::is_regular_file(it->symlink_status(ignored))) total += it->file_size(ignored);
        }
        return total;
    }

    // The count of used bytes is ignored, since the host has its own figures. Free is what an
    // ordinary process may still use; both read 0 on an error.
    void Space(ULONGLONG, ULONGLONG& total, ULONGLONG& free) override {
        std::error_code error;
        const auto space = std::filesystem::space(root_, error);
        total = error ? 0 : space.capacity;
        free = error ? 0 : space.available;
    }

    std::filesystem::path HostPath(const Parts& path) const override {
        // An empty path names the storage's root folder itself.
        std::filesystem::path host = root_;
        for (const auto& name : path) host /= WideToUtf8(name);
        return host;
    }

private:
    std::filesystem::path root_;
};

// --- memory ---

struct Node {
    bool directory = false;
    // Names in their stored case, in the order they were added. The nodes are shared, so an open
    // file outlives its removal from the tree.
    std::vector<std::pair<std::u16string, std::shared_ptr<Node>>> children;
    std::vector<BYTE> data;
    FILETIME created{}, accessed{}, written{};
    DWORD id = 0;
};

class MemoryFile : public StoreFile {
public:
    explicit MemoryFile(std::shared_ptr<Node> node) : node_(std::move(node)) {}

    DWORD Read(ULONGLONG offset, void* buffer, DWORD count, DWORD& got) override {
        const auto& data = node_->data;
        got = 0;
        // Also keeps the subtraction below from wrapping. In a file of 10 bytes, reading 5 from
        // offset 8 gives 2, and reading from offset 10 gives 0 with success.
        if (offset >= data.size()) return ERROR_SUCCESS;
        got = static_cast<DWORD>(std::min<ULONGLONG>(count, data.size() - offset));
        std::memcpy(buffer, data.data() + offset, got);
        return ERROR_SUCCESS;
    }

    DWORD Write(ULONGLONG offset, const void* buffer, DWORD count, const FILETIME& now) override {
        auto& data = node_->data;
        const ULONGLONG end = offset + count;
        try {
            // Growing fills the gap with zeros: 4 bytes written at offset 20 of a 10-byte file
            // make it 24 long, with bytes 10 to 19 zero.
            if (end > data.size()) data.resize(static_cast<std::size_t>(end));
        } catch (const std::bad_alloc&) {
            // Running out of memory looks like a full storage to the caller; the old contents are
            // unchanged.
            return ERROR_DISK_FULL;
        }
        // An empty vector may have a null data pointer, which memcpy must not get even for 0
        // bytes.
        if (count) std::memcpy(data.data() + offset, buffer, count);
        node_->written = node_->accessed = now;
        return ERROR_SUCCESS;
    }

    DWORD Size(ULONGLONG& size) override {
        size = node_->data.size();
        return ERROR_SUCCESS;
    }

    DWORD Resize(ULONGLONG size, const FILETIME& now) override {
        try {
            // Growing adds zeros and shrinking drops the tail, as ftruncate does for a host file.
            node_->data.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return ERROR_DISK_FULL;
        }
        node_->written = node_->accessed = now;
        return ERROR_SUCCESS;
    }

    DWORD Times(FILETIME& created, FILETIME& accessed, FILETIME& written) override {
        created = node_->created;
        accessed = node_->accessed;
        written = node_->written;
        return ERROR_SUCCESS;
    }

    DWORD SetWriteTime(const FILETIME& written) override {
        node_->written = written;
        return ERROR_SUCCESS;
    }

private:
    std::shared_ptr<Node> node_;
};

class MemoryStore : public Store {
public:
    MemoryStore() : root_(std::make_shared<Node>()) {
        root_->directory = true;
        root_->id = NextId();
        root_->created = root_->accessed = root_->written = FileTimeNow();
    }

    DWORD Find(const Parts& dir, std::u16string_view name, StoreEntry& found) override {
        Node* folder = Walk(dir);
        if (!folder || !folder->directory) return ERROR_PATH_NOT_FOUND;
        const std::pair<std::u16string, std::shared_ptr<Node>>* best = nullptr;
        for (const auto& child : folder->children) {
            // The exact spelling ends the search at once; otherwise the first name in ordinal
            // order wins, the same choice HostStore makes.
            if (child.first == name) {
                best = &child;
                break;
            }
            if (EqualNoCase(child.first, name) && (!best || child.first < best->first)) best = &child;
        }
        if (!best) return ERROR_FILE_NOT_FOUND;
        found = StoreEntry{best->first, best->second->directory};
        return ERROR_SUCCESS;
    }

    DWORD List(const Parts& dir, std::vector<StoreEntry>& entries) override {
        entries.clear();
        Node* folder = Walk(dir);
        if (!folder || !folder->directory) return ERROR_PATH_NOT_FOUND;
        for (const auto& child : folder->children) entries.push_back(StoreEntry{child.first, child.second->directory});
        return ERROR_SUCCESS;
    }

    DWORD Info(const Parts& path, StoreInfo& info) override {
        Node* node = Walk(path);
        if (!node) return ERROR_FILE_NOT_FOUND;
        info.directory = node->directory;
        info.size = node->directory ? 0 : node->data.size();
        info.created = node->created;
        info.accessed = node->accessed;
        info.written = node->written;
        info.objectId = node->id;
        return ERROR_SUCCESS;
    }

    DWORD MakeDir(const Parts& path, const FILETIME& now) override {
        auto node = std::make_shared<Node>();
        node->directory = true;
        return Attach(path, std::move(node), now);
    }

    DWORD RemoveDir(const Parts& path) override {
        Node* node = Walk(path);
        if (!node) return ERROR_FILE_NOT_FOUND;
        if (!node->directory) return ERROR_DIRECTORY;
        // Only empty folders go; Detach would otherwise drop everything below with the node.
        if (!node->children.empty()) return ERROR_DIR_NOT_EMPTY;
        Detach(path);
        return ERROR_SUCCESS;
    }

    DWORD RemoveFile(const Parts& path) override {
        Node* node = Walk(path);
        if (!node) return ERROR_FILE_NOT_FOUND;
        if (node->directory) return ERROR_ACCESS_DENIED;
        Detach(path);
        return ERROR_SUCCESS;
    }

    DWORD Rename(const Parts& from, const Parts& to) override {
        // Taken out before the target is looked up, so a folder cannot be moved into itself.
        // Renaming "a" to "a\b" no longer finds "a" as the parent, puts the folder back and fails
        // with ERROR_PATH_NOT_FOUND.
        std::shared_ptr<Node> node = Detach(from);
        if (!node) return ERROR_FILE_NOT_FOUND;
        Parts parent(to.begin(), to.end() - 1);
        Node* folder = Walk(parent);
        if (!folder || !folder->directory) {
            Reattach(from, std::move(node));
            return ERROR_PATH_NOT_FOUND;
        }
        // The name must be free already: the node is added without looking for another of that
        // name. It keeps its id and times.
        folder->children.emplace_back(to.back(), std::move(node));
        return ERROR_SUCCESS;
    }

    DWORD Open(const Parts& path, bool create, bool, const FILETIME& now, std::unique_ptr<StoreFile>& file) override {
        std::shared_ptr<Node> node = WalkShared(path);
        if (!node) {
            if (!create) return ERROR_FILE_NOT_FOUND;
            node = std::make_shared<Node>();
            // node is passed as a second share, so it can still be opened below once the tree
            // holds it. An existing entry is opened even when create is set.
            if (const DWORD error = Attach(path, node, now)) return error;
        }
        if (node->directory) return ERROR_ACCESS_DENIED;
        file = std::make_unique<MemoryFile>(std::move(node));
        return ERROR_SUCCESS;
    }

    ULONGLONG Used() override { return UsedBelow(*root_); }

    void Space(ULONGLONG used, ULONGLONG& total, ULONGLONG& free) override {
        total = kMemoryStorageBytes;
        // More in use than the total gives 0 free instead of a wrapped, huge number.
        free = used < total ? total - used : 0;
    }

    std::filesystem::path HostPath(const Parts&) const override { return {}; }

private:
    static DWORD NextId() {
        // One counter for all memory stores, so ids also differ between storages; atomic because
        // stores may be used on several threads.
        static std::atomic<DWORD> next{1};
        return next.fetch_add(1);
    }

    static ULONGLONG UsedBelow(const Node& node) {
        // Folders have no data of their own and add only what lies below them. A removed file that
        // is still open is not counted.
        ULONGLONG total = node.data.size();
        for (const auto& child : node.children) total += UsedBelow(*child.second);
        return total;
    }

    std::shared_ptr<Node> WalkShared(const Parts& path) const {
        std::shared_ptr<Node> node = root_;
        for (const auto& name : path) {
            auto it = std::find_if(node->children.begin(), node->children.end(),
                                   [&](const auto& child) { return child.first == name; });
            if (it == node->children.end()) return nullptr;
            node = it->second;
        }
        return node;
    }

    // The pointer is kept alive only by the tree, so it must not be used after its node is
    // detached.
    Node* Walk(const Parts& path) const { return WalkShared(path).get(); }

    DWORD Attach(const Parts& path, std::shared_ptr<Node> node, const FILETIME& now) {
        // The path needs at least one name, as the last part is split off as the new entry's own.
        Parts parent(path.begin(), path.end() - 1);
        Node* folder = Walk(parent);
        if (!folder || !folder->directory) return ERROR_PATH_NOT_FOUND;
        node->created = node->accessed = node->written = now;
        node->id = NextId();
        folder->children.emplace_back(path.back(), std::move(node));
        return ERROR_SUCCESS;
    }

    // Undoes a Detach. Unlike Attach it leaves the id and times alone, though the entry moves to
    // the end of its folder's list.
    void Reattach(const Parts& path, std::shared_ptr<Node> node) {
        Parts parent(path.begin(), path.end() - 1);
        if (Node* folder = Walk(parent)) folder->children.emplace_back(path.back(), std::move(node));
    }

    std::shared_ptr<Node> Detach(const Parts& path) {
        Parts parent(path.begin(), path.end() - 1);
        Node* folder = Walk(parent);
        if (!folder) return nullptr;
        auto it = std::find_if(folder->children.begin(), folder->children.end(),
                               [&](const auto& child) { return child.first == path.back(); });
        if (it == folder->children.end()) return nullptr;
        // Moved out before the erase, which destroys the list's own pointer.
        std::shared_ptr<Node> node = std::move(it->second);
        folder->children.erase(it);
        return node;
    }

    std::shared_ptr<Node> root_;
};

// --- faults ---

class FaultyFile : public StoreFile {
public:
    FaultyFile(std::unique_ptr<StoreFile> file, const StorageFaults& faults)
        : file_(std::move(file)), faults_(faults) {}

    DWORD Read(ULONGLONG offset, void* buffer, DWORD count, DWORD& got) override {
        return file_->Read(offset, buffer, count, got);
    }
    DWORD Write(ULONGLONG offset, const void* buffer, DWORD count, const FILETIME& now) override {
        return file_->Write(offset, buffer, count, now);
    }
    // failQueries is the only fault acted on in these wrappers; reads, writes and changes of size
    // go straight through.
    DWORD Size(ULONGLONG& size) override { return faults_.failQueries ? ERROR_READ_FAULT : file_->Size(size); }
    DWORD Resize(ULONGLONG size, const FILETIME& now) override { return file_->Resize(size, now); }
    DWORD Times(FILETIME& created, FILETIME& accessed, FILETIME& written) override {
        return faults_.failQueries ? ERROR_READ_FAULT : file_->Times(created, accessed, written);
    }
    DWORD SetWriteTime(const FILETIME& written) override { return file_->SetWriteTime(written); }
    // Passed on so that a host file's pending write time still reaches the host.
    DWORD Settle() override { return file_->Settle(); }

private:
    std::unique_ptr<StoreFile> file_;
    // A reference, not a copy: a fault switched on later also affects files already open, and the
    // faults must outlive them.
    const StorageFaults& faults_;
};

class FaultyStore : public Store {
public:
    FaultyStore(std::unique_ptr<Store> store, const StorageFaults& faults)
        : store_(std::move(store)), faults_(faults) {}

    DWORD Find(const Parts& dir, std::u16string_view name, StoreEntry& found) override {
        return store_->Find(dir, name, found);
    }
    DWORD List(const Parts& dir, std::vector<StoreEntry>& entries) override { return store_->List(dir, entries); }
    DWORD Info(const Parts& path, StoreInfo& info) override {
        return faults_.failQueries ? ERROR_READ_FAULT : store_->Info(path, info);
    }
    DWORD MakeDir(const Parts& path, const FILETIME& now) override { return store_->MakeDir(path, now); }
    DWORD RemoveDir(const Parts& path) override { return store_->RemoveDir(path); }
    DWORD RemoveFile(const Parts& path) override { return store_->RemoveFile(path); }
    DWORD Rename(const Parts& from, const Parts& to) override { return store_->Rename(from, to); }
    DWORD Open(const Parts& path, bool create, bool write, const FILETIME& now,
               std::unique_ptr<StoreFile>& file) override {
        std::unique_ptr<StoreFile> inner;
        if (const DWORD error = store_->Open(path, create, write, now, inner)) return error;
        // The file is wrapped too, so that queries through an open handle fail just like those by
        // path.
        file = std::make_unique<FaultyFile>(std::move(inner), faults_);
        return ERROR_SUCCESS;
    }
    ULONGLONG Used() override { return store_->Used(); }
    void Space(ULONGLONG used, ULONGLONG& total, ULONGLONG& free) override { store_->Space(used, total, free); }
    std::filesystem::path HostPath(const Parts& path) const override { return store_->HostPath(path); }

private:
    std::unique_ptr<Store> store_;
    const StorageFaults& faults_;
};

}  // namespace

// Takes over the store but only refers to the faults, which must live as long as the store and the
// files opened from it.
std::unique_ptr<Store> MakeFaultyStore(std::unique_ptr<Store> store, const StorageFaults& faults) {
    return std::make_unique<FaultyStore>(std::move(store), faults);
}

std::unique_ptr<Store> MakeHostStore(std::filesystem::path root) {
    return std::make_unique<HostStore>(std::move(root));
}

std::unique_ptr<Store> MakeMemoryStore() { return std::make_unique<MemoryStore>(); }

}  // namespace ce::detail
