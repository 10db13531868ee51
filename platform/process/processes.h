// The program and process table of one phone (Device::processes()): registered programs, the
// starts so far, the running processes and the snapshot test hook.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/modules/modules_service.h"
#include "platform/process.h"

namespace ce {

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
