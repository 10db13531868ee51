#include "host/script_runner.h"


namespace phone::host {

ScriptResult RunScript(Session& session, const Script& script, std::ostream& out) {
    ScriptResult result;
    for (const Command& command : script.commands) {
        if (session.Interrupted() || session.MainProgramEnded()) break;
        if (command.kind == Command::Kind::Exit) {
            result.exitCode = static_cast<int>(command.numbers[0]);
            result.quit = true;
            break;
        }
        if (command.kind == Command::Kind::Quit) {
            result.quit = true;
            break;
        }
        try {
            session.Execute(command, out);
        } catch (const CommandError& error) {
            session.Report(ScriptError(script.source, command.line, error.what()).what());
            result.failed = true;
            break;
        }
    }
    return result;
}

}  // namespace phone::host
