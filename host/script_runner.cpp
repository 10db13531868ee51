/*
 * Plays a parsed script against a running phone session, one command after another. RunScript
 * finds a command's handler by using its kind as an index into kHandlers, and the handler acts
 * through a Context that carries the session, the output stream and the result. Handlers take the
 * argument counts and ranges from the parser as given. They report failure by throwing
 * CommandError, which RunScript turns into a message with the script's name and line before it
 * stops. Settling keeps the order clear: RunScript does it after commands that give the phone
 * something to do, while those that write out its state settle first themselves.
 */
#include "host/script_runner.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <ostream>
#include <string>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/scene_source.h"
#include "device/concurrency_manager.h"
#include "device/gsensor.h"
#include "device/gps.h"
#include "device/upload_agent.h"
#include "host/listing.h"
#include "host/programs.h"
#include "host/screenshot.h"
#include "host/sound_list.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/power/power_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "platform/window/windows.h"

namespace phone::host {

namespace {

namespace fs = std::filesystem;
using Kind = Command::Kind;

// How long "answer" waits for a box to come up.
constexpr ce::DWORD kAnswerWaitMs = 10000;
// How often wait-window looks, on the phone's clock.
constexpr ce::DWORD kWaitWindowStepMs = 10;
constexpr int kDragSteps = 8;

// Holds references alone, result among them, so a handler that sets run.result changes what
// RunScript returns.
struct Context {
    Session& session;
    std::ostream& out;
    ScriptResult& result;

    ce::Device& device() { return session.device(); }
    ce::Windows& windows() { return session.device().windows(); }
};

void KeyCommand(Context& run, const Command& command) { run.session.Key(command.key, command.action); }

// The pause between down and up lets the phone handle the first before the second arrives.
// AnswerCameraBox uses this too, with a Command that holds two numbers and nothing else.
void TapCommand(Context& run, const Command& command) {
    const auto x = static_cast<ce::LONG>(command.numbers[0]);
    const auto y = static_cast<ce::LONG>(command.numbers[1]);
    run.windows().InjectStylus(ce::StylusAction::Down, x, y);
    run.session.Settle();
    run.windows().InjectStylus(ce::StylusAction::Up, x, y);
}

void DragCommand(Context& run, const Command& command) {
    // The parser keeps coordinates to 16 bits, so the products below stay small.
    const long x1 = command.numbers[0], y1 = command.numbers[1];
    const long x2 = command.numbers[2], y2 = command.numbers[3];
    ce::Windows& windows = run.windows();
    windows.InjectStylus(ce::StylusAction::Down, static_cast<ce::LONG>(x1), static_cast<ce::LONG>(y1));
    // Multiplying before dividing keeps the moves exact at the end: from 0 to 100 they fall on 12,
    // 25, 37, 50, 62, 75, 87 and 100. With 100 / 8 taken first the last would be 96.
    for (int step = 1; step <= kDragSteps; ++step) {
        run.session.Settle();
        windows.InjectStylus(ce::StylusAction::Move, static_cast<ce::LONG>(x1 + (x2 - x1) * step / kDragSteps),
                             static_cast<ce::LONG>(y1 + (y2 - y1) * step / kDragSteps));
    }
    run.session.Settle();
    windows.InjectStylus(ce::StylusAction::Up, static_cast<ce::LONG>(x2), static_cast<ce::LONG>(y2));
}

void WaitCommand(Context& run, const Command& command) { run.session.Wait(static_cast<ce::DWORD>(command.numbers[0])); }

void LaunchCommand(Context& run, const Command& command) { run.session.Launch(command.path, command.argument); }

// The label ids of the camera's buttons the names stand for.
int CameraButtonValue(int button) {
    switch (button) {
        case ce::IDOK:
            return 35008;
        case ce::IDCANCEL:
            return 35007;
        case ce::IDYES:
            return 35011;
        case ce::IDNO:
            return 35010;
        case kAnswerDone:
            return 35012;
        // A number from the script is taken as the label's id itself. Names without a case here,
        // such as retry, pass through with their own value as well.
        default:
            return button;
    }
}

// A tap on the camera's button, as a person answers its box.
void AnswerCameraBox(Context& run, const Command& command, const std::vector<OnScreenBoxButton>& buttons) {
    const int wanted = CameraButtonValue(command.button);
    // Button 0 is the default, and on this box the default is the one in focus.
    const auto found = std::find_if(buttons.begin(), buttons.end(), [&](const OnScreenBoxButton& b) {
        return command.button == 0 ? b.focused : b.value == wanted;
    });
    if (found == buttons.end()) {
        std::string labels;
        for (const OnScreenBoxButton& b : buttons) labels += (labels.empty() ? "" : ", ") + ce::WideToUtf8(b.label);
        throw CommandError("answer: the camera's box (buttons " + labels + ") has no button " +
                           (command.button == 0 ? std::string("in focus") : std::to_string(wanted)));
    }
    // The middle of the button: edges at 100 and 180 give 140. The Command is made up for
    // TapCommand, which reads its numbers and no other field.
    Command tap;
    tap.numbers = {(found->rect.left + found->rect.right) / 2, (found->rect.top + found->rect.bottom) / 2};
    TapCommand(run, tap);
}

void AnswerCommand(Context& run, const Command& command) {
    // Asked before the wait, because WaitForOpen may take up to 10 s and a camera box that is
    // already up can be answered at once.
    if (const auto buttons = CameraBoxButtons(run.device()); !buttons.empty()) {
        AnswerCameraBox(run, command, buttons);
        return;
    }
    ce::MessageBoxHost& boxes = run.device().messageBoxes();
    if (!boxes.WaitForOpen(kAnswerWaitMs)) {
        // The camera's box may have come up meanwhile.
        if (const auto buttons = CameraBoxButtons(run.device()); !buttons.empty()) {
            AnswerCameraBox(run, command, buttons);
            return;
        }
        throw CommandError("answer: no message box came up");
    }
    const std::vector<ce::MessageBoxRecord> open = boxes.Open();
    const ce::MessageBoxRecord& box = open.back();
    // 0 in the command is replaced by the default that goes with the box's type; an id given in
    // the script is used as it is.
    const int button = command.button ? command.button : ce::MessageBoxDefaultButton(box.type);
    if (!boxes.Answer(button)) {
        throw CommandError("answer: the box \"" + ce::WideToUtf8(box.text) + "\" has no button " +
                           std::to_string(button));
    }
}

void SuspendCommand(Context& run, const Command&) {
    if (!run.device().power().Suspend()) throw CommandError("suspend: the phone is suspended already");
}

void ResumeCommand(Context& run, const Command&) {
    if (!run.device().power().Resume()) throw CommandError("resume: the phone is not suspended");
}

void EventCommand(Context&, const Command& command) {
    // Opened rather than created, so a misspelt name fails instead of making an event that no
    // program waits for. Setting it needs the EVENT_MODIFY_STATE right.
    const ce::HANDLE event = ce::OpenEvent(ce::EVENT_MODIFY_STATE, ce::FALSE, ce::Utf8ToWide(command.path).c_str());
    if (!event) throw CommandError("event: no event named " + ErrorWord(command.path));
    ce::SetEvent(event);
    // Gives back this handle alone; closing it does not undo the SetEvent.
    ce::CloseHandle(event);
}

// A program of higher priority takes the camera, or gives it back.
void CameraBusyCommand(Context& run, const Command& command) {
    run.device().Extension<phone::ConcurrencyManager>().SetHigherPriorityHolder(command.kind == Kind::CameraBusyOn);
}

// The driver holds each photo's first frame this long on the phone's clock: a script can act
// between the shutter and the photo, whatever the host's speed.
void StillDelayCommand(Context& run, const Command& command) {
    // A fresh plan: its other fields go back to their defaults, whatever an earlier plan held.
    StillPlan plan;
    plan.firstDelayMs = static_cast<ce::DWORD>(command.numbers.at(0));
    CameraDriver::Of(run.device()).SetStillPlan(plan);
}

void CardCommand(Context& run, const Command& command) {
    const bool insert = command.kind == Kind::CardInsert;
    const std::u16string name = ce::Utf8ToWide(command.path);
    const bool done = insert ? run.device().files().InsertCard(name) : run.device().files().EjectCard(name);
    if (!done) {
        // Read at once, before another call can replace the last error.
        const ce::DWORD error = ce::GetLastError();
        std::string why = "cannot be put in (error " + std::to_string(error) + ")";
        if (!insert) {
            why = "is not in";
        } else if (error == ce::ERROR_ALREADY_EXISTS) {
            why = "is in already";
        } else if (error == ce::ERROR_INVALID_NAME) {
            why = "is no card name";
        } else if (error == ce::ERROR_FILE_EXISTS) {
            why = "is the name of an entry in the main storage's root";
        }
        throw CommandError("card: " + ErrorWord(command.path) + " " + why);
    }
    // Told after the change has succeeded, so programs that react find the card already in or
    // already gone.
    run.windows().BroadcastDeviceChange(insert ? ce::DBT_DEVICEARRIVAL : ce::DBT_DEVICEREMOVECOMPLETE,
                                        ce::DBT_DEVTYP_PORT, run.session.CardDeviceName(command.path));
}

void ScreenshotCommand(Context& run, const Command& command) {
    // Settles first, so the picture shows the outcome of what came before, even after a wait,
    // which is not settled by RunScript.
    run.session.Settle();
    // RunScript catches CommandError and nothing else; other exceptions are changed into it here
    // so that the script line is reported.
    try {
        WriteScreenshot(run.device(), OutputPath(run.session.folder(), command.path));
    } catch (const std::exception& error) {
        throw CommandError(std::string("screenshot: ") + error.what());
    }
}

void WriteOutput(Context& run, const char* command, const std::string& name, const std::string& text) {
    const fs::path file = OutputPath(run.session.folder(), name);
    // Binary mode writes the text byte for byte, without turning '\n' into CRLF on Windows.
    std::ofstream output(file, std::ios::binary);
    output << text;
    // One check covers the whole write: a failed open or a failed << leaves the stream in error,
    // and flush brings out what was still buffered.
    if (!output.flush()) throw CommandError(std::string(command) + ": cannot write " + file.string());
}

void RegistryCommand(Context& run, const Command& command) {
    run.session.Settle();
    WriteOutput(run, "registry", command.path, run.device().registry().Dump());
}

void SoundsCommand(Context& run, const Command& command) {
    run.session.Settle();
    WriteOutput(run, "sounds", command.path, SoundList(run.device()));
}

void FilesCommand(Context& run, const Command& command) {
    run.session.Settle();
    // Built whole before anything is written, so a folder that cannot be listed leaves no half
    // output.
    std::string listing;
    try {
        listing = ListFiles(ce::Utf8ToWide(command.path));
    } catch (const std::exception& error) {
        throw CommandError(std::string("files: ") + error.what());
    }
    if (!command.argument.empty()) return WriteOutput(run, "files", command.argument, listing);
    run.out << listing;
    run.out.flush();
}

// A program named by its path, or by its file name alone.
bool Names(const std::string& name, const std::u16string& path) {
    const std::u16string wanted = ce::Utf8ToWide(name);
    if (ce::EqualNoCase(wanted, path)) return true;
    // A name with a backslash is a path and had to match in full. So \Windows\a.exe is matched by
    // a.exe but not by Windows\a.exe.
    if (wanted.find(u'\\') != std::u16string::npos) return false;
    const std::size_t slash = path.rfind(u'\\');
    return ce::EqualNoCase(wanted, slash == std::u16string::npos ? path : path.substr(slash + 1));
}

void CloseCommand(Context& run, const Command& command) {
    bool running = false;
    std::vector<ce::HWND> windows;
    for (const auto& process : run.device().processes().Running()) {
        if (!Names(command.path, process->path())) continue;
        running = true;
        for (ce::HWND window : TopLevelWindowsOf(process->id())) windows.push_back(window);
    }
    if (!running) throw CommandError("close: " + ErrorWord(command.path) + " is not running");
    if (windows.empty()) throw CommandError("close: " + ErrorWord(command.path) + " has no window");
    // Posted, not sent: the message waits in the program's queue, and the program decides whether
    // to close.
    for (ce::HWND window : windows) ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
}

void WaitWindowCommand(Context& run, const Command& command) {
    const std::u16string windowClass = ce::Utf8ToWide(command.path);
    const auto ms = static_cast<ce::DWORD>(command.numbers[0]);
    const ce::DWORD start = ce::GetTickCount();
    for (;;) {
        // The look comes before the time check, so 0 ms still finds a window that is there, and
        // the last wait is followed by one more look.
        if (ce::FindWindow(windowClass.c_str(), nullptr)) return;
        // Not a failure: the return lets RunScript see the interruption before the next command
        // and stop.
        if (run.session.Interrupted()) return;
        if (run.session.MainProgramEnded()) {
            throw CommandError("wait-window: the main program ended before a window of class " +
                               ErrorWord(command.path) + " came up");
        }
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        const ce::DWORD waited = ce::GetTickCount() - start;
        if (waited >= ms) {
            throw CommandError("wait-window: no window of class " + ErrorWord(command.path) + " came up in " +
                               std::to_string(ms) + " ms");
        }
        // The step is cut to the time left: 25 ms are waited as 10, 10 and 5 if each wait takes
        // exactly its time.
        run.session.Wait(std::min(kWaitWindowStepMs, ms - waited));
    }
}

void HibernateCommand(Context& run, const Command&) { run.windows().BroadcastHibernate(); }

void CancelModeCommand(Context& run, const Command&) {
    if (!run.windows().SendCancelMode()) throw CommandError("cancel-mode: no window is in the foreground");
}

// Anything but 90, 180 and 270 gives DMDO_0; the parser lets through 0 as the one other value.
ce::DWORD DisplayOrientationOf(long degrees) {
    return degrees == 90 ? ce::DMDO_90 : degrees == 180 ? ce::DMDO_180 : degrees == 270 ? ce::DMDO_270 : ce::DMDO_0;
}

void OrientationCommand(Context& run, const Command& command) {
    const long degrees = command.numbers[0];
    if (!run.windows().SetDisplayOrientation(DisplayOrientationOf(degrees))) {
        throw CommandError("orientation: the display does not turn to " + std::to_string(degrees));
    }
}

void SensorCommand(Context& run, const Command& command) {
    const long degrees = command.numbers[0];
    if (!run.device().Extension<phone::GSensor>().Turn(DisplayOrientationOf(degrees))) {
        throw CommandError("sensor: the phone does not turn to " + std::to_string(degrees));
    }
}

// How the driver's auto focus answers its next starts.
void FocusCommand(Context& run, const Command& command) {
    phone::FocusPlan plan;
    plan.result = command.argument == "focused"  ? phone::FocusPlan::Result::Focused
                  : command.argument == "failed" ? phone::FocusPlan::Result::Failed
                                                 : phone::FocusPlan::Result::Withheld;
    if (!command.numbers.empty()) plan.delayMs = static_cast<ce::DWORD>(command.numbers[0]);
    CameraDriver::Of(run.device()).SetFocusPlan(plan);
}

void SceneCommand(Context& run, const Command& command) {
    // The word counts as the built-in scene when it stands alone; beside other names it is a file.
    const bool builtIn = command.files.size() == 1 && command.files[0] == kBuiltInSceneName;
    std::vector<fs::path> files;
    for (const std::string& file : command.files) {
        // The built-in name must reach MakeScene unchanged, while file names are resolved against
        // the session's folder.
        files.push_back(builtIn ? fs::path(file) : OutputPath(run.session.folder(), file));
    }
    std::shared_ptr<const SceneSource> scene;
    try {
        // Made in full before the driver hears of it, so a picture that fails to load leaves the
        // present scene in place.
        scene = MakeScene(files);
    } catch (const std::exception& error) {
        throw CommandError(error.what());
    }
    CameraDriver::Of(run.device()).SetScene(std::move(scene));
}

void RegistrySetCommand(Context&, const Command& command) {
    const ce::HKEY root = command.numbers[1] ? ce::HKEY_CURRENT_USER : ce::HKEY_LOCAL_MACHINE;
    const std::u16string key = ce::Utf8ToWide(command.path);
    const std::u16string name = ce::Utf8ToWide(command.argument);
    const auto value = static_cast<ce::DWORD>(command.numbers[0]);
    ce::HKEY opened = nullptr;
    ce::DWORD disposition = 0;
    ce::LONG result = ce::RegCreateKeyEx(root, key.c_str(), 0, nullptr, 0, 0, nullptr, &opened, &disposition);
    if (result == ce::ERROR_SUCCESS) {
        result = ce::RegSetValueEx(opened, name.c_str(), 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value),
                                   sizeof value);
        // Runs whether or not the value was set, and keeps the result of the set for the check
        // below. If the key did not open there is nothing to close.
        ce::RegCloseKey(opened);
    }
    if (result != ce::ERROR_SUCCESS) {
        throw CommandError("registry-set: " + ErrorWord(command.path) + " cannot be written (error " +
                           std::to_string(result) + ")");
    }
}

void UploadAddCommand(Context& run, const Command& command) {
    const std::u16string path = ce::Utf8ToWide(command.path);
    if (!run.device().Extension<phone::UploadAgent>().Queue(path, false)) {
        throw CommandError("upload add: " + ErrorWord(command.path) + " is no file");
    }
}

void UploadStepCommand(Context& run, const Command&) {
    if (!run.device().Extension<phone::UploadAgent>().Step()) throw CommandError("upload step: nothing is queued");
}

void GpsCommand(Context& run, const Command& command) {
    GpsReceiver& receiver = GpsReceiver::Of(run.device());
    if (command.kind == Kind::GpsLost) return receiver.Lose();
    // The parser has checked the words.
    receiver.Receive(GpsReadingFrom(command.files).value());
}

void ExitCommand(Context& run, const Command& command) {
    // The flag does the stopping: RunScript leaves its loop after this handler, before any
    // settling.
    run.result.exitCode = static_cast<int>(command.numbers[0]);
    run.result.quit = true;
}

void QuitCommand(Context& run, const Command&) { run.result.quit = true; }

struct Handler {
    Kind kind;
    void (*run)(Context&, const Command&);
    // Lets the phone take what the command gave it before the next one.
    bool settle;
};

// One entry a command kind, in the order of Command::Kind.
constexpr std::array<Handler, static_cast<std::size_t>(Kind::Quit) + 1> kHandlers{{
    {Kind::Key, &KeyCommand, true},
    {Kind::Tap, &TapCommand, true},
    {Kind::Drag, &DragCommand, true},
    {Kind::Wait, &WaitCommand, false},
    {Kind::Launch, &LaunchCommand, true},
    {Kind::Answer, &AnswerCommand, true},
    {Kind::Suspend, &SuspendCommand, true},
    {Kind::Resume, &ResumeCommand, true},
    {Kind::Event, &EventCommand, true},
    {Kind::CardInsert, &CardCommand, true},
    {Kind::CardRemove, &CardCommand, true},
    {Kind::Screenshot, &ScreenshotCommand, false},
    {Kind::Registry, &RegistryCommand, false},
    {Kind::Files, &FilesCommand, false},
    {Kind::Close, &CloseCommand, true},
    {Kind::WaitWindow, &WaitWindowCommand, false},
    {Kind::Hibernate, &HibernateCommand, true},
    {Kind::CancelMode, &CancelModeCommand, true},
    {Kind::Orientation, &OrientationCommand, true},
    {Kind::CameraBusyOn, &CameraBusyCommand, true},
    {Kind::CameraBusyOff, &CameraBusyCommand, true},
    {Kind::StillDelay, &StillDelayCommand, true},
    {Kind::Scene, &SceneCommand, true},
    {Kind::Focus, &FocusCommand, true},
    {Kind::RegistrySet, &RegistrySetCommand, true},
    {Kind::UploadAdd, &UploadAddCommand, true},
    {Kind::UploadStep, &UploadStepCommand, true},
    {Kind::Sensor, &SensorCommand, true},
    {Kind::Gps, &GpsCommand, true},
    {Kind::GpsLost, &GpsCommand, true},
    {Kind::Sounds, &SoundsCommand, false},
    {Kind::Exit, &ExitCommand, false},
    {Kind::Quit, &QuitCommand, false},
}};

// RunScript indexes the table by kind without a check, and the handlers share one signature, so
// swapped rows would compile and run the wrong command. A forgotten row is caught too: the array
// fills up with zeroed rows whose kind is Key. Quit must stay the last kind, as it sets the
// table's length.
constexpr bool InKindOrder() {
    for (std::size_t i = 0; i < kHandlers.size(); ++i)
        if (static_cast<std::size_t>(kHandlers[i].kind) != i) return false;
    return static_cast<std::size_t>(Kind::Quit) + 1 == kHandlers.size();
}
static_assert(InKindOrder(), "kHandlers needs one entry a command kind, in order");

}  // namespace

ScriptResult RunScript(Session& session, const Script& script, std::ostream& out) {
    ScriptResult result;
    Context run{session, out, result};
    for (const Command& command : script.commands) {
        // Asked before each command, so a script ends quietly, without the failed flag, when the
        // session is interrupted or the main program is gone.
        if (session.Interrupted() || session.MainProgramEnded()) break;
        const Handler& handler = kHandlers[static_cast<std::size_t>(command.kind)];
        try {
            handler.run(run, command);
        } catch (const CommandError& error) {
            // Built for its text, not thrown: it puts source and line in front of the handler's
            // message.
            session.Report(ScriptError(script.source, command.line, error.what()).what());
            result.failed = true;
            break;
        }
        // Comes before the settling, so the phone gets no further time from this loop once the
        // script has asked to stop.
        if (result.quit) break;
        if (handler.settle) session.Settle();
    }
    return result;
}

}  // namespace phone::host
