// Programs and processes of the phone.
//
// A program is registered by its path ("\Windows\Camera.exe") with an entry like WinMain.
// CreateProcess (and ShellExecuteEx, shell.h) start it as a process: the entry runs on a device
// thread of its own, the process's main thread, with the program's module, a null previous
// instance, the command line (the program's name not included) and the show command. Kernel
// objects, windows and the registry are device-wide, so a second process finds the first one's
// named objects.
//
// A process ends when its main thread ends: the entry returned (its result is the exit code),
// or called ExitProcess. Its handle is signalled from then on and it leaves the process list.
// ExitProcess on another thread of the process fixes the exit code and ends only that thread;
// the process ends when its main thread does (no thread is ever killed).
//
// Each process has its own globals, reached through the current process
// (ce::ProcessGlobal<T>()), never through a C++ global, so two instances of a program
// never share them. They are made on first use and destroyed on the main thread, newest first,
// once the entry has returned and before the process counts as ended.
//
// A thread belongs to the process whose thread started it. A thread that no program started
// (the host's, a test's) belongs to the device's own process: id 0, not in the process list,
// its module Modules::ProgramModule(). A process counts its threads from their creation (a
// suspended one too) until their start routine has returned.
//
// The virtual memory a process reserved (kernel.h) is released once its globals are gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/files.h"  // MAX_PATH
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/types.h"

namespace ce {

class Processes;

using ProgramEntry = std::function<int(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)>;

// The show command a program is started with when its starter gives none.
inline constexpr int kDefaultShowCommand = 5;  // SW_SHOW

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// The process list.
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
inline constexpr DWORD TH32CS_SNAPNOHEAPS = 0x40000000;

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];  // the program's file name, "Camera.exe"
    DWORD th32MemoryBase;
    DWORD th32AccessKey;
};


// Makes a program startable at that path (Processes::Register with the path's module).
HMODULE RegisterProgram(Processes& processes, std::u16string path, ProgramEntry entry);
// The same, its module holding the program's string table (LoadString with its instance).
HMODULE RegisterProgram(Processes& processes, std::u16string path, ProgramEntry entry, StringTable strings);

namespace detail {
void* CurrentProcessGlobal(std::type_index type, std::shared_ptr<void> (*make)());
}  // namespace detail

// The calling thread's process's one T, default-constructed on first use. T's constructor may
// reach other globals of the same process.
template <class T>
T& ProcessGlobal() {
    return *static_cast<T*>(
        detail::CurrentProcessGlobal(typeid(T), [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
}
// Null when the calling thread's process has none yet.
template <class T>
T* FindProcessGlobal() {
    return static_cast<T*>(detail::CurrentProcessGlobal(typeid(T), nullptr));
}

// For GetWindowThreadProcessId: the process id of a thread, 0 outside every program.
DWORD ProcessIdOfThread(DWORD threadId);

// Image names resolve as Processes::Resolve says; the program's name must be given there (null
// is ERROR_INVALID_PARAMETER), the command line may be null. Security, inheritance,
// environment, folder and start-up information are accepted and ignored; CREATE_SUSPENDED
// leaves the main thread suspended until ResumeThread. An unregistered program gives
// ERROR_FILE_NOT_FOUND. Without `info` the new handles are closed.
BOOL CreateProcess(const WCHAR* imageName, const WCHAR* commandLine, void* processAttributes, void* threadAttributes,
                   BOOL inheritHandles, DWORD creationFlags, void* environment, const WCHAR* currentDirectory,
                   void* startupInfo, PROCESS_INFORMATION* info);
// STILL_ACTIVE while the process runs.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// On a thread outside every program this is a programming error: it aborts with a message.
[[noreturn]] void ExitProcess(UINT exitCode);
DWORD GetCurrentProcessId();

// The processes running when the snapshot is taken, oldest first; INVALID_HANDLE_VALUE when
// it fails. A snapshot without TH32CS_SNAPPROCESS lists none.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// entry->dwSize must be at least sizeof(PROCESSENTRY32) (ERROR_INVALID_PARAMETER); past the
// last, FALSE with ERROR_NO_MORE_FILES. cntThreads is the process's threadCount().
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);

}  // namespace ce
