// Runs a parsed script on a booted phone.
#pragma once

#include <iosfwd>
#include <optional>

#include "host/script.h"
#include "host/session.h"

namespace phone::host {

struct ScriptResult {
    bool failed = false;          // a command failed (reported on err with its line)
    std::optional<int> exitCode;  // from "exit CODE"
    bool quit = false;            // "quit", or exit
};

// Runs the commands in order until the last, exit, quit, a failing command (reported through
// the session), the end of the main program or an interrupt of the session.
ScriptResult RunScript(Session& session, const Script& script, std::ostream& out);

}  // namespace phone::host
