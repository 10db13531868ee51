// Searches and mappings.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/files/files_api.h"
#include "platform/kernel/kernel_object.h"
#include "platform/text.h"

namespace ce {

using detail::Fail;
using detail::FileObject;
using detail::FilesCore;
using detail::FilesLock;
using detail::Location;
using detail::Lookup;
using detail::MappedBytes;
using detail::Parts;

namespace detail {

namespace {

// Answers file searches and file mappings from copies taken at one moment. FindFirstFile collects
// all matches into a list under the file system's lock, and FindNextFile only steps through that
// list, so later changes to the folder do not show. CreateFileMapping reads the file into
// anonymous pages and seals them read-only. MapViewOfFile then returns pointers into those pages
// and records them in the core's views, which share ownership of the pages until UnmapViewOfFile
// removes the record.
class FindObject : public KernelObject {
public:
    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }

    std::vector<WIN32_FIND_DATA> found;  // guarded by the file system's mutex
    // Index of the entry FindNextFile gives out next; FindFirstFile hands out entry 0 itself and
    // leaves this at 1.
    std::size_t next = 0;
};

class MappingObject : public KernelObject {
public:
    explicit MappingObject(std::shared_ptr<MappedBytes> bytes) : bytes(std::move(bytes)) {}
    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }

    // Shared with the recorded views, so closing the mapping's handle does not free pages that a
    // view still points into.
    const std::shared_ptr<MappedBytes> bytes;
};

bool HasWildcards(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

// "*" any run, "?" any one character, without case.
bool Glob(std::u16string_view pattern, std::u16string_view name) {
    // star is the place of the last "*" seen and resume is where in the name its run ends. For
    // "*ab" against "aab", the first "a" matches, "b" fails on the second "a", the run grows to
    // one character, and "ab" then matches the rest.
    std::size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || towlower(pattern[p]) == towlower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::u16string_view::npos) {
            // Lets the last "*" swallow one more character and tries the rest of the pattern
            // again; earlier stars need no retry, since the last one can take up any slack.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The name is used up here, so what remains of the pattern may only have been stars.
    return p == pattern.size();
}

bool Matches(std::u16string_view pattern, std::u16string_view name) {
    // "readme.*" fails here for "readme" because of the dot, then matches below once ".*" is cut
    // off. "a.b.*" does not take "a.b", as that name has a dot of its own.
    if (Glob(pattern, name)) return true;
    // "name.*" also takes "name", and "*.*" everything.
    return pattern.ends_with(u".*") && name.find(u'.') == std::u16string_view::npos &&
           Glob(pattern.substr(0, pattern.size() - 2), name);
}

[[nodiscard]] DWORD Fill(FilesCore& core, const Location& where, const std::u16string& name, WIN32_FIND_DATA& data) {
    // The zeros also end cFileName, which is copied below without a terminator.
    std::memset(&data, 0, sizeof data);
    // A host file can hold back the time of its last write until it is settled, so this must come
    // before Info reads the times.
    if (!where.directory) core.SettleTimes(Key(core.DevicePath(*where.volume, where.parts)));
    StoreInfo info;
    if (const DWORD error = where.volume->store->Info(where.parts, info)) return error;
    data.dwFileAttributes = core.Attributes(where);
    data.ftCreationTime = info.created;
    data.ftLastAccessTime = info.accessed;
    data.ftLastWriteTime = info.written;
    // The size is split in two halves: 5 GB (0x140000000) gives 1 here and 0x40000000 in the low
    // part.
    data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(info.size);
    data.dwOID = info.objectId;
    // A longer name is cut, keeping the last unit free for the zero.
    const std::size_t count = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.data(), count, data.cFileName);
    return ERROR_SUCCESS;
}

}  // namespace

std::shared_ptr<MappedBytes> MappedBytes::Make(std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192. The result is a byte
    // length, which munmap and mprotect need again later, while the exact size is kept apart for
    // range checks.
    const std::size_t pages = (size + page - 1) / page * page;
    void* data = ::mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return nullptr;
    return std::shared_ptr<MappedBytes>(new MappedBytes(static_cast<BYTE*>(data), size, pages));
}

MappedBytes::~MappedBytes() { ::munmap(data_, pages_); }

// From here on a write through data() faults, so the contents must be complete before this is
// called.
bool MappedBytes::Seal() { return ::mprotect(data_, pages_, PROT_READ) == 0; }

}  // namespace detail

using detail::FindObject;
using detail::MappingObject;

HANDLE FindFirstFile(const WCHAR* pattern, WIN32_FIND_DATA* data) {
    if (!data) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    FilesCore& core = detail::FilesCoreOfPhone();
    auto search = std::make_shared<FindObject>();
    {
        FilesLock lock(core);
        Parts names;
        if (const DWORD error = FilesCore::Split(pattern, true, names)) return Fail(error, INVALID_HANDLE_VALUE);
        // Copied, not referenced, because pop_back destroys the element; what remains in names is
        // the folder to search.
        const std::u16string last = names.back();
        names.pop_back();
        Location folder;
        if (const DWORD error = core.Locate(names, folder)) return Fail(error, INVALID_HANDLE_VALUE);
        if (!folder.exists || !folder.directory) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);

        // An entry gone since the folder was read is left out; any other failure fails the search.
        DWORD failed = ERROR_SUCCESS;
        // Only the first real failure is kept, and it is reported after the whole search, even
        // when other entries were found.
        auto add = [&](const Location& where, const std::u16string& name) {
            WIN32_FIND_DATA found;
            const DWORD error = detail::Fill(core, where, name, found);
            if (error == ERROR_SUCCESS) {
                search->found.push_back(found);
            } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && !failed) {
                failed = error;
            }
        };
        auto addCard = [&](const std::shared_ptr<detail::Volume>& card) {
            Location where;
            where.volume = card;
            where.exists = where.directory = true;
            add(where, card->name);
        };
        auto addEntry = [&](const detail::StoreEntry& entry) {
            // The copy keeps the folder's volume and path. The root flag has to be cleared, or an
            // entry of the root would itself pass for the root.
            Location where = folder;
            where.deviceRoot = false;
            where.parts.push_back(entry.name);
            where.directory = entry.directory;
            add(where, entry.name);
        };
        if (!detail::HasWildcards(last)) {
            // One name: the card of that name in the root, or the entry it names.
            auto card = folder.deviceRoot ? core.Card(last) : nullptr;
            detail::StoreEntry entry;
            if (card && card->present) {
                addCard(card);
            } else if (folder.volume->store->Find(folder.parts, last, entry) == ERROR_SUCCESS) {
                // When Find fails, whatever the reason, the list stays empty and the search ends
                // with ERROR_FILE_NOT_FOUND below.
                addEntry(entry);
            }
        } else {
            std::vector<detail::StoreEntry> entries;
            if (const DWORD error = folder.volume->store->List(folder.parts, entries)) {
                return Fail(error, INVALID_HANDLE_VALUE);
            }
            for (const auto& entry : entries) {
                if (!detail::Matches(last, entry.name)) continue;
                // A card hides a root folder of its name.
                auto card = folder.deviceRoot ? core.Card(entry.name) : nullptr;
                if (card && card->present) continue;
                addEntry(entry);
            }
            if (folder.deviceRoot) {
                // Cards are not entries of the main storage's folder, so List does not bring them
                // and they are matched on their own.
                for (const auto& card : core.cards) {
                    if (card->present && detail::Matches(last, card->name)) addCard(card);
                }
            }
            // Puts cards and folder entries in one order without case, whatever order the store
            // listed them in.
            std::sort(search->found.begin(), search->found.end(), [](const auto& a, const auto& b) {
                return CompareNoCase(a.cFileName, b.cFileName) < 0;
            });
        }
        if (failed) return Fail(failed, INVALID_HANDLE_VALUE);
        // Makes sure that entry 0 exists before it is copied out.
        if (search->found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        *data = search->found[0];
        search->next = 1;
    }
    // The handle is made only after the search has succeeded and the lock is released, so the
    // failing returns above have nothing to close.
    HANDLE handle = detail::AddHandle(search);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data) {
    auto search = Lookup<FindObject>(find);
    if (!search) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!data) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Two threads may step through one search; the lock keeps them from taking the same entry or
    // skipping one. At the end the index stays put, so further calls fail the same way.
    FilesLock lock(detail::FilesCoreOfPhone());
    if (search->next >= search->found.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *data = search->found[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // A handle that is not a search is refused here and stays open.
    if (!Lookup<FindObject>(find)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return CloseHandle(find);
}

HANDLE CreateFileMapping(HANDLE handle, void*, DWORD protect, DWORD maxSizeHigh, DWORD maxSizeLow,
                         const WCHAR*) {
    // Section flags ride in the high bits; only the page protection matters here.
    if ((protect & 0xFF) != PAGE_READONLY) return Fail(ERROR_INVALID_PARAMETER, HANDLE{});
    auto object = Lookup<FileObject>(handle);
    FilesCore& core = detail::FilesCoreOfPhone();
    std::shared_ptr<MappedBytes> bytes;
    {
        FilesLock lock(core);
        // The lookup was done before the lock was taken, so the file's state has to be checked
        // again under it.
        if (!object || object->Closed()) return Fail(ERROR_INVALID_HANDLE, HANDLE{});
        if (object->Gone()) return Fail(ERROR_DEVICE_NOT_CONNECTED, HANDLE{});
        if (!(object->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED, HANDLE{});
        ULONGLONG size = 0;
        if (const DWORD error = object->file().Size(size)) return Fail(error, HANDLE{});
        // Both halves zero mean the whole file; a high part of 1 and a low part of 0 ask for
        // 4294967296 bytes.
        ULONGLONG wanted = (static_cast<ULONGLONG>(maxSizeHigh) << 32) | maxSizeLow;
        if (wanted == 0) wanted = size;
        if (wanted == 0) return Fail(ERROR_FILE_INVALID, HANDLE{});
        // A read-only mapping cannot make the file longer.
        if (wanted > size) return Fail(ERROR_ACCESS_DENIED, HANDLE{});
        // Keeps the cast to size_t, and the rounding up to pages in Make, from overflowing.
        if (wanted > SIZE_MAX / 2) return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{});
        bytes = MappedBytes::Make(static_cast<std::size_t>(wanted));
        if (!bytes) return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{});
        ULONGLONG offset = 0;
        while (offset < wanted) {
            // Read takes a DWORD count, so large files go in pieces of at most 1 GB: 2.5 GB needs
            // at least three reads.
            const DWORD chunk = static_cast<DWORD>(std::min<ULONGLONG>(wanted - offset, 1u << 30));
            DWORD got = 0;
            if (const DWORD error = object->file().Read(offset, bytes->data() + offset, chunk, got)) {
                return Fail(error, HANDLE{});
            }
            // The file ended early. Without this the loop would never finish; the bytes not read
            // stay zero, as anonymous pages start out.
            if (got == 0) break;
            offset += got;
        }
        if (!bytes->Seal()) return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{});
    }
    HANDLE mapping = detail::AddHandle(std::make_shared<MappingObject>(std::move(bytes)));
    SetLastError(ERROR_SUCCESS);
    return mapping;
}

void* MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) {
    auto mapping = Lookup<MappingObject>(handle);
    if (!mapping) return Fail(ERROR_INVALID_HANDLE, nullptr);
    if (access & FILE_MAP_WRITE) return Fail(ERROR_ACCESS_DENIED, nullptr);
    if (!(access & FILE_MAP_READ)) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    const ULONGLONG offset = (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow;
    if (offset % kAllocationGranularity != 0) return Fail(ERROR_MAPPED_ALIGNMENT, nullptr);
    const std::size_t size = mapping->bytes->size();
    if (offset >= size) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // The check above guarantees that offset is below size, so the subtraction cannot wrap. With
    // 100000 bytes mapped and offset 65536, at most 34464 may be asked for. A count of 0 passes
    // too; the count has no effect on the pointer returned.
    if (bytes > size - offset) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    BYTE* base = mapping->bytes->data() + offset;
    FilesLock lock(detail::FilesCoreOfPhone());
    // The record holds a share of the pages, so the view stays valid after the mapping's handle is
    // closed.
    detail::FilesCoreOfPhone().views.emplace(base, mapping->bytes);
    return base;
}

BOOL UnmapViewOfFile(const void* base) {
    FilesLock lock(detail::FilesCoreOfPhone());
    auto& views = detail::FilesCoreOfPhone().views;
    // Only the exact address MapViewOfFile returned is found, not one inside the view.
    auto it = views.find(base);
    if (it == views.end()) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Drops this view's share; the pages go away once the mapping object and the other views have
    // dropped theirs.
    views.erase(it);
    return TRUE;
}

}  // namespace ce
