// phone-sim's command line and its one run of the phone.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone::host {

// The host's own exit codes; otherwise phone-sim exits with its script's or program's code.
inline constexpr int kExitFailure = 1;  // the phone could not boot, or a script command failed
inline constexpr int kExitUsage = 2;    // a bad command line or script

struct Options {
    enum class Action { Run, Help };
    Action action = Action::Help;
    std::filesystem::path device = "device";
    bool window = false;
    bool realClock = false;
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> log;
    // --scene FILE...: the camera's pictures instead of device.ini's ("builtin": the test scene).
    std::vector<std::filesystem::path> scene;
    // PROGRAM [ARGS...]: started after the StartUp folder, the main program.
    std::vector<std::string> program;
};

// A program's exit code as phone-sim's status, which holds 8 bits: a code above 255 gives 255,
// never a status that wraps to 0.
int ExitStatusOf(ce::DWORD code);

// Throws std::invalid_argument with the reason.
Options ParseCommandLine(const std::vector<std::string>& arguments);
std::string HelpText();

// Boots the phone as the options say, runs it and returns the exit code. The script's own
// output (file listings) goes to `out`; errors and, without --log, debug output to `err`.
// `shutdownMs` says how long each program's own shutdown may take (Session::Config).
// When a program does not end when asked to, it says so and ends the process at once with
// kExitFailure, leaving the phone as it is under the program's threads.
int Run(const Options& options, const std::function<void(ce::Processes&)>& registerPrograms, std::ostream& out,
        std::ostream& err, const std::function<ce::DWORD(const std::u16string&)>& shutdownMs = nullptr);

}  // namespace phone::host
