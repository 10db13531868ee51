// The file system's entry points for files, folders, moving, copying and free space.
#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/files/files_api.h"
#include "platform/files/files_service.h"

namespace ce {

using detail::Fail;
using detail::FileObject;
using detail::FilesCore;
using detail::FilesLock;
using detail::Location;
using detail::Lookup;
using detail::Parts;

namespace {

// The attribute bits a caller may give a new file. Open masks flagsAndAttributes with them, so
// flag bits and other attributes passed in the same DWORD never reach the attribute table.
constexpr DWORD kNewFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kCopyChunk = 64 * 1024;

// Attributes come from the core's table, not from the store, so the read-only rule is enforced by
// the callers here before they touch the store.
bool ReadOnly(FilesCore& core, const Location& where) {
    return (core.Attributes(where) & FILE_ATTRIBUTE_READONLY) != 0;
}

std::u16string PathOf(FilesCore& core, const Location& where) { return core.DevicePath(*where.volume, where.parts); }

// The open file behind a handle, checked under the file system's mutex.
FileObject* Usable(const std::shared_ptr<FileObject>& file) {
    // A null pointer means the handle was unknown or of another kind. Closed() is tested as well
    // because Lookup runs before the mutex is taken, and another thread may close the handle in
    // between.
    if (!file || file->Closed()) return Fail<FileObject*>(ERROR_INVALID_HANDLE, nullptr);
    // A card taken out and put back has a new insertion count, so a handle from before stays
    // unusable even though the card is present again.
    if (file->Gone()) return Fail<FileObject*>(ERROR_DEVICE_NOT_CONNECTED, nullptr);
    // The raw pointer lives only as long as the caller's shared_ptr, which must stay in scope
    // while it is used.
    return file.get();
}

// Gives a file's size by path, without opening it. On failure `size` is left as it was.
[[nodiscard]] DWORD SizeOf(const Location& where, ULONGLONG& size) {
    detail::StoreInfo info;
    if (const DWORD error = where.volume->store->Info(where.parts, info)) return error;
    size = info.size;
    return ERROR_SUCCESS;
}

// Copies a file's bytes and last-write time into a new or emptied file; the room was checked.
DWORD CopyContents(const Location& from, const Location& to, const FILETIME& now) {
    // Neither the volumes' used bytes nor the attributes are touched here; MoveFile and CopyFile
    // settle both once they know how the copy ended.
    std::unique_ptr<detail::StoreFile> source, target;
    if (const DWORD error = from.volume->store->Open(from.parts, false, false, now, source)) return error;
    // `to.exists` decides whether the store creates the file, so callers may set it to true only
    // after this function has returned.
    if (const DWORD error = to.volume->store->Open(to.parts, !to.exists, true, now, target)) return error;
    // Opening an existing target keeps its bytes. Without the cut, copying 10 bytes over a file of
    // 50 would leave 40 old bytes at the end.
    if (const DWORD error = target->Resize(0, now)) return error;
    std::vector<BYTE> buffer(kCopyChunk);
    ULONGLONG offset = 0;
    // A read of zero bytes marks the end. With full reads, 150,000 bytes go as 65,536, 65,536 and
    // 18,928, and a fourth read gets 0 and ends the loop. Each write takes `got`, not the chunk
    // size, so a short read copies no stale buffer bytes.
    for (;;) {
        DWORD got = 0;
        if (const DWORD error = source->Read(offset, buffer.data(), kCopyChunk, got)) return error;
        if (got == 0) break;
        if (const DWORD error = target->Write(offset, buffer.data(), got, now)) return error;
        offset += got;
    }
    FILETIME created, accessed, written;
    // The source's write time goes on last, since Resize and Write above were each given `now`.
    if (const DWORD error = source->Times(created, accessed, written)) return error;
    return target->SetWriteTime(written);
}

// An open stream device: its driver answers the handle's controls.
class StreamDeviceObject : public KernelObject {
public:
    explicit StreamDeviceObject(std::shared_ptr<StreamDriver> driver) : driver(std::move(driver)) {}
    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }
    // The handle shares ownership of its driver, so the driver outlives its entry in the core's
    // table for as long as the object is held.
    const std::shared_ptr<StreamDriver> driver;
};

// The driver registered under the path, if it names one.
std::shared_ptr<StreamDriver> StreamDeviceOf(FilesCore& core, const WCHAR* path) {
    if (!path) return nullptr;
    // The lock ends with this function and the driver is handed out as a shared copy. Open can
    // then call AddHandle, which takes the kernel lock and must not run under this mutex.
    FilesLock lock(core);
    // The path is compared whole, as the caller wrote it apart from case; it is not split or
    // resolved like a file's path.
    auto it = core.streamDevices.find(detail::Key(path));
    return it == core.streamDevices.end() ? nullptr : it->second;
}

// Common body of CreateFile and CreateFileForMapping. Stream devices are tried first; for files,
// all checks, the store's open and the registration happen under one hold of the mutex, and the
// handle is made after it is released.
HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD creation, DWORD flagsAndAttributes) {
    if (auto driver = StreamDeviceOf(detail::FilesCoreOfPhone(), path)) {
        // A device is already there and can be neither created nor emptied, so just the two modes
        // that accept an existing entry pass. Access, share and flags play no part for it.
        if (creation != OPEN_EXISTING && creation != OPEN_ALWAYS) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        HANDLE handle = detail::AddHandle(std::make_shared<StreamDeviceObject>(std::move(driver)));
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    // The five creation modes are consecutive numbers from CREATE_NEW to TRUNCATE_EXISTING, so one
    // range test rejects the rest.
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    const FILETIME now = detail::FileTimeNow();
    FilesCore& core = detail::FilesCoreOfPhone();
    std::shared_ptr<FileObject> object;
    DWORD lastError = ERROR_SUCCESS;
    {
        // This block must close before AddHandle below: the kernel lock may not be taken while the
        // mutex is held. On the early returns, FilesLock keeps the last error intact across the
        // change hook.
        FilesLock lock(core);
        Location where;
        if (const DWORD error = core.Resolve(path, where)) return Fail(error, INVALID_HANDLE_VALUE);
        if (where.exists && where.directory) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        const bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
        if (where.exists) {
            if (creation == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
            // CREATE_ALWAYS empties an existing file even when the caller asked for reading alone,
            // so a read-only file refuses it whatever the access.
            if (((access & GENERIC_WRITE) || truncates) && ReadOnly(core, where)) {
                return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
            }
        } else if (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING) {
            return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        } else if (const DWORD error = core.CheckNewEntry(where)) {
            return Fail(error, INVALID_HANDLE_VALUE);
        }
        const std::u16string devicePath = PathOf(core, where);
        // The key is lower-cased, so opens that spell the name differently still meet in the
        // sharing table. A file that does not exist yet has no other handles to agree with.
        if (where.exists && !core.SharingAllows(detail::Key(devicePath), access, share)) {
            return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
        }
        std::unique_ptr<detail::StoreFile> file;
        // The store's file must be writable for the Resize below even if the handle itself is not.
        // WriteFile goes by the handle's `access`, so such a handle still cannot write.
        const bool write = (access & GENERIC_WRITE) || truncates;
        if (const DWORD error = where.volume->store->Open(where.parts, !where.exists, write, now, file)) {
            return Fail(error, INVALID_HANDLE_VALUE);
        }
        if (where.exists && truncates) {
            // Times held back by other handles go to the storage first, so that they cannot later
            // replace the newer time of this truncation.
            core.SettleTimes(detail::Key(devicePath));
            ULONGLONG size = 0;
            if (const DWORD error = file->Size(size)) return Fail(error, INVALID_HANDLE_VALUE);
            // A file that is already empty is neither resized nor noted as modified. Otherwise its
            // whole size comes off the volume's count: emptying 500 bytes adds -500.
            if (size > 0) {
                if (const DWORD error = file->Resize(0, now)) return Fail(error, INVALID_HANDLE_VALUE);
                core.AddUsed(*where.volume, -static_cast<long long>(size));
                core.Note(FileChange::Kind::Modified, devicePath);
            }
        }
        if (!where.exists) {
            // Clears what the table may still hold under this path, so that the new file starts
            // from the attributes given now.
            core.ForgetAttributes(where);
            // With FILE_ATTRIBUTE_HIDDEN (0x2) the new file gets 0x22, as the archive bit (0x20)
            // is added to whatever was asked for.
            const DWORD attributes = (flagsAndAttributes & kNewFileAttributes) | FILE_ATTRIBUTE_ARCHIVE;
            if (const DWORD error = core.SetAttributes(where, attributes)) {
                // Undoes the creation: the store's file is closed before it is removed. A failed
                // SetAttributes has changed nothing, so the table needs no repair, and no change
                // has been noted yet.
                file.reset();
                static_cast<void>(where.volume->store->RemoveFile(where.parts));
                return Fail(error, INVALID_HANDLE_VALUE);
            }
            core.Note(FileChange::Kind::Added, devicePath);
        }
        // The call still succeeds; the last error is how a caller learns that the file was there
        // before. The value is kept in a local until the handle has been made.
        if (where.exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)) lastError = ERROR_ALREADY_EXISTS;
        object = std::make_shared<FileObject>(core.shared_from_this(), where.volume, devicePath, std::move(file),
                                              access, share);
        // Registering under the same hold of the mutex as SharingAllows leaves no gap in which a
        // second, conflicting open could pass its check.
        core.Register(object.get());
    }
    HANDLE handle = detail::AddHandle(object);
    SetLastError(lastError);
    return handle;
}

}  // namespace

// The security attributes and the template handle are accepted and ignored.
HANDLE CreateFile(const WCHAR* path, DWORD access, DWORD share, void*, DWORD creation, DWORD flagsAndAttributes,
                  HANDLE) {
    return Open(path, access, share, creation, flagsAndAttributes);
}

// Gives the same kind of handle as CreateFile, under the same sharing and access rules.
HANDLE CreateFileForMapping(const WCHAR* path, DWORD access, DWORD share, void*, DWORD creation,
                            DWORD flagsAndAttributes, HANDLE) {
    return Open(path, access, share, creation, flagsAndAttributes);
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                     void*) {
    if (returned) *returned = 0;
    // Lookup has released the kernel lock when it returns, so the driver runs with neither lock
    // held. The local shared_ptr keeps the device alive if another thread closes the handle
    // meanwhile. A file's handle fails the cast and counts as invalid.
    auto device = Lookup<StreamDeviceObject>(handle);
    if (!device) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return device->driver->IoControl(code, in, inSize, out, outSize, returned);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void*) {
    // Cleared first, so every failure below reports zero bytes.
    if (read) *read = 0;
    // The lookup takes the kernel lock and so has to come before FilesLock; the other handle
    // functions keep the same order.
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // An empty read succeeds before the buffer is looked at, so a null buffer is fine with it.
    if (toRead == 0) return TRUE;
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD got = 0;
    if (const DWORD error = file->file().Read(file->position, buffer, toRead, got)) return Fail(error, FALSE);
    // The position moves by what was read, not by what was asked. A short read still returns TRUE,
    // and `*read` tells how much came.
    file->position += got;
    if (read) *read = got;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    if (written) *written = 0;
    const FILETIME now = detail::FileTimeNow();
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (toWrite == 0) return TRUE;
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    detail::Volume& volume = *file->volume;
    DWORD count = toWrite;
    // The volume's write limit shortens the write without an error: the caller gets TRUE and a
    // smaller `*written`.
    if (volume.faults.writeLimit) count = std::min(count, *volume.faults.writeLimit);
    ULONGLONG size = 0;
    if (const DWORD error = file->file().Size(size)) return Fail(error, FALSE);
    const ULONGLONG end = file->position + count;
    // Just the bytes past the present end need room. With size 100, writing 80 bytes at 50 grows
    // the file by 30; at 150 it grows by 130, gap included.
    ULONGLONG growth = end > size ? end - size : 0;
    if (growth > 0) {
        const ULONGLONG room = core.Room(volume, growth);
        if (room < growth) {
            // What fits: the gap before the position counts against the room too.
            const ULONGLONG limit = size + room;
            // Size 100, position 150, 80 bytes wanted and room for 70: the limit is 170, so 20
            // bytes are written and the growth becomes 150 + 20 - 100 = 70. A position at or past
            // the limit leaves nothing to write, and the disk counts as full.
            count = limit > file->position ? static_cast<DWORD>(std::min<ULONGLONG>(count, limit - file->position)) : 0;
            if (count == 0) return Fail(ERROR_DISK_FULL, FALSE);
            growth = file->position + count - size;
        }
    }
    if (count > 0) {
        // Other handles' held-back times are settled before this write sets a newer one; this
        // handle is left out because its own time is about to change.
        core.SettleTimes(file->key, file);
        if (const DWORD error = file->file().Write(file->position, buffer, count, now)) return Fail(error, FALSE);
        core.AddUsed(volume, static_cast<long long>(growth));
        file->position += count;
        // One Modified is noted per handle, however many writes follow. SetEndOfFile shares the
        // flag.
        if (!file->modified) {
            file->modified = true;
            core.Note(FileChange::Kind::Modified, file->path);
        }
    }
    if (written) *written = count;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return INVALID_SET_FILE_POINTER;
    long long move = distance;
    if (distanceHigh) {
        // The two halves form one signed 64-bit distance. The low half is cast to unsigned so that
        // its sign does not spill into the high one: high 1 and low 0 move by 4,294,967,296, high
        // -1 and low -10 move by -10. Without a high half, `distance` alone carries the sign.
        move = static_cast<long long>((static_cast<ULONGLONG>(static_cast<ULONG>(*distanceHigh)) << 32) |
                                      static_cast<ULONG>(distance));
    }
    long long base;
    switch (method) {
        case FILE_BEGIN: base = 0; break;
        case FILE_CURRENT: base = static_cast<long long>(file->position); break;
        case FILE_END: {
            ULONGLONG size = 0;
            if (const DWORD error = file->file().Size(size)) return Fail(error, INVALID_SET_FILE_POINTER);
            base = static_cast<long long>(size);
            break;
        }
        default: return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    const long long target = base + move;
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    // Without a high half the result has to fit the return value and stay below
    // INVALID_SET_FILE_POINTER, which would read as a failure.
    if (!distanceHigh && target >= static_cast<long long>(INVALID_SET_FILE_POINTER)) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    // A position past the end is allowed and leaves the file as it is; the file grows at the next
    // WriteFile or SetEndOfFile.
    file->position = static_cast<ULONGLONG>(target);
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(target) >> 32);
    // With a high half, a valid position may have a low half equal to INVALID_SET_FILE_POINTER.
    // Clearing the last error lets the caller tell it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE handle) {
    const FILETIME now = detail::FileTimeNow();
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    ULONGLONG size = 0;
    if (const DWORD error = file->file().Size(size)) return Fail(error, FALSE);
    // Nothing to change: the storage keeps its times and no modification is noted.
    if (file->position == size) return TRUE;
    // Room matters when the file grows. The first test also keeps the unsigned subtraction from
    // wrapping when it shrinks.
    if (file->position > size && core.Room(*file->volume, file->position - size) < file->position - size) {
        return Fail(ERROR_DISK_FULL, FALSE);
    }
    core.SettleTimes(file->key, file);
    if (const DWORD error = file->file().Resize(file->position, now)) return Fail(error, FALSE);
    // The difference is signed: cutting 1000 bytes to 400 adds -600 to the used bytes.
    core.AddUsed(*file->volume, static_cast<long long>(file->position) - static_cast<long long>(size));
    if (!file->modified) {
        file->modified = true;
        core.Note(FileChange::Kind::Modified, file->path);
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return FALSE;
    // Writes reach the storage as they are made; there is nothing held back to flush.
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return INVALID_FILE_SIZE;
    ULONGLONG size = 0;
    if (const DWORD error = file->file().Size(size)) return Fail(error, INVALID_FILE_SIZE);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low half equals INVALID_FILE_SIZE looks like a failure, so success clears the
    // last error. A file of 5 GiB gives high 1 and low 1,073,741,824.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    FileObject* file = Usable(object);
    if (!file) return FALSE;
    // Another handle may have written and still hold its times back. They are settled first so
    // that the times read below include that write.
    core.SettleTimes(file->key, file);
    // Read into locals, so a failure leaves the caller's three values untouched; each of them may
    // be null.
    FILETIME created, accessed, written;
    if (const DWORD error = file->file().Times(created, accessed, written)) return Fail(error, FALSE);
    if (creation) *creation = created;
    if (lastAccess) *lastAccess = accessed;
    if (lastWrite) *lastWrite = written;
    return TRUE;
}

DWORD GetFileAttributes(const WCHAR* path) {
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location where;
    if (const DWORD error = core.Resolve(path, where)) return Fail(error, INVALID_FILE_ATTRIBUTES);
    // Resolve has already failed with ERROR_PATH_NOT_FOUND if a folder on the way is missing; here
    // the parent exists and the last name does not.
    if (!where.exists) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    return core.Attributes(where);
}

BOOL SetFileAttributes(const WCHAR* path, DWORD attributes) {
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location where;
    if (const DWORD error = core.Resolve(path, where)) return Fail(error, FALSE);
    if (!where.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (where.storageRoot()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // A failed save leaves the table unchanged, so the change is noted after it has succeeded.
    if (const DWORD error = core.SetAttributes(where, attributes)) return Fail(error, FALSE);
    core.Note(FileChange::Kind::Attributes, PathOf(core, where));
    return TRUE;
}

BOOL CreateDirectory(const WCHAR* path, void*) {
    const FILETIME now = detail::FileTimeNow();
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location where;
    if (const DWORD error = core.Resolve(path, where)) return Fail(error, FALSE);
    if (where.exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (const DWORD error = core.CheckNewEntry(where)) return Fail(error, FALSE);
    if (const DWORD error = where.volume->store->MakeDir(where.parts, now)) return Fail(error, FALSE);
    where.exists = where.directory = true;
    // A new folder starts with default attributes, even if the table still held an entry for its
    // path.
    core.ForgetAttributes(where);
    core.Note(FileChange::Kind::FolderAdded, PathOf(core, where));
    return TRUE;
}

BOOL RemoveDirectory(const WCHAR* path) {
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location where;
    if (const DWORD error = core.Resolve(path, where)) return Fail(error, FALSE);
    if (!where.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (where.storageRoot()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!where.directory) return Fail(ERROR_DIRECTORY, FALSE);
    if (ReadOnly(core, where)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (const DWORD error = where.volume->store->RemoveDir(where.parts)) return Fail(error, FALSE);
    // Forgotten after the store has removed the folder, so a failed removal keeps its attributes.
    core.ForgetAttributes(where);
    core.Note(FileChange::Kind::FolderRemoved, PathOf(core, where));
    return TRUE;
}

BOOL DeleteFile(const WCHAR* path) {
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location where;
    if (const DWORD error = core.Resolve(path, where)) return Fail(error, FALSE);
    if (!where.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (where.directory || ReadOnly(core, where)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    const std::u16string devicePath = PathOf(core, where);
    // Any open handle blocks the deletion, whatever sharing it was opened with.
    if (core.AnyOpen(detail::Key(devicePath), false)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    ULONGLONG size = 0;
    // The size has to be read while the file is still there; it comes off the volume's count once
    // the removal has succeeded.
    if (const DWORD error = SizeOf(where, size)) return Fail(error, FALSE);
    if (const DWORD error = where.volume->store->RemoveFile(where.parts)) return Fail(error, FALSE);
    core.AddUsed(*where.volume, -static_cast<long long>(size));
    core.ForgetAttributes(where);
    core.Note(FileChange::Kind::Removed, devicePath);
    return TRUE;
}

BOOL MoveFile(const WCHAR* existing, const WCHAR* newPath) {
    const FILETIME now = detail::FileTimeNow();
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location from, to;
    if (const DWORD error = core.Resolve(existing, from)) return Fail(error, FALSE);
    if (!from.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (from.storageRoot()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    Parts names;
    // Split and Locate are called separately because `names` keeps the caller's spelling, while
    // Locate gives an existing entry in its stored case.
    if (const DWORD error = FilesCore::Split(newPath, false, names)) return Fail(error, FALSE);
    if (const DWORD error = core.Locate(names, to)) return Fail(error, FALSE);
    const std::u16string fromPath = PathOf(core, from);
    const std::u16string fromKey = detail::Key(fromPath);
    // A new spelling of the same name renames it in place.
    const bool sameEntry = to.exists && to.volume == from.volume && detail::Key(PathOf(core, to)) == fromKey;
    if (to.exists && !sameEntry) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (const DWORD error = core.CheckNewEntry(to)) return Fail(error, FALSE);
    // Moving "\Docs\a.txt" to "\docs\A.TXT" finds the stored "a.txt"; putting back the caller's
    // last name makes the target "\Docs\A.TXT". The folders keep their stored case. The list is
    // not empty, as a storage root was refused above.
    if (sameEntry) to.parts.back() = names.back();
    const std::u16string toPath = PathOf(core, to);
    // An identical path is a success with nothing done, even while the file is open, since this
    // comes before the open check.
    if (toPath == fromPath) return TRUE;
    if (core.AnyOpen(fromKey, from.directory)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    if (from.directory) {
        // A folder cannot move below itself. The added backslash matters: "\A" to "\A\B" is
        // refused, but "\A" to "\AB" is not.
        if (detail::Key(toPath).starts_with(fromKey + u"\\")) return Fail(ERROR_ACCESS_DENIED, FALSE);
        // Folders move by the store's Rename, which works within one volume; the copying branch
        // below handles a single file.
        if (to.volume != from.volume) return Fail(ERROR_NOT_SAME_DEVICE, FALSE);
    }
    if (to.volume == from.volume) {
        if (const DWORD error = from.volume->store->Rename(from.parts, to.parts)) return Fail(error, FALSE);
        // A respelled name has the same key on both sides, so forgetting the target would throw
        // away the very entry that MoveAttributes is to carry over.
        if (!sameEntry) core.ForgetAttributes(to);
        core.MoveAttributes(fromPath, toPath);
    } else {
        ULONGLONG size = 0;
        if (const DWORD error = SizeOf(from, size)) return Fail(error, FALSE);
        // Both copies exist for a while, so the target volume needs room for the whole file.
        if (core.Room(*to.volume, size) < size) return Fail(ERROR_DISK_FULL, FALSE);
        const DWORD attributes = core.Attributes(from);
        DWORD error = CopyContents(from, to, now);
        to.exists = true;
        if (!error) {
            core.ForgetAttributes(to);
            error = core.SetAttributes(to, attributes);
        }
        // Until the source is gone the move has not happened: on any failure the copy goes.
        if (!error) error = from.volume->store->RemoveFile(from.parts);
        if (error) {
            // The first error is the one reported; the copy goes as far as it can.
            static_cast<void>(to.volume->store->RemoveFile(to.parts));
            core.ForgetAttributes(to);
            return Fail(error, FALSE);
        }
        // Both volumes' counts change after the last step that can fail. A failed move removes its
        // copy and leaves them alone.
        core.AddUsed(*to.volume, static_cast<long long>(size));
        core.AddUsed(*from.volume, -static_cast<long long>(size));
        core.ForgetAttributes(from);
    }
    core.Note(FileChange::Kind::Renamed, toPath, fromPath);
    return TRUE;
}

BOOL CopyFile(const WCHAR* existing, const WCHAR* newPath, BOOL failIfExists) {
    const FILETIME now = detail::FileTimeNow();
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    Location from, to;
    if (const DWORD error = core.Resolve(existing, from)) return Fail(error, FALSE);
    if (!from.exists) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (from.directory) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (const DWORD error = core.Resolve(newPath, to)) return Fail(error, FALSE);
    if (to.exists && to.directory) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (const DWORD error = core.CheckNewEntry(to)) return Fail(error, FALSE);
    const std::u16string fromKey = detail::Key(PathOf(core, from));
    const std::u16string toPath = PathOf(core, to);
    // Copying a file onto itself has to stop here: CopyContents would empty the target, and with
    // it the source, before reading a byte.
    if (to.exists && detail::Key(toPath) == fromKey) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    if (to.exists && failIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
    if (to.exists && ReadOnly(core, to)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // The source is checked like an open for reading that lets others read too. The target may
    // have no open handle at all, since its contents are replaced.
    if (!core.SharingAllows(fromKey, GENERIC_READ, FILE_SHARE_READ) ||
        (to.exists && core.AnyOpen(detail::Key(toPath), false))) {
        return Fail(ERROR_SHARING_VIOLATION, FALSE);
    }
    ULONGLONG size = 0, replaced = 0;
    if (const DWORD error = SizeOf(from, size)) return Fail(error, FALSE);
    if (to.exists) {
        if (const DWORD error = SizeOf(to, replaced)) return Fail(error, FALSE);
    }
    // Replacing 300 bytes with 1000 needs room for 700; a copy of equal or smaller size needs
    // none. The first comparison also guards the unsigned subtraction.
    if (size > replaced && core.Room(*to.volume, size - replaced) < size - replaced) {
        return Fail(ERROR_DISK_FULL, FALSE);
    }
    const DWORD attributes = core.Attributes(from);
    // Remembered because `to.exists` turns true below, while the clean-up and the kind of change
    // depend on how things stood before.
    const bool existed = to.exists;
    DWORD error = CopyContents(from, to, now);
    to.exists = true;
    if (!error) {
        core.ForgetAttributes(to);
        // A copy gets the source's attributes plus the archive bit, unlike a move between volumes,
        // which carries them over unchanged.
        error = core.SetAttributes(to, attributes | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (error && !existed) {
        // A new copy goes again.
        static_cast<void>(to.volume->store->RemoveFile(to.parts));
        core.ForgetAttributes(to);
        return Fail(error, FALSE);
    }
    if (error) {
        // A file copied over holds what the copy wrote before it failed: counted again.
        to.volume->usedKnown = false;
        return Fail(error, FALSE);
    }
    core.AddUsed(*to.volume, static_cast<long long>(size) - static_cast<long long>(replaced));
    core.Note(existed ? FileChange::Kind::Modified : FileChange::Kind::Added, toPath);
    return TRUE;
}

BOOL GetDiskFreeSpaceEx(const WCHAR* folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree) {
    FilesCore& core = detail::FilesCoreOfPhone();
    FilesLock lock(core);
    // A null folder asks about the main storage. Otherwise any existing path will do, as it just
    // picks the volume.
    std::shared_ptr<detail::Volume> volume = core.main;
    if (folder) {
        Location where;
        if (const DWORD error = core.Resolve(folder, where)) return Fail(error, FALSE);
        if (!where.exists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
        volume = where.volume;
    }
    ULONGLONG all = 0, free = 0;
    if (volume->quota) {
        const ULONGLONG used = core.UsedBytes(*volume);
        all = *volume->quota;
        // A quota may be smaller than what is already stored: 100 allowed and 120 used gives 0
        // free rather than a wrapped number.
        free = all > used ? all - used : 0;
    } else {
        // An empty host path marks a store in memory, which is told the bytes in use to work out
        // its figures; a host folder's store is passed 0.
        const bool inMemory = volume->store->HostPath({}).empty();
        volume->store->Space(inMemory ? core.UsedBytes(*volume) : 0, all, free);
    }
    // A volume set to be full reports no free bytes but keeps its total.
    if (volume->faults.full) free = 0;
    if (freeToCaller) freeToCaller->QuadPart = free;
    if (total) total->QuadPart = all;
    if (totalFree) totalFree->QuadPart = free;
    return TRUE;
}

}  // namespace ce
