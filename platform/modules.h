// Modules of the device: the programs' own modules and the named libraries they load, each with
// its string table, exports and resources.
//
// A module is registered in the device under its file name ("Vaskelo.dll") and found by that
// name without case, whatever folder the caller puts in front of it. A later registration of
// the same name replaces the earlier one for lookups by name (a test's variant: an export
// missing, failing or recording its calls), while handles already given out stay valid and keep
// the module they were given for. Registered modules stay for the life of the device; loading
// only counts references and runs the module's entry at the first load and the last free.
//
// Resources are a map (type, id) -> bytes. Types compare without case ("OSDGIFSRC", "WAVE");
// integer types and ids are given with MAKEINTRESOURCE. A module holds its own resources and
// any number of resource packs (built from resources/ at build time, read from a host file or
// from bytes compiled into the program); its own resources are looked at first, then the packs
// in the order attached.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/types.h"

namespace ce {

using StringTable = std::map<UINT, std::u16string>;

// An export, cast by the caller to its true type (FromFarProc). Both casts pass through
// void (*)(), the one function type the compilers let stand for any other.
using FARPROC = INT_PTR (*)();
template <class F>
FARPROC ToFarProc(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}
// An export as its true type F (a function pointer type).
template <class F>
F FromFarProc(FARPROC function) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(function));
}

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// Integer resource names and types travel in the pointer itself (below 0x10000).
inline const WCHAR* MAKEINTRESOURCE(UINT id) {
    return reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
inline bool IS_INTRESOURCE(const WCHAR* name) { return reinterpret_cast<std::uintptr_t>(name) >> 16 == 0; }
inline constexpr UINT RT_STRING_ID = 6;
inline constexpr UINT RT_RCDATA_ID = 10;

// Null names the calling process's own module (a program's module, or on a thread outside
// every program Modules::ProgramModule()); names compare without case.
HMODULE GetModuleHandle(const WCHAR* name);

// Null when no module of that file name is registered (ERROR_MOD_NOT_FOUND) or its entry
// refused the load (ERROR_DLL_INIT_FAILED).
HMODULE LoadLibrary(const WCHAR* name);
// FALSE (ERROR_INVALID_HANDLE) for a module that is not loaded.
BOOL FreeLibrary(HMODULE module);
// By name (compared with case) or by ordinal (MAKEINTRESOURCE); null with
// ERROR_PROC_NOT_FOUND when the module lacks it.
FARPROC GetProcAddress(HMODULE module, const WCHAR* name);
// The export into a slot of its true type: true when the module has it.
template <class F>
bool BindProc(HMODULE module, const WCHAR* name, F& slot) {
    slot = FromFarProc<F>(GetProcAddress(module, name));
    return slot != nullptr;
}
// The module's full path; null is the calling process's own module. Copies at most size - 1
// characters and terminates; returns the characters copied (ERROR_INSUFFICIENT_BUFFER when the
// path was cut), 0 for an unknown module.
DWORD GetModuleFileName(HMODULE module, WCHAR* buffer, DWORD size);

// Resources. A missing type gives ERROR_RESOURCE_TYPE_NOT_FOUND, a missing id
// ERROR_RESOURCE_NAME_NOT_FOUND. The data stay valid for the life of the device; LoadResource
// returns them directly, and LockResource returns what it is given.
HRSRC FindResource(HMODULE module, const WCHAR* name, const WCHAR* type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);

// Copies at most size - 1 characters of string id, terminates, and returns the count copied;
// 0 (and an empty buffer when size > 0) when the module or the string is missing.
int LoadString(HINSTANCE instance, UINT id, WCHAR* buffer, int size);

}  // namespace ce
