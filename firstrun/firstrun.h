// Firstrun: the boot-time program that waits for the camera driver's sensor type and, on a
// phone without a camera, takes the camera's shortcuts, templates and button away.
#pragma once

#include "platform/process.h"
#include "platform/types.h"

// The program's whole work; 0 in every case.
int FirstrunMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show);

// The camera program's shortcut name, from the hardware-button keys; false when none names it.
bool FirstrunFindCameraLinkName(ce::WCHAR* result);

// The file-name part of a command line (after the last slash, colon or backslash, one trailing
// double quote dropped), cut to size - 1 characters and terminated.
void FirstrunCommandFileName(ce::WCHAR* result, const ce::WCHAR* commandLine, int size);

// Makes the program startable as "\Windows\Firstrun.exe".
void RegisterFirstrun(ce::Processes& processes);
