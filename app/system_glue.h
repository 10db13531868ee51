// The program's small system services that are no area's own: the task manager's memory
// request and start, the stress-test gate, and the shell and language checks (app/system_glue.cpp).
// The services on the application object's words are CamMainWindow's (app/main_window.h).
#pragma once

#include "platform/types.h"

// The task manager's request: with texts also the program, its title and the description of
// how much memory to free (formatted with the desired KB); always the desired KB.
void SetSkorvinRequest(ce::DWORD desiredKB, bool withTexts);
// What the camera asks of the task manager at its start and each activation.
inline constexpr ce::DWORD kSkorvinRequestKB = 7568;
// Starts "SkorvinLite.exe" of the program's folder, else of \Windows, with the program's path as
// its command line; nothing when neither exists.
void LaunchSkorvinLite();
// Starts the program `name` of the camera's folder, else of \Windows, with the camera's path as
// its command line when asked; false when neither exists or the start fails.
bool StartBesideTheProgram(const ce::WCHAR* name, bool programAsCommandLine);

namespace CamGFunc {

// Whether the camera must not start: only while "ControlPanel\AR" exists, once a stress tool
// ("Hopper.exe") was seen, and from then on.
bool IsStressTestRunning();
// Hebrew or one of the Arabic user-interface languages.
bool IsRTLLanguage();
bool IsPocketPC();
// The window over the whole screen, the taskbar and the input panel's button hidden.
void SetFullScreen(ce::HWND window);
// Takes the window's queued key downs (mask 0x1), mouse messages (0x2) and hot keys (0x4), and
// with `commands` its WM_COMMANDs, out of its queue.
void FlushInputMessages(ce::HWND window, bool commands, ce::DWORD mask);

}  // namespace CamGFunc
