// The program and process table of one phone (Device::processes()): registered programs, the
// starts so far, the running processes and the snapshot test hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/device/object_slots.h"
#include "platform/kernel/kernel_object.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"

namespace ce {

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
    friend void* detail::CurrentProcessGlobal(std::type_index type, std::shared_ptr<void> (*make)());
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

    detail::ObjectSlots globals_;
};

// The calling thread's process.
Process& CurrentProcess();

class Processes {
public:
    struct Launch {
        std::u16string path;         // the program's registered path
        std::u16string commandLine;  // as its entry received it
        DWORD processId;
    };

    explicit Processes(Modules& modules);
    ~Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    // Registers the program at that path (replacing one registered there before) with a
    // module of the path's file name, or the given module image (its path is set to the
    // program's). Returns the program's module. A null entry throws std::invalid_argument.
    HMODULE Register(std::u16string path, ProgramEntry entry);
    HMODULE Register(std::u16string path, ProgramEntry entry, ModuleImage image);
    // A program that only ends with 0: its start is all there is to it (see Launches()).
    HMODULE RegisterStandIn(std::u16string path);
    bool Unregister(std::u16string_view path);
    // The registered path a name starts: a full path as it is, a bare name in "\Windows\",
    // ".exe" added when the name has no extension; names compare without case.
    std::optional<std::u16string> Resolve(std::u16string_view name) const;
    // The registered paths, in the order first registered.
    std::vector<std::u16string> Programs() const;

    // Every start so far, in order.
    std::vector<Launch> Launches() const;
    void ClearLaunches();
    // Processes running now, oldest first.
    std::vector<std::shared_ptr<Process>> Running();
    std::shared_ptr<Process> Find(DWORD processId) const;
    // Test hook: CreateToolhelp32Snapshot fails while set.
    void FailSnapshots(bool fail);

    // The process of the calling thread (the device's own one for a thread no program started).
    Process& Current();
    // The program process of the calling thread; null outside every program.
    std::shared_ptr<Process> CurrentProgram();
    // 0 for a thread outside every program.
    DWORD ProcessIdOfThread(DWORD threadId) const;

    // --- the calls below, with their results ---
    BOOL Start(const WCHAR* imageName, const WCHAR* commandLine, DWORD creationFlags, int show,
               PROCESS_INFORMATION* info);
    HANDLE Snapshot(DWORD flags);
    BOOL SnapshotEntry(HANDLE snapshot, PROCESSENTRY32* entry, bool first);

    // --- internal ---
    // The kernel's notice, on the creating thread, of a thread it is about to start.
    void ThreadCreated(DWORD threadId);
    // The kernel's notice that a thread ended (or could not be started).
    void ThreadEnded(DWORD threadId);
    // For the platform's own threads (the shell's notification thread), which belong to no
    // process whichever thread happened to start them. Called on that thread.
    void DisownCurrentThread();
    // Before the Device lets go of its services: ends the device process's globals and lets
    // the ended processes go.
    void Shutdown();

private:
    struct Program {
        std::u16string path;
        ProgramEntry entry;
        HMODULE module;
    };

    void Prune();
    // Lock held: the thread belongs to `process` (none: to no program) from now on.
    void Assign(DWORD threadId, const std::shared_ptr<Process>& process);

    Modules& modules_;
    const std::uint64_t serial_;
    std::shared_ptr<Process> system_;
    mutable std::mutex mutex_;
    std::vector<Program> programs_;
    std::vector<std::shared_ptr<Process>> processes_;
    std::unordered_map<DWORD, std::weak_ptr<Process>> threads_;
    std::vector<Launch> launches_;
    DWORD nextId_ = 0x00400000;
    bool failSnapshots_ = false;
};

}  // namespace ce
