// The bodies of the threads window creation starts, each given the application object.
#pragma once

#include "platform/types.h"

// The event thread: the exit, camera-disable and auto-focus events.
ce::DWORD ProcEvents(void* app);
// The power thread: the power manager's notifications.
ce::DWORD Proc4Powerhandling(void* app);
