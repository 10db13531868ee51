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
// (ce::CurrentProcess().Global<T>()), never through a C++ global, so two instances of a program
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
#include "platform/kernel/kernel_object.h"
#include "platform/modules.h"
#include "platform/types.h"

namespace ce {

class Modules;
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

// A program instance. Its queries may be called from any thread.
class Process : public KernelObject, public std::enable_shared_from_this<Process> {
public:
    DWORD id() const { return id_; }
    // Empty for the device's own process.
    const std::u16string& path() const { return path_; }
    std::u16string fileName() const;
    const std::u16string& commandLine() const { return commandLineText_; }
    DWORD parentId() const { return parentId_; }
    DWORD mainThreadId() const { return mainThreadId_; }
    HMODULE module() const;
    // Its threads that have not ended, the main one included.
    DWORD threadCount() const { return threadCount_.load(); }

    // The process's one T, default-constructed on first use. T's constructor may reach other
    // globals of the same process.
    template <class T>
    T& Global() {
        return *static_cast<T*>(GlobalSlot(typeid(T), [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
    }
    // Null when the process has none yet.
    template <class T>
    T* FindGlobal() {
        return static_cast<T*>(GlobalSlot(typeid(T), nullptr));
    }

    // --- internal ---
    Process(DWORD id, std::u16string path, std::u16string commandLine, DWORD parentId, HMODULE module,
            ProgramEntry entry, int show, Modules& modules);
    ~Process() override;
    bool IsSignalled(DWORD waiterThreadId) const override;
    // STILL_ACTIVE while running.
    DWORD ExitCode() const;
    // The exit code of ExitProcess on a thread other than the main one; the first one holds.
    void RequestExit(DWORD code);

private:
    friend class Processes;
    static DWORD MainThread(void* self);
    void* GlobalSlot(std::type_index type, std::shared_ptr<void> (*make)());
    void DestroyGlobals();
    // Lets the main thread's handle go once the process has ended, keeping its exit code.
    void Retire();

    const DWORD id_;
    const std::u16string path_;
    const std::u16string commandLineText_;
    const DWORD parentId_;
    const HMODULE module_;
    const ProgramEntry entry_;
    const int show_;
    Modules& modules_;
    std::vector<WCHAR> commandLine_;  // the entry's writable copy
    DWORD mainThreadId_ = 0;
    // Kept by Processes under its lock.
    std::atomic<DWORD> threadCount_{0};

    mutable std::mutex mutex_;
    HANDLE mainThreadHandle_ = nullptr;         // the process's own handle to its main thread
    std::shared_ptr<KernelObject> mainThread_;  // read under the kernel lock
    std::optional<DWORD> exitCode_;
    std::optional<DWORD> requestedExit_;

    std::recursive_mutex globalsMutex_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> globals_;
};

// Makes a program startable at that path (Processes::Register with the path's module).
HMODULE RegisterProgram(Processes& processes, std::u16string path, ProgramEntry entry);

// The calling thread's process.
Process& CurrentProcess();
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
