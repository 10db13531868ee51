// The phone's registry: two hives of keys and values, persisted as one readable text file
// "registry.reg" in the device folder.
//
// Key names keep the case they were created with and compare without it through the device's
// case table; a leading backslash of a sub-key path is ignored. Value names compare without case
// too; the unnamed (default) value is the empty name. Values keep exactly the bytes and the type
// they were set with.
//
// Persistence: as on the phone's hive-based registry, changes reach the file on RegFlushKey and
// when the Device shuts down. The file is written whole to a temporary file that then replaces
// it, so a crash leaves the old file or the new one, never half of one.
//
// Enumeration runs in the order of the dump: names sorted without case.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace ce {

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The two hives, valid in every call without being opened or closed.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// RegCreateKeyEx dispositions.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Access rights: accepted and not checked; every key handle may do everything.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Registry results besides those of types.h.
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
// The handle's key was deleted after it was opened.
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// A key name component holds at most this many characters.
inline constexpr std::size_t kMaxKeyNameLength = 255;

// On the booted phone's registry. Options, reserved words, classes, security and access
// rights are accepted and ignored.
LONG RegOpenKeyEx(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, PHKEY result);
// Creates every missing level. disposition (may be null) receives REG_CREATED_NEW_KEY when the
// last level was made now, else REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyEx(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options, REGSAM access,
                    void* security, PHKEY result, DWORD* disposition);
// A missing value gives ERROR_FILE_NOT_FOUND. With a null data buffer the size (and type) are
// reported; with a buffer smaller than the value ERROR_MORE_DATA, the size needed and the
// type, and the buffer is left as it was.
LONG RegQueryValueEx(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// RegOpenKeyEx, RegQueryValueEx and RegCloseKey in one call, with the results of the first
// that fails: a read by path takes the registry's lock once and leaves no key handle behind.
// The sub-key is a view, so a caller reads by a part of a longer text without copying it.
LONG RegQueryValueAt(HKEY key, std::u16string_view subKey, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, const WCHAR* name);
// Deletes the key with all its sub-keys.
LONG RegDeleteKey(HKEY key, const WCHAR* subKey);
// nameSize: in, the buffer's characters; out, the name's characters without the terminator.
// A short buffer gives ERROR_MORE_DATA and the characters needed with the terminator. The
// class, when asked for, is empty; lastWriteTime (a FILETIME*) is left untouched.
// ERROR_NO_MORE_ITEMS past the last sub-key.
LONG RegEnumKeyEx(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* reserved, WCHAR* keyClass,
                  DWORD* classSize, void* lastWriteTime);
// The name as in RegEnumKeyEx, the data as in RegQueryValueEx.
LONG RegEnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* size);
LONG RegCloseKey(HKEY key);
// Writes the whole registry to its file.
LONG RegFlushKey(HKEY key);

}  // namespace ce
