// phone-sim's window: the phone's screen in an SDL2 window, the mouse as the stylus and the
// keyboard as the phone's keys.
#pragma once

#include <iosfwd>

#include "host/script_runner.h"
#include "host/session.h"

namespace phone::host {

// Shows the screen and feeds it input until the window closes, the script (run meanwhile on a
// thread of its own, when given) quits, or the main program ends. A window that cannot open
// is reported through the session and counts as failed.
ScriptResult RunWindow(Session& session, const Script* script, std::ostream& out);

}  // namespace phone::host
