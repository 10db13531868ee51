// The file service of one phone (Device::files()): storage cards, quotas, the injectable
// faults of a storage, the change hook and where device paths live on the host.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug/debug_sink.h"
#include "platform/files.h"

namespace ce {

namespace detail {
class FilesCore;
}

// Faults of one storage, for tests.
struct StorageFaults {
    // Each WriteFile takes at most this many bytes and reports the short count.
    std::optional<DWORD> writeLimit;
    // CloseHandle of a file on the storage closes it and returns FALSE (ERROR_WRITE_FAULT).
    bool failClose = false;
    // No room at all: writes that need room fail with ERROR_DISK_FULL, the free space reads 0.
    bool full = false;
    // Asking for a file's size, times or details fails with ERROR_READ_FAULT.
    bool failQueries = false;
};

// What changed, told after the change. Modified is told once per handle, at its first write
// or change of size.
struct FileChange {
    enum class Kind { Added, Removed, Modified, Renamed, Attributes, FolderAdded, FolderRemoved };
    Kind kind;
    std::u16string path;     // the device path, in the case stored
    std::u16string oldPath;  // Renamed only
};

// A stream device's driver (Files::AddStreamDevice). Called without platform locks, on the
// caller's thread; it sets the last error when it fails.
class StreamDriver {
public:
    virtual ~StreamDriver() = default;
    virtual BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
};

class Files {
public:
    using ChangeHook = std::function<void(const FileChange&)>;

    // An empty folder keeps everything in memory. Boot notes (card folders skipped) go to
    // `debug` when given.
    explicit Files(std::filesystem::path deviceFolder, DebugSink* debug = nullptr);
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // Storage cards, by the name they show in the root. Inserting makes the card's folder when
    // it is missing; ejecting hides the card and keeps its contents. Handles open on a card
    // that was taken out are dead, as on the phone: reads, writes and queries fail with
    // ERROR_DEVICE_NOT_CONNECTED (also once it is back), and they can still be closed.
    // False with the last error set: ERROR_INVALID_NAME for a name that cannot be a folder
    // name or is blank, ERROR_FILE_EXISTS for the name of an entry in the main storage's root
    // (the card would hide it), ERROR_ALREADY_EXISTS for a card that is in, ERROR_FILE_NOT_FOUND
    // for ejecting one that is not; or the host's error making the card's folder. While a known
    // card (one inserted since boot, or one a storage-manager profile names in the local-machine
    // "System\StorageManager\Profiles\<profile>\Folder") is out, nothing new in the main
    // storage's root takes its name (ERROR_ACCESS_DENIED), so the card can always go back in.
    bool InsertCard(std::u16string_view name);
    bool EjectCard(std::u16string_view name);
    std::vector<std::u16string> Cards() const;

    // Any path on a storage names it ("\" the main storage, "\Storage Card" a card). Without a
    // quota the host's figures are reported (in memory: 256 MB). False for no such storage.
    bool SetQuota(std::u16string_view storagePath, std::optional<ULONGLONG> bytes);
    bool SetFaults(std::u16string_view storagePath, const StorageFaults& faults);
    StorageFaults Faults(std::u16string_view storagePath) const;
    void ClearFaults();

    // Called on the thread that made the change, with no platform lock held.
    void SetChangeHook(ChangeHook hook);

    // CreateFile of `name` ("WAV1:") opens this driver from now on.
    void AddStreamDevice(std::u16string name, std::shared_ptr<StreamDriver> driver);

    // Where an existing device path lives on the host; empty in memory or when it is missing.
    std::filesystem::path HostPath(std::u16string_view devicePath) const;

    detail::FilesCore& core() { return *core_; }

private:
    std::shared_ptr<detail::FilesCore> core_;
};

}  // namespace ce
