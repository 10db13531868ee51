// The phone's concurrency manager, `Plovane.dll`: its exports, as the camera and the manager
// both declare them.
#pragma once

#include "platform/types.h"

// 1 when a program of higher priority holds the hardware the caller (class, title) asks for.
using PFN_gCMIsHigherPriorityAPExist = int (*)(const ce::WCHAR* className, const ce::WCHAR* title, ce::DWORD flag);
// The registered message the manager sends when the camera must be given back.
using PFN_gCMGetNotifyMessage = ce::UINT (*)();
// The caller has let the hardware go.
using PFN_gCMFinishRelease = ce::BOOL (*)();
