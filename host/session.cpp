#include "host/session.h"

#include <fstream>
#include <ostream>
#include <utility>

#include "device/device_ini.h"
#include "device/factory.h"
#include "host/listing.h"
#include "host/screenshot.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/window.h"

namespace phone::host {

namespace fs = std::filesystem;

namespace {

// How long the host gives programs to end when it closes them, on the phone's clock.
constexpr ce::DWORD kCloseGraceMs = 2000;
constexpr ce::DWORD kQuitGraceMs = 3000;
// How long "answer" waits for a box to come up.
constexpr ce::DWORD kAnswerWaitMs = 10000;
constexpr int kDragSteps = 8;

std::string ErrorText(ce::DWORD error) { return "error " + std::to_string(error); }

bool IsDeviceFolder(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / ce::Registry::kFileName, error) || fs::is_directory(folder / "fs", error);
}

struct WindowsOfProcess {
    ce::DWORD process;
    std::vector<ce::HWND> windows;
};

ce::BOOL CollectWindow(ce::HWND window, ce::LPARAM parameter) {
    auto* collect = reinterpret_cast<WindowsOfProcess*>(parameter);
    ce::DWORD process = 0;
    ce::GetWindowThreadProcessId(window, &process);
    if (process == collect->process) collect->windows.push_back(window);
    return ce::TRUE;
}

}  // namespace

fs::path OutputPath(const fs::path& deviceFolder, const std::string& file) {
    const fs::path path(file);
    return path.is_absolute() ? path : deviceFolder / path;
}

Session::Session(Config config) : config_(std::move(config)) {
    if (NeedsFactoryImage(config_.folder)) {
        CreateDeviceFolder(config_.folder);
        Note("made " + config_.folder.string() + " from the factory image");
    } else if (!IsDeviceFolder(config_.folder)) {
        throw std::runtime_error(config_.folder.string() + " is not a device folder (it holds neither " +
                                 ce::Registry::kFileName + " nor fs/)");
    }
    const DeviceSettings settings = LoadDeviceSettings(config_.folder);

    device_ = std::make_unique<ce::Device>(ce::Device::Config{config_.clock, config_.folder});
    if (config_.log) {
        device_->debug().SetEcho([this](std::u16string_view text) {
            std::string line = ce::WideToUtf8(text);
            if (line.empty() || line.back() != '\n') line += '\n';
            std::lock_guard guard(outputMutex_);
            *config_.log << line << std::flush;
        });
    }
    device_->messageBoxes().SetInteractive(config_.interactiveBoxes);
    if (config_.registerPrograms) config_.registerPrograms(device_->processes());
    cameraBoot_ = std::make_unique<CameraBoot>(settings);
    interrupt_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
}

Session::~Session() {
    Close();
    cameraBoot_.reset();
    device_.reset();
}

void Session::Note(const std::string& text) {
    std::lock_guard guard(outputMutex_);
    if (config_.log) *config_.log << "phone-sim: " << text << std::endl;
}

void Session::Warn(const std::string& text) {
    std::lock_guard guard(outputMutex_);
    if (config_.warnings) *config_.warnings << "phone-sim: " << text << std::endl;
}

void Session::Report(const std::string& text) { Warn(text); }

void Session::StartStartUpFolder() {
    ce::WCHAR folder[ce::MAX_PATH] = {};
    if (!ce::SHGetSpecialFolderPath(nullptr, folder, ce::CSIDL_STARTUP, ce::FALSE)) {
        Warn("no StartUp folder (" + ErrorText(ce::GetLastError()) + ")");
        return;
    }
    std::vector<std::u16string> entries;
    const std::u16string pattern = std::u16string(folder) + u"\\*";
    ce::WIN32_FIND_DATA data{};
    ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &data);
    if (find != ce::INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY)) {
                entries.push_back(std::u16string(folder) + u"\\" + data.cFileName);
            }
        } while (ce::FindNextFile(find, &data));
        ce::FindClose(find);
    }
    for (const std::u16string& entry : entries) {
        ce::SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        info.fMask = ce::SEE_MASK_NOCLOSEPROCESS | ce::SEE_MASK_FLAG_NO_UI;
        info.lpFile = entry.c_str();
        info.nShow = ce::SW_SHOW;
        if (!ce::ShellExecuteEx(&info)) {
            Warn("cannot start " + ce::WideToUtf8(entry) + " (" + ErrorText(ce::GetLastError()) + ")");
            continue;
        }
        Note("started " + ce::WideToUtf8(entry));
        if (info.hProcess) started_.push_back(info.hProcess);
    }
}

void Session::Launch(const std::string& path, const std::string& commandLine) {
    const std::u16string file = ce::Utf8ToWide(path);
    const std::u16string parameters = ce::Utf8ToWide(commandLine);
    ce::SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = ce::SEE_MASK_NOCLOSEPROCESS | ce::SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = ce::SW_SHOW;
    if (!ce::ShellExecuteEx(&info)) {
        const ce::DWORD error = ce::GetLastError();
        throw CommandError("cannot start " + path + " (" +
                           (error == ce::ERROR_FILE_NOT_FOUND ? std::string("no such program") : ErrorText(error)) + ")");
    }
    Note("launched " + path + (commandLine.empty() ? "" : " " + commandLine));
    if (!info.hProcess) return;
    started_.push_back(info.hProcess);
    if (!mainProcess_) mainProcess_ = info.hProcess;
}

bool Session::WaitProcess(ce::HANDLE process, ce::DWORD ms) {
    return ce::WaitForSingleObject(process, ms) == ce::WAIT_OBJECT_0;
}

bool Session::MainProgramEnded() { return mainProcess_ && WaitProcess(mainProcess_, 0); }

std::optional<ce::DWORD> Session::MainExitCode() {
    if (closed_) return mainExitCode_;
    if (!MainProgramEnded()) return std::nullopt;
    ce::DWORD code = 0;
    if (!ce::GetExitCodeProcess(mainProcess_, &code)) return std::nullopt;
    return code;
}

void Session::WaitForPrograms() {
    for (ce::HANDLE process : started_) WaitProcess(process, ce::INFINITE);
}

void Session::Wait(ce::DWORD ms) {
    const ce::HANDLE handles[] = {interrupt_, mainProcess_};
    ce::WaitForMultipleObjects(mainProcess_ ? 2 : 1, handles, ce::FALSE, ms);
}

void Session::Interrupt() { ce::SetEvent(interrupt_); }

bool Session::Interrupted() { return ce::WaitForSingleObject(interrupt_, 0) == ce::WAIT_OBJECT_0; }

void Session::Settle() { ce::Sleep(config_.clock == ce::ClockKind::Virtual ? 1 : 50); }

void Session::SignalEvent(const char16_t* name) {
    // The camera program makes these events; without it the half press reaches nobody.
    ce::HANDLE event = ce::OpenEvent(ce::EVENT_MODIFY_STATE, ce::FALSE, name);
    if (!event) return;
    ce::SetEvent(event);
    ce::CloseHandle(event);
}

void Session::Key(const PhoneKey& key, KeyAction action) {
    ce::Windows& windows = device_->windows();
    const bool down = action != KeyAction::Up;
    const bool up = action != KeyAction::Down;
    switch (key.kind) {
        case PhoneKey::Kind::Virtual:
            if (down) windows.InjectKey(key.vk, true);
            if (up) windows.InjectKey(key.vk, false);
            break;
        case PhoneKey::Kind::Camera:
            if (down) {
                windows.InjectKey(kCameraKey, true);
                windows.InjectKey(ce::VK_RETURN, true);
            }
            if (up) {
                windows.InjectKey(ce::VK_RETURN, false);
                windows.InjectKey(kCameraKey, false);
            }
            break;
        case PhoneKey::Kind::CameraHalf:
            if (down) SignalEvent(u"EVT_AF_PRESSED");
            if (up) SignalEvent(u"EVT_AF_RELEASE");
            break;
    }
}

std::u16string Session::CardDeviceName(const std::string& card) {
    auto [it, added] = cardNumbers_.emplace(card, static_cast<int>(cardNumbers_.size()) + 1);
    return ce::Utf8ToWide("DSK" + std::to_string(it->second) + ":");
}

void Session::Execute(const Command& command, std::ostream& out) {
    using Kind = Command::Kind;
    ce::Windows& windows = device_->windows();
    switch (command.kind) {
        case Kind::Key:
            Key(command.key, command.action);
            break;
        case Kind::Tap: {
            const auto x = static_cast<ce::LONG>(command.numbers[0]);
            const auto y = static_cast<ce::LONG>(command.numbers[1]);
            windows.InjectStylus(ce::StylusAction::Down, x, y);
            Settle();
            windows.InjectStylus(ce::StylusAction::Up, x, y);
            break;
        }
        case Kind::Drag: {
            const long x1 = command.numbers[0], y1 = command.numbers[1];
            const long x2 = command.numbers[2], y2 = command.numbers[3];
            windows.InjectStylus(ce::StylusAction::Down, static_cast<ce::LONG>(x1), static_cast<ce::LONG>(y1));
            for (int step = 1; step <= kDragSteps; ++step) {
                Settle();
                windows.InjectStylus(ce::StylusAction::Move, static_cast<ce::LONG>(x1 + (x2 - x1) * step / kDragSteps),
                                     static_cast<ce::LONG>(y1 + (y2 - y1) * step / kDragSteps));
            }
            Settle();
            windows.InjectStylus(ce::StylusAction::Up, static_cast<ce::LONG>(x2), static_cast<ce::LONG>(y2));
            break;
        }
        case Kind::Wait:
            Wait(static_cast<ce::DWORD>(command.numbers[0]));
            return;
        case Kind::Launch:
            Launch(command.path, command.argument);
            break;
        case Kind::Answer: {
            ce::MessageBoxHost& boxes = device_->messageBoxes();
            if (!boxes.WaitForOpen(kAnswerWaitMs)) throw CommandError("answer: no message box came up");
            const std::vector<ce::MessageBoxRecord> open = boxes.Open();
            const ce::MessageBoxRecord& box = open.back();
            const int button = command.button ? command.button : ce::MessageBoxDefaultButton(box.type);
            if (!boxes.Answer(button)) {
                throw CommandError("answer: the box \"" + ce::WideToUtf8(box.text) + "\" has no button " +
                                   std::to_string(button));
            }
            break;
        }
        case Kind::Suspend:
            if (!device_->power().Suspend()) throw CommandError("suspend: the phone is suspended already");
            break;
        case Kind::Resume:
            if (!device_->power().Resume()) throw CommandError("resume: the phone is not suspended");
            break;
        case Kind::CardInsert:
        case Kind::CardRemove: {
            const bool insert = command.kind == Kind::CardInsert;
            const std::u16string name = ce::Utf8ToWide(command.path);
            const bool done = insert ? device_->files().InsertCard(name) : device_->files().EjectCard(name);
            if (!done) {
                const ce::DWORD error = ce::GetLastError();
                std::string why = ErrorText(error);
                if (!insert) {
                    why = "is not in";
                } else if (error == ce::ERROR_ALREADY_EXISTS) {
                    why = "is in already";
                } else if (error == ce::ERROR_INVALID_NAME) {
                    why = "is no card name";
                } else if (error == ce::ERROR_FILE_EXISTS) {
                    why = "is the name of an entry in the main storage's root";
                }
                throw CommandError("card: " + command.path + " " + why);
            }
            windows.BroadcastDeviceChange(insert ? ce::DBT_DEVICEARRIVAL : ce::DBT_DEVICEREMOVECOMPLETE,
                                          ce::DBT_DEVTYP_PORT, CardDeviceName(command.path));
            break;
        }
        case Kind::Screenshot:
            Settle();
            try {
                WriteScreenshot(*device_, OutputPath(config_.folder, command.path));
            } catch (const std::exception& error) {
                throw CommandError(std::string("screenshot: ") + error.what());
            }
            return;
        case Kind::Registry: {
            Settle();
            const fs::path file = OutputPath(config_.folder, command.path);
            std::ofstream dump(file, std::ios::binary);
            dump << device_->registry().Dump();
            if (!dump.flush()) throw CommandError("registry: cannot write " + file.string());
            return;
        }
        case Kind::Files: {
            Settle();
            std::string listing;
            try {
                listing = ListFiles(ce::Utf8ToWide(command.path));
            } catch (const std::exception& error) {
                throw CommandError(std::string("files: ") + error.what());
            }
            if (command.argument.empty()) {
                out << listing;
                out.flush();
                return;
            }
            const fs::path file = OutputPath(config_.folder, command.argument);
            std::ofstream list(file, std::ios::binary);
            list << listing;
            if (!list.flush()) throw CommandError("files: cannot write " + file.string());
            return;
        }
        case Kind::Exit:
        case Kind::Quit:
            return;
    }
    Settle();
}

void Session::Close() {
    if (closed_ || !device_) return;
    closed_ = true;
    ce::MessageBoxHost& boxes = device_->messageBoxes();
    boxes.SetInteractive(false);
    for (const ce::MessageBoxRecord& box : boxes.Open()) boxes.Answer(ce::MessageBoxDefaultButton(box.type));

    ce::Processes& processes = device_->processes();
    std::vector<std::shared_ptr<ce::Process>> running = processes.Running();
    for (const auto& process : running) {
        WindowsOfProcess collect{process->id(), {}};
        ce::EnumWindows(&CollectWindow, reinterpret_cast<ce::LPARAM>(&collect));
        for (ce::HWND window : collect.windows) ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    }
    // Every program counts, also those the programs started themselves.
    const auto waitAll = [&](ce::DWORD ms) {
        const ce::DWORD start = ce::GetTickCount();
        while (!processes.Running().empty() && ce::GetTickCount() - start < ms) ce::Sleep(10);
    };
    waitAll(kCloseGraceMs);
    for (const auto& process : processes.Running()) ce::PostThreadMessage(process->mainThreadId(), ce::WM_QUIT, 0, 0);
    waitAll(kQuitGraceMs);
    for (const auto& process : processes.Running()) {
        Warn(ce::WideToUtf8(process->path()) + " did not end when asked to");
    }
    if (MainProgramEnded()) {
        ce::DWORD code = 0;
        if (ce::GetExitCodeProcess(mainProcess_, &code)) mainExitCode_ = code;
    }
    for (ce::HANDLE process : started_) ce::CloseHandle(process);
    started_.clear();
    mainProcess_ = nullptr;
    ce::CloseHandle(interrupt_);
    interrupt_ = nullptr;
}

}  // namespace phone::host
