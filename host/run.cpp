/*
 * Turns the command line into options and carries out one run of the phone with them. Script and
 * pictures are read before the session exists, so a mistake in them ends the run with the usage
 * status before anything boots. The session then starts the StartUp folder, launches the main
 * program, hands control to the window, the script or a plain wait, and is closed. Only after
 * closing is the exit status chosen, because it depends on what closing found out about programs
 * and the registry.
 */
#include "host/run.h"

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "device/camera_driver/scene_source.h"
#include "host/script_runner.h"
#include "host/session.h"
#include "host/window.h"

#include "platform/files/files_service.h"
#include "platform/kernel/clock_service.h"
#include "platform/process/processes.h"
#include "platform/window/windows.h"

namespace phone::host {

namespace {

// Reads the whole file in binary mode, so line ends reach the parser as they are stored. A file
// that cannot be opened throws, which Run turns into the usage status.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The comparison is made on the unsigned code before the cast, so 0xFFFFFFFF gives 255 and not -1;
// 255 itself passes unchanged.
int ExitStatusOf(ce::DWORD code) { return code > 255 ? 255 : static_cast<int>(code); }

// The text is two raw string literals with the key names joined in between. A closing parenthesis
// directly followed by a double quote would end a literal early, so the help must not contain that
// pair.
std::string HelpText() {
    return R"(phone-sim: the simulated phone.

usage:
  phone-sim run [--device DIR] [--window] [--script FILE] [--log FILE] [--real-clock]
                [--scene FILE... [--]] [PROGRAM [ARGS...]]
  phone-sim --help

run boots the phone kept in DIR (default ./device; made from the factory image when it is
missing or empty), starts every program of its StartUp folder (\Windows\StartUp), then
PROGRAM with ARGS as its command line, and then either
  --window       shows the screen in a window (the real clock): the mouse is the stylus,
                 Enter the camera key, Space its half press, arrows the arrows, Tab the
                 action key, Escape back, Home home, F1/F2 the soft keys, F3/F4 talk and
                 end, Page Up/Down the volume, F12 power; with --script the script runs
                 meanwhile. It ends when the window closes, the script quits or the main
                 program ends.
  --script FILE  runs the script headless, on the virtual clock (time jumps whenever every
                 thread of the phone waits) unless a "wait MS real" asks for real time;
                 it ends at the script's end, at exit or quit, or when the main program ends.
  neither        waits until every program it started has ended.
The main program is PROGRAM, else the first one the script launches.

  --log FILE     the phone's debug output goes to FILE instead of standard error
  --real-clock   runs on the real clock even headless
  --scene FILE...
                 what the camera sees: JPEG or PNG pictures (relative to the current folder),
                 one a virtual second in turn, each scaled to cover the sensor frame and cut
                 evenly where it overhangs; "builtin" is the moving test scene. Instead of
                 device.ini's scene. It takes the words up to the next option: put -- before
                 a PROGRAM. A file that is missing or no picture is a bad option.

Script: one command a line, '#' starts a comment, "double quotes" hold blanks.
  key NAME [down|up]      press a key (down, then up), or only one half
  tap X Y                 the stylus down and up at a screen point (480 x 800)
  drag X1 Y1 X2 Y2        the stylus down, along, and up
  wait MS                 lets MS milliseconds of the phone's clock pass (ends early when
                          the main program ends)
  wait MS real            the same in real time: the phone runs on the real clock
  launch PATH [ARGS...]   starts a program or shortcut; the rest of the line is its command
                          line
  answer BUTTON           answers the newest message box (waits for one up to 10 s): ok,
                          cancel, abort, retry, ignore, yes, no, done, default or a number;
                          the camera's own box is answered by a tap on its button (a number:
                          the id of the button's label)
  suspend | resume        the phone suspends / resumes
  event NAME              sets a program's named event (VPDDisableCameraEvent: the battery
                          turns the camera off); fails when no program made it
  camera-busy on|off      a program of higher priority takes the camera, or gives it back
  still-delay MS          the camera driver holds each photo's first frame MS milliseconds of
                          the phone's clock
  card insert NAME        a storage card goes in ("Storage Card": the folder \Storage Card)
  card remove NAME        ... and out
  screenshot FILE         the composed screen as PNG
  registry FILE           the registry's canonical text
  sounds FILE             what was played, a line a sound: its WAVE id (or the .wav file's
                          path in quotes, or ?), the tick it began at and the ms it played
  registry-set KEY NAME NUMBER
                          a DWORD value written as a program writes it, its key made when
                          missing (KEY: HKLM\... or HKCU\...); watchers are told
  files PATH [FILE]       the listing below a device folder (standard output without FILE)
  close PROGRAM           WM_CLOSE to the top-level windows of a running program (its path or
                          file name: \Windows\Hello.exe or Hello.exe)
  wait-window CLASS [MS]  waits until a window of the class exists, up to MS milliseconds
                          (10000); fails when none comes up
  hibernate               broadcasts WM_HIBERNATE, as the system does when memory runs low
  cancel-mode             WM_CANCELMODE to the foreground window (it loses the capture too)
  orientation DEGREES     turns the display to 0, 90, 180 or 270 (90 and 270: 800 x 480)
  sensor DEGREES          turns the phone to 0, 90, 180 or 270: the G-sensor reports the
                          hold and the display follows it; 270 is the camera's own hold
  focus RESULT [MS]       the camera's auto focus answers its next starts with RESULT
                          (focused, failed or withheld: no answer) after MS (300)
  scene FILE...           the camera sees these JPEG or PNG pictures from now on, as --scene
                          does; scene builtin: the moving test scene again
  upload add PATH         the upload agent queues a device file, as another program asks it
  upload step             the agent's uploads advance: the first task starts, or is done
  gps LAT LON [ALT]       the GPS receiver has a signal there (degrees, south and west
                          negative; metres above sea level); gps lost: the signal goes
  exit CODE               ends the script; phone-sim exits with CODE (0 to 255)
  quit                    ends the script (and closes the window)
Numbers are decimal or 0x hexadecimal; coordinates -32768 to 32767. Files the script names are
in DIR unless given with an absolute path. Every command but wait, wait-window, exit and quit
lets the phone settle afterwards (1 ms of the virtual clock, 50 ms real). An error in a script
names its line.

Keys:
)" + PhoneKeyNames() +
           R"(
Exit status: the script's exit CODE, else the main program's exit code (255 for a code above
255), else 0; 1 when the phone could not boot, another phone-sim has DIR, a script command
failed, the registry could not be saved at the end (the run's changes are then lost) or a
program did not end when asked to (phone-sim then exits at once, the phone not torn down under
it), 2 for a bad command line or script.
)";
}

// Walks the words once with a single position, `at`, which the options and their values both move
// forward. For "run --log a.txt Hello.exe x", it stands at 4 words from the end after "run", takes
// two for the log, and leaves "Hello.exe" and "x" as the program.
Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    if (arguments.empty()) throw std::invalid_argument("no command (try phone-sim --help)");
    std::size_t at = 0;
    const std::string& command = arguments[at++];
    if (command == "--help" || command == "-h" || command == "help") {
        options.action = Options::Action::Help;
        return options;
    }
    if (command != "run") throw std::invalid_argument("unknown command '" + command + "' (try phone-sim --help)");
    options.action = Options::Action::Run;
    // Takes the next word whatever it looks like, so "--log --window" logs to a file called
    // "--window". It captures `at` by reference, which is how the main loop skips the value.
    const auto value = [&](const std::string& option) {
        if (at >= arguments.size()) throw std::invalid_argument(option + " needs a value");
        return arguments[at++];
    };
    while (at < arguments.size()) {
        const std::string& argument = arguments[at];
        // The first word without a leading dash, or an empty one, starts the program. It is not
        // consumed, and the dashed words after it belong to the program's arguments.
        if (argument.empty() || argument[0] != '-') break;
        ++at;
        // The position has already moved past "--", so the program starts at the word after it,
        // even if that word begins with a dash.
        if (argument == "--") break;
        if (argument == "--device") {
            options.device = value(argument);
        } else if (argument == "--window") {
            options.window = true;
        } else if (argument == "--script") {
            options.script = value(argument);
        } else if (argument == "--log") {
            options.log = value(argument);
        } else if (argument == "--scene") {
            // A repeated --scene replaces the earlier list instead of adding to it.
            options.scene.clear();
            while (at < arguments.size() && !arguments[at].starts_with("-")) options.scene.emplace_back(arguments[at++]);
            // Also reached when the next word is another option, since the loop above stops at a
            // dash.
            if (options.scene.empty()) throw std::invalid_argument("--scene needs a file (or builtin)");
        } else if (argument == "--real-clock") {
            options.realClock = true;
        } else if (argument == "--help" || argument == "-h") {
            // Help wins over the options read before it, and the words after it are not looked at.
            options.action = Options::Action::Help;
            return options;
        } else {
            throw std::invalid_argument("unknown option '" + argument + "'");
        }
    }
    // With no words left this is an empty list, which Run takes as no program to launch.
    options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
    return options;
}

// The order of the steps matters: inputs first, then the log, then the session, which is given
// pointers to the streams. The log file is declared outside the try block so that it outlives the
// session.
int Run(const Options& options, const std::function<void(ce::Processes&)>& registerPrograms, std::ostream& out,
        std::ostream& err, const std::function<ce::DWORD(const std::u16string&)>& shutdownMs) {
    std::optional<Script> script;
    if (options.script) {
        try {
            script = ParseScript(ReadFile(*options.script), options.script->string());
        } catch (const std::exception& error) {
            err << "phone-sim: " << error.what() << std::endl;
            return kExitUsage;
        }
    }
    // Stays null without --scene, which leaves the choice of pictures to the device's own
    // settings.
    std::shared_ptr<const SceneSource> scene;
    if (!options.scene.empty()) {
        try {
            scene = MakeScene(options.scene);
        } catch (const std::exception& error) {
            err << "phone-sim: --scene: " << error.what() << std::endl;
            return kExitUsage;
        }
    }
    std::ofstream logFile;
    std::ostream* log = &err;
    if (options.log) {
        // Opened for appending, so the output of earlier runs stays in the file.
        logFile.open(*options.log, std::ios::binary | std::ios::app);
        if (!logFile) {
            err << "phone-sim: cannot write " << options.log->string() << std::endl;
            return kExitFailure;
        }
        log = &logFile;
    }

    Session::Config config;
    config.folder = options.device;
    // Any one of three reasons selects the real clock: a window, the option, or a script that asks
    // for real time. The script is tested for presence before it is asked.
    config.clock = options.window || options.realClock || (script && script->NeedsRealClock()) ? ce::ClockKind::Real
                                                                                              : ce::ClockKind::Virtual;
    // Message boxes are interactive only when there is someone to answer them, a person at the
    // window or a script.
    config.interactiveBoxes = options.window || script.has_value();
    config.registerPrograms = registerPrograms;
    config.log = log;
    config.warnings = &err;
    config.shutdownMs = shutdownMs;
    config.scene = scene;

    try {
        Session session(config);
        session.StartStartUpFolder();
        if (!options.program.empty()) {
            std::string commandLine;
            // Starts at 1 because word 0 is the program's path. An argument with a blank is put in
            // quotes to stay one word: the arguments "a b" and "c" become "a b" c.
            for (std::size_t i = 1; i < options.program.size(); ++i) {
                const std::string& argument = options.program[i];
                if (!commandLine.empty()) commandLine += ' ';
                commandLine += argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
            }
            try {
                session.Launch(options.program[0], commandLine);
            } catch (const CommandError& error) {
                // A failed launch is reported through the session and ends the run before any
                // script or window starts; the session is destroyed as the function returns.
                session.Report(error.what());
                return kExitFailure;
            }
        }

        // Keeps its defaults when neither window nor script runs, so the status then comes from
        // the main program.
        ScriptResult result;
        if (options.window) {
            // The window is tested first, so with both a window and a script it is RunWindow that
            // gets the script, or null when there is none.
            result = RunWindow(session, script ? &*script : nullptr, out);
        } else if (script) {
            result = RunScript(session, *script, out);
        } else {
            session.WaitForPrograms();
        }
        // Must come before the questions below, which ask how the closing went.
        session.Close();
        if (session.ProgramsLeftRunning()) {
            // Their threads still use the phone: tearing it down, or anything that exit()
            // destroys, would pull it from under them. The registry is saved; the run ends here.
            err << "phone-sim: the phone is left as it is, not torn down under its programs" << std::endl;
            // _Exit neither runs destructors nor flushes C++ streams, so buffered listings and log
            // lines would be lost without these calls.
            out.flush();
            log->flush();
            std::_Exit(kExitFailure);
        }
        // Failure outranks the codes below: a script that ends with "exit 3" still gives 1 when
        // the registry was not saved.
        if (result.failed || !session.RegistrySaved()) return kExitFailure;
        // The script's code comes before the program's: "exit 3" gives 3 even if the main program
        // ended with 7.
        if (result.exitCode) return *result.exitCode;
        // Without a script code the main program decides, limited to 255: a code of 300 gives 255.
        // With no such code either, the run counts as a success.
        if (const auto code = session.MainExitCode()) return ExitStatusOf(*code);
        return 0;
    } catch (const std::exception& error) {
        // Whatever the boot, the script or the window throws ends here, after the session has been
        // destroyed by leaving the try block.
        err << "phone-sim: " << error.what() << std::endl;
        return kExitFailure;
    }
}

}  // namespace phone::host
