// The file system's shared state, for the file system's own source files only.
//
// Locking: one mutex guards the whole file system. Kernel objects of files are destroyed under
// the kernel lock, and they take this mutex then; so nothing here may take the kernel lock (or
// call anything that does) while holding this mutex. The registry may be read under it: the
// registry takes no other lock and calls nothing while it holds its own.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug/debug_sink.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace ce::detail {

// Names of a path below a storage's root, in the case stored.
using Parts = std::vector<std::u16string>;

struct StoreEntry {
    std::u16string name;
    bool directory = false;
};

struct StoreInfo {
    bool directory = false;
    ULONGLONG size = 0;
    FILETIME created{}, accessed{}, written{};
    DWORD objectId = 0;
};

// One open file of a store. Failures return a platform error code; 0 is success.
class StoreFile {
public:
    virtual ~StoreFile() = default;
    [[nodiscard]] virtual DWORD Read(ULONGLONG offset, void* buffer, DWORD count, DWORD& got) = 0;
    [[nodiscard]] virtual DWORD Write(ULONGLONG offset, const void* buffer, DWORD count, const FILETIME& now) = 0;
    [[nodiscard]] virtual DWORD Size(ULONGLONG& size) = 0;
    [[nodiscard]] virtual DWORD Resize(ULONGLONG size, const FILETIME& now) = 0;
    [[nodiscard]] virtual DWORD Times(FILETIME& created, FILETIME& accessed, FILETIME& written) = 0;
    [[nodiscard]] virtual DWORD SetWriteTime(const FILETIME& written) = 0;
    // Gives the storage the times of the last write, where it holds them back.
    [[nodiscard]] virtual DWORD Settle() { return ERROR_SUCCESS; }
};

// Where a storage keeps its tree: a host folder or memory. Paths are exact (the core finds
// the stored case first); failures return a platform error code, 0 is success.
class Store {
public:
    virtual ~Store() = default;
    // The entry of dir whose name equals name without case (an exact match first).
    [[nodiscard]] virtual DWORD Find(const Parts& dir, std::u16string_view name, StoreEntry& found) = 0;
    [[nodiscard]] virtual DWORD List(const Parts& dir, std::vector<StoreEntry>& entries) = 0;
    [[nodiscard]] virtual DWORD Info(const Parts& path, StoreInfo& info) = 0;
    [[nodiscard]] virtual DWORD MakeDir(const Parts& path, const FILETIME& now) = 0;
    [[nodiscard]] virtual DWORD RemoveDir(const Parts& path) = 0;
    [[nodiscard]] virtual DWORD RemoveFile(const Parts& path) = 0;
    // The target does not exist, or differs from the source only in case.
    [[nodiscard]] virtual DWORD Rename(const Parts& from, const Parts& to) = 0;
    [[nodiscard]] virtual DWORD Open(const Parts& path, bool create, bool write, const FILETIME& now,
                       std::unique_ptr<StoreFile>& file) = 0;
    // Bytes held by files.
    virtual ULONGLONG Used() = 0;
    // The figures without a quota.
    virtual void Space(ULONGLONG used, ULONGLONG& total, ULONGLONG& free) = 0;
    // Empty for a store in memory.
    virtual std::filesystem::path HostPath(const Parts& path) const = 0;
};

// The root folder must exist.
std::unique_ptr<Store> MakeHostStore(std::filesystem::path root);
std::unique_ptr<Store> MakeMemoryStore();
// A store that fails as `faults` (which must outlive it and its files) say, in front of another.
std::unique_ptr<Store> MakeFaultyStore(std::unique_ptr<Store> store, const StorageFaults& faults);

struct Volume {
    std::u16string name;  // empty for the main storage
    std::unique_ptr<Store> store;  // behind the faults
    bool present = true;
    // Counts insertions, so that a handle opened before the card went out stays dead.
    unsigned insertion = 0;
    std::optional<ULONGLONG> quota;
    ULONGLONG used = 0;
    bool usedKnown = false;
    StorageFaults faults;
};

// A path taken apart and looked up.
struct Location {
    std::shared_ptr<Volume> volume;
    Parts parts;           // below the volume's root; the last one in the given case when missing
    bool exists = false;   // false: the parent exists, the last name does not
    bool directory = false;
    bool storageRoot() const { return parts.empty(); }
    bool deviceRoot = false;  // "\" itself
};

class FileObject;
class MappedBytes;

class FilesCore : public std::enable_shared_from_this<FilesCore> {
public:
    FilesCore(std::filesystem::path folder, DebugSink* debug);

    std::mutex mutex;

    // --- everything below expects `mutex` held ---

    // Takes a path apart; 0 or ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
    // ERROR_FILENAME_EXCED_RANGE. With a pattern, the last name may hold wildcards and must be
    // there.
    [[nodiscard]] static DWORD Split(const WCHAR* path, bool pattern, Parts& names);
    // Looks the names up: 0, or ERROR_PATH_NOT_FOUND when a folder on the way is missing.
    [[nodiscard]] DWORD Locate(const Parts& names, Location& where);
    // Split, then Locate.
    [[nodiscard]] DWORD Resolve(const WCHAR* path, Location& where);
    std::u16string DevicePath(const Volume& volume, const Parts& parts) const;
    std::shared_ptr<Volume> FindVolume(std::u16string_view storagePath);
    std::shared_ptr<Volume> Card(std::u16string_view name) const;

    // Attributes kept beside the tree, by device path. Setting saves the table; when that
    // fails it changes nothing and gives the error. Forgetting and moving keep the table in
    // memory right even when the save fails: the next save writes it whole.
    DWORD Attributes(const Location& where);
    [[nodiscard]] DWORD SetAttributes(const Location& where, DWORD attributes);
    void ForgetAttributes(const Location& where);
    void MoveAttributes(const std::u16string& from, const std::u16string& to);
    // A volume for a card, its folder made when missing; 0 or the host's error.
    [[nodiscard]] DWORD MakeCard(std::u16string name, std::shared_ptr<Volume>& card);
    // Why a card cannot have this name, or 0.
    [[nodiscard]] DWORD CheckCardName(std::u16string_view name);
    // A card the phone has had since it booted, or one the storage manager has a profile for.
    bool KnownCard(std::u16string_view name) const;
    // Why nothing may be made where `where` points, or 0: the main storage's root never takes a
    // known card's name, so that the card can always go back in.
    [[nodiscard]] DWORD CheckNewEntry(const Location& where) const;

    // The open handles of a file, or of anything under a folder.
    bool SharingAllows(const std::u16string& key, DWORD access, DWORD share) const;
    bool AnyOpen(const std::u16string& key, bool orBelow) const;
    void Register(FileObject* file);
    void Unregister(FileObject* file);
    // The times held back by the open handles of a file (but `except`) reach its storage: before
    // they are read, or before another handle's write sets newer ones.
    void SettleTimes(const std::u16string& key, const FileObject* except = nullptr);

    // Room for `growth` more bytes on the volume: the bytes that fit.
    ULONGLONG Room(Volume& volume, ULONGLONG growth);
    void AddUsed(Volume& volume, long long delta);
    ULONGLONG UsedBytes(Volume& volume);

    void Note(FileChange::Kind kind, std::u16string path, std::u16string oldPath = {});
    // Takes the changes noted so far and the hook, to be told after the mutex is let go.
    std::vector<FileChange> TakeChanges(Files::ChangeHook& hook);

    std::filesystem::path folder;
    std::shared_ptr<Volume> main;
    std::vector<std::shared_ptr<Volume>> cards;  // inserted and ejected, in name order
    Files::ChangeHook hook;

    // Stream devices, by the lower-cased name.
    std::map<std::u16string, std::shared_ptr<StreamDriver>> streamDevices;

    // Views of mappings, by base address.
    std::multimap<const void*, std::shared_ptr<MappedBytes>> views;

private:
    void LoadAttributes();
    [[nodiscard]] DWORD SaveAttributes();
    std::shared_ptr<Volume> NewVolume(std::u16string name, std::unique_ptr<Store> store);

    struct AttributeEntry {
        std::u16string path;
        DWORD attributes;
    };
    // By the lower-cased device path; only entries that differ from the default.
    std::map<std::u16string, AttributeEntry> attributes_;
    std::multimap<std::u16string, FileObject*> open_;
    std::vector<FileChange> changes_;
    DebugSink* debug_;
};

// The lower-cased device path: the key of sharing and attributes.
std::u16string Key(std::u16string_view devicePath);

// The device's time now, as a file time.
FILETIME FileTimeNow();

// A file handle's object.
class FileObject : public KernelObject {
public:
    FileObject(std::shared_ptr<FilesCore> core, std::shared_ptr<Volume> volume, std::u16string path,
               std::unique_ptr<StoreFile> file, DWORD access, DWORD share);
    ~FileObject() override;

    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }
    // False when the storage fails the close; the handle is gone all the same.
    bool OnHandleClosed() override;

    // Core mutex held for all of these.
    bool Closed() const { return !file_; }
    // Its card was taken out since it was opened.
    bool Gone() const { return !volume->present || volume->insertion != insertion; }
    // Closes the store's file and leaves the sharing table; true unless the storage fails it.
    bool Release();

    const std::shared_ptr<FilesCore> core;
    const std::shared_ptr<Volume> volume;
    const std::u16string path;  // device path, in the case stored
    const std::u16string key;
    const DWORD access;
    const DWORD share;
    const unsigned insertion;
    StoreFile& file() { return *file_; }
    ULONGLONG position = 0;
    bool modified = false;

private:
    std::unique_ptr<StoreFile> file_;
};

// A mapping's bytes: read-only pages made when the mapping is made.
class MappedBytes {
public:
    static std::shared_ptr<MappedBytes> Make(std::size_t size);
    ~MappedBytes();
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;

    BYTE* data() { return data_; }
    std::size_t size() const { return size_; }
    // Write-protects the pages once they are filled.
    bool Seal();

private:
    MappedBytes(BYTE* data, std::size_t size, std::size_t pages) : data_(data), size_(size), pages_(pages) {}
    BYTE* data_;
    std::size_t size_;
    std::size_t pages_;
};

}  // namespace ce::detail
