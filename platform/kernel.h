// The phone's kernel: handles, events, mutexes, critical sections, waits, threads, TLS,
// interlocked operations, the last error, and virtual memory.
//
// The free functions act on Device::Current().kernel(), except the interlocked ones,
// Get/SetLastError and GetSystemInfo, which need no phone.
//
// Device threads and the virtual clock. A device thread is one started by CreateThread, or one
// attached by Kernel::AttachCurrentThread (the thread that boots the Device is). On the virtual
// clock, time moves on when every device thread is blocked in a platform wait. Any other thread
// may call platform waits too: it counts as a device thread only while it is inside the wait, so
// it holds time still while it waits to be woken, and never while it runs.
//
// Mutexes: a mutex whose owner thread ended (a CreateThread thread) is abandoned; the next wait
// that takes it returns WAIT_ABANDONED + its index and owns it from then on.
//
// ExitThread ends the calling CreateThread thread by throwing a private type that the thread's
// base catches; destructors on the way run. Code must not swallow it with catch (...).
#pragma once

#include "platform/clock.h"
#include "platform/types.h"

namespace ce {

// Wait results.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Access rights: accepted and not checked; every handle may do everything.
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
inline constexpr DWORD STILL_ACTIVE = 259;

// The eight levels of Set/GetThreadPriority; level n is priority 248 + n on the 0..255 scale
// of CeSetThreadPriority (0 the most urgent).
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int THREAD_PRIORITY_NORMAL = 3;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
inline constexpr int THREAD_PRIORITY_LOWEST = 5;
inline constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
inline constexpr int THREAD_PRIORITY_IDLE = 7;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
inline constexpr int kPriorityLevelBase = 248;
inline constexpr int kLowestPriority = 255;

// TLS.
inline constexpr DWORD TLS_MINIMUM_AVAILABLE = 64;
inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// A critical section. Its fields are kept under the kernel lock; programs only pass its address.
struct CRITICAL_SECTION {
    DWORD LockCount = 0;    // the owner's entry depth
    DWORD OwnerThread = 0;  // the owner's thread id, 0 when free
    DWORD Contentions = 0;  // threads waiting to enter
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// Handles.
BOOL CloseHandle(HANDLE handle);

// Events. A name opens the existing object of that name (events and mutexes share one
// namespace, names compared with case).
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const WCHAR* name);
HANDLE OpenEvent(DWORD access, BOOL inherit, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the waiters that can be released now (all of them when manual reset, one when
// auto reset), then leaves the event reset.
BOOL PulseEvent(HANDLE event);

// Mutexes, recursive by thread.
HANDLE CreateMutex(void* security, BOOL initialOwner, const WCHAR* name);
BOOL ReleaseMutex(HANDLE mutex);

// Critical sections, re-entrant.
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Waits. Wait-any takes the lowest signalled index and consumes only that object; wait-all
// takes every object at once, and only when all are signalled.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// Threads. A thread handle is signalled once the thread has ended.
HANDLE CreateThread(void* security, DWORD stackSize, LPTHREAD_START_ROUTINE start, void* arg,
                    DWORD flags, DWORD* threadId);
// Returns the previous suspend count; a thread created suspended starts when it reaches 0.
DWORD ResumeThread(HANDLE thread);
// Only a thread that has not started yet can be suspended; for one that has, 0xFFFFFFFF with
// ERROR_NOT_SUPPORTED.
DWORD SuspendThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int level);
// The level of the recorded priority; priorities above level 0 read as level 0.
int GetThreadPriority(HANDLE thread);
BOOL CeSetThreadPriority(HANDLE thread, int priority);
int CeGetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
[[noreturn]] void ExitThread(DWORD exitCode);
// A pseudo handle meaning "the calling thread" wherever a thread handle is taken.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
// 0 with ERROR_INVALID_HANDLE for a handle that is not a thread.
DWORD GetThreadId(HANDLE thread);

// Thread-local storage: TLS_MINIMUM_AVAILABLE slots; values are per thread, null until set,
// and a fresh slot reads null on every thread.
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
// Sets the last error to 0 on success so that a null value can be told from a failure.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// Interlocked operations: increment and decrement return the new value, the others the old.
LONG InterlockedIncrement(LONG* target);
LONG InterlockedDecrement(LONG* target);
LONG InterlockedExchange(LONG* target, LONG value);
LONG InterlockedCompareExchange(LONG* destination, LONG exchange, LONG comparand);
LONG InterlockedExchangeAdd(LONG* target, LONG value);

// Per thread.
DWORD GetLastError();
void SetLastError(DWORD error);

namespace detail {
// The platform's one way to fail: sets the calling thread's last error, gives the failure value.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Virtual memory.
//
// A reservation is a range of address space, aligned to the allocation granularity (64 KB) and
// a whole number of pages (4 KB) long; its pages are committed and decommitted one by one. It
// belongs to the process of the thread that reserved it (process.h; the device's own process
// for threads no program started): only that process's threads may commit in it or free it,
// and whatever a process still holds is released when its main thread ends, after its globals
// are gone (threads it leaves running must not touch it). Committed pages are real memory, zero
// when first committed or committed again after a decommit; reserved pages and PAGE_NOACCESS
// pages fault when touched (where the host's pages are 4 KB as well).
//
// Committing draws on the phone's free-memory figure (Kernel::SetPhysicalMemory; device.ini
// memory-free-mb), which only pages not yet committed are charged to; decommitting and
// releasing give it back.
//
// Failures, with the last error:
//   ERROR_INVALID_PARAMETER  size 0 (except as below), a type or protection other than those
//                            listed, an address given with MEM_RESERVE (the system places every
//                            reservation), a range to commit or decommit that is not inside one
//                            reservation of the calling process, MEM_RELEASE with a nonzero size
//                            or an address that is not the base of such a reservation
//   ERROR_NOT_ENOUGH_MEMORY  a commit of more than the free figure (nothing is committed, and a
//                            reservation made by the same call is not kept), or no address space
inline constexpr DWORD MEM_COMMIT = 0x00001000;
inline constexpr DWORD MEM_RESERVE = 0x00002000;
inline constexpr DWORD MEM_DECOMMIT = 0x00004000;
inline constexpr DWORD MEM_RELEASE = 0x00008000;

inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr DWORD PROCESSOR_STRONGARM = 2577;
inline constexpr DWORD kPageSize = 4096;
// A process's own slot of address space, as GlobalMemoryStatus counts it.
inline constexpr DWORD kProcessAddressSpace = 32u << 20;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    // The host's range: the phone's memory is the host's.
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

struct MEMORYSTATUS {
    DWORD dwLength;         // set by GlobalMemoryStatus
    DWORD dwMemoryLoad;     // percent of physical memory in use
    DWORD dwTotalPhys;      // the phone's memory
    DWORD dwAvailPhys;      // the free figure
    DWORD dwTotalPageFile;  // 0: the phone has no page file
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;   // kProcessAddressSpace
    DWORD dwAvailVirtual;   // what the calling process has not reserved of it, at least 0
};
static_assert(sizeof(MEMORYSTATUS) == 32);

// MEM_RESERVE, MEM_COMMIT or both. MEM_COMMIT alone commits the pages that [address, address +
// size) touches inside a reservation and returns the first one's address (null address: as
// both flags); pages already committed keep their contents. Protection (types.h)
// PAGE_READWRITE or PAGE_NOACCESS; a commit sets it for every page of its range.
LPVOID VirtualAlloc(LPVOID address, DWORD size, DWORD type, DWORD protect);
// MEM_DECOMMIT: the pages that [address, address + size) touches go back to reserved (size 0
// with a reservation's base: all of it). MEM_RELEASE, size 0: the whole reservation goes.
BOOL VirtualFree(LPVOID address, DWORD size, DWORD freeType);
void GetSystemInfo(SYSTEM_INFO* info);
void GlobalMemoryStatus(MEMORYSTATUS* status);

}  // namespace ce
