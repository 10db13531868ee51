// Reading and writing configuration in the registry.
//
// A registry path joins a key path and a value name in one text (for example
// "SOFTWARE\Orlix\Camera\Image\StampFormat"): the value name is what follows the last
// separator (backslash, slash or colon, as for file names) and the key path what precedes it;
// a path without a separator names a key and a value of the same text. Keys are opened or
// created with all access and closed before each function returns.
//
// Every function reports failure only through its result: a read that fails leaves the
// caller's variable, buffer or default as it was, and nothing raises.
#pragma once

#include "foundation/cam_string.h"
#include "platform/registry.h"
#include "platform/types.h"

// On a root key (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER): the open key, or null.
ce::HKEY CamRegOpenKey(ce::HKEY root, const ce::WCHAR* keyPath);
ce::HKEY CamRegCreateKey(ce::HKEY root, const ce::WCHAR* keyPath);

// On an open key. Reads are true only for a value of the expected type and size.
bool CamRegQueryDword(ce::HKEY key, const ce::WCHAR* name, ce::DWORD& value);
bool CamRegSetDword(ce::HKEY key, const ce::WCHAR* name, ce::DWORD value);
// The value must be REG_BINARY of exactly size bytes.
bool CamRegQueryBinary(ce::HKEY key, const ce::WCHAR* name, void* buffer, ce::DWORD size);
bool CamRegSetBinary(ce::HKEY key, const ce::WCHAR* name, const void* data, ce::DWORD size);
// A REG_SZ of at most maxChars characters (0: of any length); otherwise result receives
// defaultText (null: empty) and the result is false.
bool CamRegQueryString(ce::HKEY key, const ce::WCHAR* name, CamString& result, int maxChars,
                       const ce::WCHAR* defaultText);
// REG_SZ with its terminator; null text is the empty one.
bool CamRegSetString(ce::HKEY key, const ce::WCHAR* name, const ce::WCHAR* text);

// On a registry path. Reads open the key, writes create every missing level of it.
bool CamRegReadDword(const CamString& path, ce::DWORD* value, ce::HKEY root);
bool CamRegWriteDword(const CamString& path, ce::DWORD value, ce::HKEY root);
bool CamRegReadBinary(const CamString& path, void* buffer, ce::DWORD size, ce::HKEY root);
bool CamRegWriteBinary(const CamString& path, const void* data, ce::DWORD size, ce::HKEY root);
bool CamRegReadString(const CamString& path, CamString& result, int maxChars, const ce::WCHAR* defaultText,
                      ce::HKEY root);
bool CamRegWriteString(const CamString& path, const ce::WCHAR* text, ce::HKEY root);
