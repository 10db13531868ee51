// The camera's resource libraries, loaded by file name: the main one named by the registry, the
// launch one and the start-up one.
#pragma once

#include "foundation/cam_string.h"
#include "platform/modules.h"
#include "platform/types.h"

inline constexpr const ce::WCHAR* kResourceDllPath = u"SOFTWARE\\Orlix\\Camera\\Common\\RCDLL";
inline constexpr const ce::WCHAR* kDefaultResourceDll = u"Vaskelo.dll";
inline constexpr const ce::WCHAR* kLaunchResourceDll = u"Vaskelo_Launch.dll";
inline constexpr const ce::WCHAR* kStartupResourceDll = u"Vaskelo_Startup.dll";
// The longest name the registry may give the main library.
inline constexpr int kResourceDllNameMax = 260;

// The main library's file name: the registry's text when it is a string of at most 260
// characters, else "Vaskelo.dll".
CamString ZuResourceDllName();
// The main library; the program's own module when it cannot be loaded.
ce::HMODULE ZuLoadMainResources();
// The launch library; the program's own module when it cannot be loaded.
ce::HMODULE ZuLoadLaunchResources();
// The start-up library; null when it cannot be loaded.
ce::HMODULE ZuLoadStartupResources();
// Frees a library loaded above; the program's own module is left alone.
void ZuFreeResources(ce::HMODULE module);
