/*
 * Starts registered programs as processes on threads of their own and records which thread belongs
 * to which process. Register stores a program under its normalised path; Start looks it up,
 * creates the main thread suspended, lists the process and then resumes the thread. MainThread
 * runs the entry, settles the exit code and ends the process's globals and memory. An ended
 * process stays listed until Prune, run by the next Start or by Shutdown, saves its exit code and
 * drops it. Methods here that need both the list mutex and the kernel lock release one before
 * taking the other.
 */
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/device/device.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"
#include "platform/modules/modules_service.h"
#include "platform/process/processes.h"
#include "platform/text.h"

namespace ce {

namespace {

// Starts at 1, so the serial 0 of an empty CurrentSlot matches no Processes.
std::atomic<std::uint64_t> g_nextSerial{1};

// The calling thread's program process, for one device (the serial tells which).
struct CurrentSlot {
    std::uint64_t serial = 0;
    std::shared_ptr<Process> process;
};
// Filled by CurrentProgram and emptied by DisownCurrentThread. It owns a reference, so a Process
// can outlive its place in the list while one of its threads remembers it.
thread_local CurrentSlot t_process;

// Thrown by ExitProcess on a main thread, caught only at the base of that thread.
struct ExitProcessSignal {
    DWORD code;
};

// The result is a view into the argument, which must outlive it. A path that ends in a separator
// gives an empty name.
std::u16string_view FileNameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Programs are found by path, so both spellings of a separator are one.
std::u16string NormalPath(std::u16string_view name) {
    // "Camera" becomes "\Windows\Camera.exe" and "Apps/Tool" becomes "\Apps\Tool.exe". Case is
    // kept, so callers compare the result with EqualNoCase.
    std::u16string path(name);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    if (path.find(u'\\') == std::u16string::npos) path = u"\\Windows\\" + path;
    // front() needs a non-empty path; the line above sees to that, as an empty name holds no
    // separator and gets the folder.
    if (path.front() != u'\\') path.insert(path.begin(), u'\\');
    // The dot is sought in the file name alone, so "\My.App\Tool" still gets its ".exe".
    if (FileNameOf(path).find(u'.') == std::u16string_view::npos) path += u".exe";
    return path;
}

// Holds copies taken at one moment, so a process that ends later is still listed by it.
class SnapshotObject : public KernelObject {
public:
    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }
    // Kept under the kernel lock.
    std::vector<PROCESSENTRY32> entries;
    // Index of the entry the next call returns. It belongs to the object, so all users of the
    // handle move the same position.
    std::size_t next = 0;
};

}  // namespace

// --- Process ---

Process::Process(DWORD id, std::u16string path, std::u16string commandLine, DWORD parentId, HMODULE module,
                 ProgramEntry entry, int show, Modules& modules)
    : id_(id),
      path_(std::move(path)),
      commandLineText_(std::move(commandLine)),
      parentId_(parentId),
      module_(module),
      entry_(std::move(entry)),
      show_(show),
      modules_(modules),
      commandLine_(commandLineText_.begin(), commandLineText_.end()) {
    // The entry gets a writable, terminated buffer of its own, and commandLineText_ stays
    // unchanged whatever the program writes there. The buffer is built from commandLineText_, so
    // that member must be declared before it.
    commandLine_.push_back(0);
}

Process::~Process() = default;

std::u16string Process::fileName() const { return std::u16string(FileNameOf(path_)); }

// The device's own process is made with a null module and so answers with the program module.
HMODULE Process::module() const { return module_ ? module_ : modules_.ProgramModule(); }

// A process has no signal of its own: it is signalled when its main thread is. Until Start has set
// mainThread_ it counts as running.
bool Process::IsSignalled(DWORD waiterThreadId) const {
    return mainThread_ && mainThread_->IsSignalled(waiterThreadId);
}

// Prefers the code Retire saved, since the thread handle is gone by then. Before that it asks the
// main thread, and STILL_ACTIVE stands in when there is no handle or the query fails.
DWORD Process::ExitCode() const {
    std::lock_guard lock(mutex_);
    if (exitCode_) return *exitCode_;
    DWORD code = STILL_ACTIVE;
    if (mainThreadHandle_ && !GetExitCodeThread(mainThreadHandle_, &code)) code = STILL_ACTIVE;
    return code;
}

// The first request wins: codes 3 and then 5 leave 3. It takes effect only when MainThread reads
// it at the end.
void Process::RequestExit(DWORD code) {
    std::lock_guard lock(mutex_);
    if (!requestedExit_) requestedExit_ = code;
}

// The code must be saved before the handle is closed, as ExitCode has no other source afterwards.
// A second call finds no handle and does nothing, so Shutdown may follow Prune.
void Process::Retire() {
    std::lock_guard lock(mutex_);
    if (!mainThreadHandle_) return;
    DWORD code = STILL_ACTIVE;
    if (GetExitCodeThread(mainThreadHandle_, &code)) exitCode_ = code;
    CloseHandle(mainThreadHandle_);
    mainThreadHandle_ = nullptr;
}

DWORD Process::MainThread(void* self) {
    // Start passes a plain pointer, valid because the process is listed before the thread first
    // runs. This reference then keeps it alive to the end of the thread, even if the list drops
    // it.
    std::shared_ptr<Process> process = static_cast<Process*>(self)->shared_from_this();
    // Runs while ExitThread unwinds the entry too, so neither the globals nor the memory outlive
    // the process; the memory goes last, as a global may still use it while it ends.
    struct GlobalsEnd {
        Process& process;
        ~GlobalsEnd() {
            process.DestroyGlobals();
            Device::Current().kernel().ReleaseMemoryOf(process.id());
        }
    } globalsEnd{*process};

    DWORD code = 0;
    try {
        code = static_cast<DWORD>(
            process->entry_(process->module_, nullptr, process->commandLine_.data(), process->show_));
    } catch (const ExitProcessSignal& exit) {
        code = exit.code;
    }
    // A code requested by another thread outranks the entry's own: a worker's ExitProcess(7) gives
    // 7 though the entry returned 0. The code is fixed here, before the globals go, and the lock,
    // declared after globalsEnd, is released before their destructors run.
    std::lock_guard lock(process->mutex_);
    return process->requestedExit_.value_or(code);
}

void* Process::GlobalSlot(std::type_index type, std::shared_ptr<void> (*make)()) { return globals_.Find(type, make); }

void Process::DestroyGlobals() { globals_.DestroyAll(); }

// --- Processes ---

Processes::Processes(Modules& modules)
    : modules_(modules),
      serial_(g_nextSerial.fetch_add(1)),
      system_(std::make_shared<Process>(0, u"", u"", 0, nullptr, nullptr, kDefaultShowCommand, modules)) {}

Processes::~Processes() = default;

HMODULE Processes::Register(std::u16string path, ProgramEntry entry) {
    return Register(std::move(path), std::move(entry), ModuleImage{});
}

HMODULE Processes::Register(std::u16string path, ProgramEntry entry, ModuleImage image) {
    if (!entry) throw std::invalid_argument("Processes::Register: a program needs an entry");
    // Normalised before it is stored, so a later lookup by any accepted spelling compares equal.
    path = NormalPath(path);
    if (image.name.empty()) image.name = std::u16string(FileNameOf(path));
    image.path = path;
    HMODULE module = modules_.Register(std::move(image));
    std::lock_guard lock(mutex_);
    auto it = std::find_if(programs_.begin(), programs_.end(),
                           [&](const Program& program) { return EqualNoCase(program.path, path); });
    // Registering a path again replaces the program in place, so a path is listed once and keeps
    // its position. Running processes hold their own copy of the entry and go on with the old one.
    if (it != programs_.end()) {
        *it = Program{std::move(path), std::move(entry), module};
    } else {
        programs_.push_back(Program{std::move(path), std::move(entry), module});
    }
    return module;
}

HMODULE Processes::RegisterStandIn(std::u16string path) {
    return Register(std::move(path), [](HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; });
}

// Only later starts are affected; a running process keeps its entry, and the module is not taken
// out here.
bool Processes::Unregister(std::u16string_view name) {
    const std::u16string path = NormalPath(name);
    std::lock_guard lock(mutex_);
    return std::erase_if(programs_, [&](const Program& program) { return EqualNoCase(program.path, path); }) > 0;
}

std::optional<std::u16string> Processes::Resolve(std::u16string_view name) const {
    if (name.empty()) return std::nullopt;
    const std::u16string path = NormalPath(name);
    std::lock_guard lock(mutex_);
    for (const Program& program : programs_) {
        // Returns the spelling used at registration: "camera" finds and gives
        // "\Windows\Camera.exe".
        if (EqualNoCase(program.path, path)) return program.path;
    }
    return std::nullopt;
}

std::vector<std::u16string> Processes::Programs() const {
    std::lock_guard lock(mutex_);
    std::vector<std::u16string> paths;
    for (const Program& program : programs_) paths.push_back(program.path);
    return paths;
}

std::vector<Processes::Launch> Processes::Launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
}

void Processes::ClearLaunches() {
    std::lock_guard lock(mutex_);
    launches_.clear();
}

// The list may still hold ended processes that no Prune has dropped, so they are filtered out of a
// copy. The check reads thread state and therefore runs under the kernel lock.
std::vector<std::shared_ptr<Process>> Processes::Running() {
    std::vector<std::shared_ptr<Process>> all;
    {
        std::lock_guard lock(mutex_);
        all = processes_;
    }
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    std::erase_if(all, [](const std::shared_ptr<Process>& process) { return process->IsSignalled(0); });
    return all;
}

// May return a process that has ended but is not pruned yet.
std::shared_ptr<Process> Processes::Find(DWORD processId) const {
    std::lock_guard lock(mutex_);
    for (const auto& process : processes_) {
        if (process->id() == processId) return process;
    }
    return nullptr;
}

void Processes::FailSnapshots(bool fail) {
    std::lock_guard lock(mutex_);
    failSnapshots_ = fail;
}

// Answers from the thread's own slot without a lock when the serial fits, otherwise from the
// thread map. Null means that no program of this device owns the thread.
std::shared_ptr<Process> Processes::CurrentProgram() {
    if (t_process.serial == serial_ && t_process.process) return t_process.process;
    const DWORD thread = GetCurrentThreadId();
    std::shared_ptr<Process> process;
    {
        std::lock_guard lock(mutex_);
        auto it = threads_.find(thread);
        if (it != threads_.end()) process = it->second.lock();
    }
    // Only program threads are remembered: they end with their process, while a host thread
    // may see many phones.
    if (process) t_process = CurrentSlot{serial_, process};
    return process;
}

Process& Processes::Current() {
    // The reference returned stays valid after this pointer goes, because CurrentProgram has left
    // an owning one in t_process.
    std::shared_ptr<Process> process = CurrentProgram();
    return process ? *process : *system_;
}

DWORD Processes::ProcessIdOfThread(DWORD threadId) const {
    std::lock_guard lock(mutex_);
    auto it = threads_.find(threadId);
    if (it == threads_.end()) return 0;
    auto process = it->second.lock();
    return process ? process->id() : 0;
}

// Must run on the creating thread, since the new thread joins the caller's process. One created by
// a host thread is not recorded.
void Processes::ThreadCreated(DWORD threadId) {
    std::shared_ptr<Process> creator = CurrentProgram();
    if (!creator) return;
    std::lock_guard lock(mutex_);
    Assign(threadId, creator);
}

void Processes::ThreadEnded(DWORD threadId) {
    std::lock_guard lock(mutex_);
    Assign(threadId, nullptr);
}

void Processes::DisownCurrentThread() {
    // Without this CurrentProgram would go on answering from the slot after the map entry is gone.
    if (t_process.serial == serial_) t_process = CurrentSlot{};
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard lock(mutex_);
    Assign(thread, nullptr);
}

// The caller holds mutex_. The old owner's count drops before the new one's rises, so a thread
// that moves is counted once; a null process only removes it.
void Processes::Assign(DWORD threadId, const std::shared_ptr<Process>& process) {
    auto it = threads_.find(threadId);
    if (it != threads_.end()) {
        if (auto previous = it->second.lock()) --previous->threadCount_;
        threads_.erase(it);
    }
    if (!process) return;
    threads_.emplace(threadId, process);
    ++process->threadCount_;
}

void Processes::Prune() {
    std::vector<std::shared_ptr<Process>> all;
    {
        std::lock_guard lock(mutex_);
        all = processes_;
    }
    std::vector<std::shared_ptr<Process>> ended;
    {
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        for (const auto& process : all) {
            if (process->IsSignalled(0)) ended.push_back(process);
        }
    }
    // Done with neither the list mutex nor the kernel lock held, as Retire takes the process's own
    // mutex and calls thread and handle functions.
    for (const auto& process : ended) process->Retire();
    std::lock_guard lock(mutex_);
    // Removes the ended ones from the list as it is now instead of storing the copy back, which
    // would lose a process started in the meantime.
    std::erase_if(processes_, [&](const std::shared_ptr<Process>& process) {
        return std::find(ended.begin(), ended.end(), process) != ended.end();
    });
    std::erase_if(threads_, [](const auto& entry) { return entry.second.expired(); });
}

HMODULE RegisterProgram(Processes& processes, std::u16string path, ProgramEntry entry) {
    return processes.Register(std::move(path), std::move(entry));
}

HMODULE RegisterProgram(Processes& processes, std::u16string path, ProgramEntry entry, StringTable strings) {
    ModuleImage image;
    image.strings = std::move(strings);
    return processes.Register(std::move(path), std::move(entry), std::move(image));
}

// Retires the processes still running as well, without waiting for them to end.
void Processes::Shutdown() {
    system_->DestroyGlobals();
    Prune();
    std::vector<std::shared_ptr<Process>> left;
    {
        std::lock_guard lock(mutex_);
        left = processes_;
    }
    for (const auto& process : left) process->Retire();
}

BOOL Processes::Start(const WCHAR* imageName, const WCHAR* commandLine, DWORD creationFlags, int show,
                      PROCESS_INFORMATION* info) {
    if (!imageName || !imageName[0]) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    Prune();
    const std::u16string path = NormalPath(imageName);
    Program program;
    DWORD id = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(programs_.begin(), programs_.end(),
                               [&](const Program& candidate) { return EqualNoCase(candidate.path, path); });
        if (it == programs_.end()) return detail::Fail(ERROR_FILE_NOT_FOUND, FALSE);
        program = *it;
        id = nextId_;
        // The id is used up here, so a start that fails at the thread leaves a gap in the ids.
        nextId_ += 4;
    }
    const DWORD parent = Current().id();
    auto process = std::make_shared<Process>(id, program.path, commandLine ? commandLine : u"", parent, program.module,
                                             program.entry, show, modules_);

    // Suspended until it is known as the process's thread, so that its first call already
    // finds its process.
    DWORD threadId = 0;
    HANDLE thread = ce::CreateThread(nullptr, 0, &Process::MainThread, process.get(), CREATE_SUSPENDED, &threadId);
    if (!thread) return FALSE;
    // Set before the thread can run, because ExitProcess compares against it to tell the main
    // thread from the others.
    process->mainThreadId_ = threadId;
    Kernel& kernel = Device::Current().kernel();
    HANDLE processHandle = nullptr;
    HANDLE callerThread = nullptr;
    {
        auto lock = kernel.Lock();
        process->mainThread_ = kernel.Resolve(lock, thread);
        processHandle = kernel.AddHandle(lock, process);
        // A second handle to the same thread, for the caller to close freely. The process keeps
        // the first one, which ExitCode and Retire need.
        callerThread = kernel.AddHandle(lock, process->mainThread_);
    }
    {
        std::lock_guard lock(process->mutex_);
        process->mainThreadHandle_ = thread;
    }
    {
        std::lock_guard lock(mutex_);
        processes_.push_back(process);
        // Moves the thread to the new process if ThreadCreated has put it down to its starter.
        Assign(threadId, process);
        launches_.push_back(Launch{program.path, process->commandLine(), id});
    }
    if (!(creationFlags & CREATE_SUSPENDED)) ResumeThread(thread);
    if (info) {
        *info = PROCESS_INFORMATION{processHandle, callerThread, id, threadId};
    } else {
        // Closing these does not end the process: the list and the running main thread still hold
        // it.
        CloseHandle(processHandle);
        CloseHandle(callerThread);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE Processes::Snapshot(DWORD flags) {
    {
        std::lock_guard lock(mutex_);
        if (failSnapshots_) return detail::Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
    auto snapshot = std::make_shared<SnapshotObject>();
    if (flags & TH32CS_SNAPPROCESS) {
        // Running takes the list mutex and the kernel lock itself, so neither may be held here.
        for (const auto& process : Running()) {
            PROCESSENTRY32 entry{};
            entry.dwSize = sizeof(PROCESSENTRY32);
            entry.cntUsage = 1;
            entry.th32ProcessID = process->id();
            entry.cntThreads = process->threadCount();
            entry.th32ParentProcessID = process->parentId();
            entry.pcPriClassBase = THREAD_PRIORITY_NORMAL;
            const std::u16string name = process->fileName();
            // Cuts a long name to MAX_PATH - 1 characters, which leaves room for the terminator.
            const std::size_t count = std::min<std::size_t>(name.size(), MAX_PATH - 1);
            std::copy_n(name.data(), count, entry.szExeFile);
            entry.szExeFile[count] = 0;
            snapshot->entries.push_back(entry);
        }
    }
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    return kernel.AddHandle(lock, snapshot);
}

BOOL Processes::SnapshotEntry(HANDLE handle, PROCESSENTRY32* entry, bool first) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    auto snapshot = std::dynamic_pointer_cast<SnapshotObject>(kernel.Resolve(lock, handle));
    if (!snapshot) return detail::Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // With two processes, the first call gives entry 0 and the next entry 1; further calls fail
    // with ERROR_NO_MORE_FILES until a first call rewinds. A failed call does not advance the
    // position.
    if (first) snapshot->next = 0;
    if (snapshot->next >= snapshot->entries.size()) return detail::Fail(ERROR_NO_MORE_FILES, FALSE);
    // The copy below overwrites the whole entry, so the caller's dwSize, which may be larger than
    // the struct, is put back.
    const DWORD size = entry->dwSize;
    *entry = snapshot->entries[snapshot->next++];
    entry->dwSize = size;
    return TRUE;
}

// --- the calls ---

Process& CurrentProcess() { return Device::Current().processes().Current(); }

void* detail::CurrentProcessGlobal(std::type_index type, std::shared_ptr<void> (*make)()) {
    return CurrentProcess().GlobalSlot(type, make);
}

DWORD ProcessIdOfThread(DWORD threadId) { return Device::Current().processes().ProcessIdOfThread(threadId); }

BOOL CreateProcess(const WCHAR* imageName, const WCHAR* commandLine, void*, void*, BOOL, DWORD creationFlags, void*,
                   const WCHAR*, void*, PROCESS_INFORMATION* info) {
    return Device::Current().processes().Start(imageName, commandLine, creationFlags, kDefaultShowCommand, info);
}

BOOL GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
    std::shared_ptr<Process> process;
    {
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        process = std::dynamic_pointer_cast<Process>(kernel.Resolve(lock, handle));
    }
    // The kernel lock is released by now, since ExitCode takes the process's mutex and then asks
    // the thread.
    if (!process) return detail::Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!exitCode) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    *exitCode = process->ExitCode();
    return TRUE;
}

void ExitProcess(UINT exitCode) {
    std::shared_ptr<Process> process = Device::Current().processes().CurrentProgram();
    if (!process) {
        std::fputs("ce::ExitProcess: called on a thread that no program started\n", stderr);
        std::abort();
    }
    // The throw unwinds the entry, so its locals are destroyed before MainThread turns the signal
    // into the exit code. A catch-all in the program has to rethrow it.
    if (GetCurrentThreadId() == process->mainThreadId()) throw ExitProcessSignal{exitCode};
    // Recorded before ExitThread, which does not return. The process itself runs on until its main
    // thread ends.
    process->RequestExit(exitCode);
    ExitThread(exitCode);
}

DWORD GetCurrentProcessId() { return CurrentProcess().id(); }

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) { return Device::Current().processes().Snapshot(flags); }

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
    return Device::Current().processes().SnapshotEntry(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
    return Device::Current().processes().SnapshotEntry(snapshot, entry, false);
}

BOOL CloseToolhelp32Snapshot(HANDLE handle) {
    {
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        // Checks the type first, so that a handle of another kind is refused and left open.
        if (!std::dynamic_pointer_cast<SnapshotObject>(kernel.Resolve(lock, handle))) {
            return detail::Fail(ERROR_INVALID_HANDLE, FALSE);
        }
    }
    return CloseHandle(handle);
}

}  // namespace ce
