/*
 * Loads resource DLLs by name and hands back module handles; the main and launch loaders may
 * return the program's own module, so the free routine compares handles first.
 */
#include "display/resource_libraries.h"

#include "foundation/cam_registry.h"
#include "platform/modules.h"
#include "platform/registry.h"

CamString ZuResourceDllName() {
    CamString name;
    CamRegReadString(CamString(kResourceDllPath), name, kResourceDllNameMax, kDefaultResourceDll,
                     ce::HKEY_LOCAL_MACHINE);
    // An empty result is replaced here too, so LoadLibrary gets a file name and not an empty
    // string.
    if (name.IsEmpty()) name = kDefaultResourceDll;
    return name;
}

ce::HMODULE ZuLoadMainResources() {
    const CamString name = ZuResourceDllName();
    ce::HMODULE module = ce::LoadLibrary(name.CStr());
    return module ? module : ce::GetModuleHandle(nullptr);
}

ce::HMODULE ZuLoadLaunchResources() {
    ce::HMODULE module = ce::LoadLibrary(kLaunchResourceDll);
    return module ? module : ce::GetModuleHandle(nullptr);
}

ce::HMODULE ZuLoadStartupResources() { return ce::LoadLibrary(kStartupResourceDll); }

void ZuFreeResources(ce::HMODULE module) {
    if (module && module != ce::GetModuleHandle(nullptr)) ce::FreeLibrary(module);
}
