// Virtual memory: reservations, commits and the free-memory figure.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_core.h"
#include "platform/kernel/kernel_service.h"
#include "platform/process.h"

namespace ce {

namespace detail {

namespace {

constexpr DWORD kAllocTypes = MEM_RESERVE | MEM_COMMIT;

std::size_t HostPageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Protection follows the phone's pages only where the host's pages are as small; elsewhere every
// page of a reservation stays accessible and a decommit clears what it gives back.
bool HostKeepsProtection() { return HostPageSize() == kPageSize; }

// Division instead of a bit mask lets the unit be any nonzero number. RoundUp(5000, 4096) rounds
// 9095 down to 8192, and an exact multiple stays as it is.
std::uintptr_t RoundDown(std::uintptr_t value, std::uintptr_t unit) { return value / unit * unit; }
std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) { return RoundDown(value + unit - 1, unit); }

void* At(std::uintptr_t address) { return reinterpret_cast<void*>(address); }

bool Protect(std::uintptr_t begin, std::uintptr_t end, DWORD protect) {
    if (!HostKeepsProtection()) return true;
    // Anything other than PAGE_READWRITE closes the pages. Where the host's pages differ in size
    // this is not reached and the call counts as a success.
    return ::mprotect(At(begin), end - begin, protect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_NONE) == 0;
}

// Reserved address space, aligned to the granularity; null when the host has none.
void* MapReservation(std::size_t mapped) {
    // mmap aligns to host pages only, so one extra granularity unit ensures that an aligned block
    // of `mapped` bytes fits. With a unit of 0x10000 and a start of 0x12345000 the base is
    // 0x12350000, and the 0xB000 bytes before it are given back.
    const std::size_t span = mapped + kAllocationGranularity;
    const int access = HostKeepsProtection() ? PROT_NONE : PROT_READ | PROT_WRITE;
    void* raw = ::mmap(nullptr, span, access, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t base = RoundUp(start, kAllocationGranularity);
    // munmap refuses a length of 0, so the head and the tail are trimmed only when there is
    // something to trim.
    if (base > start) ::munmap(raw, base - start);
    if (start + span > base + mapped) ::munmap(At(base + mapped), start + span - (base + mapped));
    return At(base);
}

}  // namespace

VirtualMemory::~VirtualMemory() {
    while (!regions_.empty()) Unmap(regions_.begin());
}

void VirtualMemory::SetPhysical(DWORD totalBytes, DWORD freeBytes) {
    // Refusing a total of 0 also protects the division in Status().
    if (totalBytes == 0 || freeBytes > totalBytes) {
        throw std::invalid_argument("the phone's free memory must be at most its memory, and that more than 0");
    }
    std::lock_guard lock(mutex_);
    total_ = totalBytes;
    free_ = freeBytes;
}

MEMORYSTATUS VirtualMemory::Status(DWORD owner) const {
    std::lock_guard lock(mutex_);
    std::size_t reserved = 0;
    for (const auto& [base, region] : regions_) {
        // Address space is counted for the owner alone, while the physical figures below are
        // shared by all processes.
        if (region.owner == owner) reserved += region.size;
    }
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    // Worked out in 64 bits, as the product outgrows 32: with 64 MB in total and 16 MB free,
    // 50331648 * 100 / 67108864 gives 75.
    status.dwMemoryLoad = static_cast<DWORD>((std::uint64_t{total_} - free_) * 100 / total_);
    status.dwTotalPhys = total_;
    status.dwAvailPhys = free_;
    status.dwTotalVirtual = kProcessAddressSpace;
    // The cap keeps the subtraction from going below 0 when the owner has reserved more than the
    // nominal address space.
    status.dwAvailVirtual = static_cast<DWORD>(kProcessAddressSpace - std::min<std::size_t>(reserved, kProcessAddressSpace));
    return status;
}

void* VirtualMemory::Alloc(DWORD owner, void* address, DWORD size, DWORD type, DWORD protect) {
    // A new reservation cannot ask for a place, so MEM_RESERVE with an address is refused.
    // MEM_COMMIT without an address passes and reserves as well as commits.
    if (size == 0 || type == 0 || (type & ~kAllocTypes) != 0 ||
        (protect != PAGE_READWRITE && protect != PAGE_NOACCESS) || ((type & MEM_RESERVE) && address)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (address) {
        const auto begin = reinterpret_cast<std::uintptr_t>(address);
        const std::uintptr_t first = RoundDown(begin, kPageSize);
        // Partly touched pages count in full. With 4096-byte pages, 200 bytes at offset 4000 run
        // to 4200 and so cover offsets 0 to 8192, two pages.
        const std::uintptr_t last = RoundUp(begin + size, kPageSize);
        const auto region = Holding(owner, first, last);
        // Holding() has set the error already. On success the caller gets the start of the first
        // page, which may lie below the address passed in.
        return region == regions_.end() ? nullptr : Commit(region, first, last, protect);
    }

    Region region;
    region.owner = owner;
    region.size = RoundUp(size, kPageSize);
    // Larger host pages make the mapping longer than the region: 4096 bytes on a host with
    // 16384-byte pages map 16384, but the region still ends at 4096.
    region.mapped = RoundUp(region.size, HostPageSize());
    region.committed.assign(region.size / kPageSize, false);
    // Tested before mapping, so a request beyond the free figure costs no host call. A plain
    // reservation is not held to that figure.
    if ((type & MEM_COMMIT) && region.size > free_) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* base = MapReservation(region.mapped);
    if (!base) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(base);
    const auto inserted = regions_.emplace(at, std::move(region)).first;
    if (!(type & MEM_COMMIT)) return base;
    if (Commit(inserted, at, at + inserted->second.size, protect)) return base;
    // The failed commit charged nothing, so unmapping gives back 0 pages and the free figure stays
    // as it was.
    Unmap(inserted);
    return nullptr;
}

void* VirtualMemory::Commit(Regions::iterator it, std::uintptr_t begin, std::uintptr_t end, DWORD protect) {
    Region& region = it->second;
    const std::size_t firstPage = (begin - it->first) / kPageSize;
    const std::size_t lastPage = (end - it->first) / kPageSize;
    // Only pages not yet committed are charged: a range of four pages with one already committed
    // costs three.
    const auto fresh = static_cast<std::size_t>(
        std::count(region.committed.begin() + static_cast<std::ptrdiff_t>(firstPage),
                   region.committed.begin() + static_cast<std::ptrdiff_t>(lastPage), false));
    // Both checks come before the bookkeeping, so a failure leaves the page flags and the free
    // figure alone. The protection applies to the whole range, including pages committed earlier.
    if (std::uint64_t{fresh} * kPageSize > free_ || !Protect(begin, end, protect)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::fill(region.committed.begin() + static_cast<std::ptrdiff_t>(firstPage),
              region.committed.begin() + static_cast<std::ptrdiff_t>(lastPage), true);
    region.committedPages += fresh;
    free_ -= static_cast<DWORD>(fresh * kPageSize);
    return At(begin);
}

BOOL VirtualMemory::Free(DWORD owner, void* address, DWORD size, DWORD type) {
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    std::lock_guard lock(mutex_);
    if (type == MEM_RELEASE && size == 0) {
        // A release must name the exact base of a reservation; an address inside one is not found.
        const auto it = regions_.find(begin);
        if (it == regions_.end() || it->second.owner != owner) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Unmap(it);
        return TRUE;
    }
    if (type != MEM_DECOMMIT || !address) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uintptr_t first = RoundDown(begin, kPageSize);
    std::uintptr_t last = RoundUp(begin + size, kPageSize);
    // With size 0 a decommit covers the whole reservation, again by its exact base. The owner is
    // not looked at here, as Holding() checks it below.
    if (size == 0) {
        const auto whole = regions_.find(begin);
        if (whole == regions_.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        last = begin + whole->second.size;
    }
    const auto it = Holding(owner, first, last);
    if (it == regions_.end()) return FALSE;
    Decommit(it->second, it->first, first, last);
    return TRUE;
}

void VirtualMemory::ReleaseAll(DWORD owner) {
    std::lock_guard lock(mutex_);
    for (auto it = regions_.begin(); it != regions_.end();) {
        // Unmap() erases the entry and invalidates its iterator, so the next one is taken first.
        const auto next = std::next(it);
        if (it->second.owner == owner) Unmap(it);
        it = next;
    }
}

VirtualMemory::Regions::iterator VirtualMemory::Holding(DWORD owner, std::uintptr_t begin, std::uintptr_t end) {
    // upper_bound finds the first base above `begin`, so the entry before it is the last one at or
    // below. With bases 0x10000 and 0x30000, 0x12000 leads to 0x30000 and one step back to
    // 0x10000. The end must lie in that same region, so a range cannot span two reservations.
    auto it = regions_.upper_bound(begin);
    if (it != regions_.begin()) {
        --it;
        // `end > begin` turns away an empty range and one whose end wrapped past the top of the
        // address space.
        if (it->second.owner == owner && end > begin && end <= it->first + it->second.size) return it;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return regions_.end();
}

void VirtualMemory::Decommit(Region& region, std::uintptr_t base, std::uintptr_t begin, std::uintptr_t end) {
    const auto firstPage = static_cast<std::ptrdiff_t>((begin - base) / kPageSize);
    const auto lastPage = static_cast<std::ptrdiff_t>((end - base) / kPageSize);
    // Counted before the flags are cleared, and only for committed pages, so decommitting a range
    // twice gives its memory back once.
    const auto pages = static_cast<std::size_t>(
        std::count(region.committed.begin() + firstPage, region.committed.begin() + lastPage, true));
    if (HostKeepsProtection()) {
        // The host gives zero pages for these when they are touched next.
        ::madvise(At(begin), end - begin, MADV_DONTNEED);
        Protect(begin, end, PAGE_NOACCESS);
    } else {
        // These pages stay accessible, so they can be written here, and a later commit finds zeros
        // as it would after MADV_DONTNEED.
        std::memset(At(begin), 0, end - begin);
    }
    std::fill(region.committed.begin() + firstPage, region.committed.begin() + lastPage, false);
    region.committedPages -= pages;
    GiveBack(pages);
}

void VirtualMemory::Unmap(Regions::iterator it) {
    ::munmap(At(it->first), it->second.mapped);
    // Must come before the erase, which destroys the count. Reserved pages that were not committed
    // add nothing, as they were not charged.
    GiveBack(it->second.committedPages);
    regions_.erase(it);
}

void VirtualMemory::GiveBack(std::size_t pages) {
    // SetPhysical() may set new figures while pages are committed, so the sum is capped at the
    // total; adding in 64 bits keeps it from wrapping before the cap applies.
    free_ = static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{free_} + std::uint64_t{pages} * kPageSize, total_));
}

}  // namespace detail

void Kernel::SetPhysicalMemory(DWORD totalBytes, DWORD freeBytes) { core_->memory.SetPhysical(totalBytes, freeBytes); }

void Kernel::ReleaseMemoryOf(DWORD processId) { core_->memory.ReleaseAll(processId); }

LPVOID VirtualAlloc(LPVOID address, DWORD size, DWORD type, DWORD protect) {
    // The current process becomes the owner, and VirtualFree from another process id will not find
    // the region. ReleaseMemoryOf() later frees by the same id.
    return detail::Core().memory.Alloc(GetCurrentProcessId(), address, size, type, protect);
}

BOOL VirtualFree(LPVOID address, DWORD size, DWORD freeType) {
    return detail::Core().memory.Free(GetCurrentProcessId(), address, size, freeType);
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
    info->dwPageSize = kPageSize;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(std::uintptr_t{kAllocationGranularity});
    // The lower half of the host's address range, since reservations are real host addresses.
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(UINTPTR_MAX >> 1);
    // One bit for each processor, matching the count of 1 on the next line.
    info->dwActiveProcessorMask = 1;
    info->dwNumberOfProcessors = 1;
    info->dwProcessorType = PROCESSOR_STRONGARM;
    info->dwAllocationGranularity = kAllocationGranularity;
    info->wProcessorLevel = 4;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    *status = detail::Core().memory.Status(GetCurrentProcessId());
}

}  // namespace ce
