// UTF-16 text helpers of the device, with its one case table and its system code page.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace ce {

std::size_t wcslen(const WCHAR* text);
// Copies up to and including the terminator; returns dest.
WCHAR* wcscpy(WCHAR* dest, const WCHAR* source);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t count);
// Compares after lower-casing both sides with the case table.
int wcsicmp(const WCHAR* a, const WCHAR* b);
int wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count);

// The device's one case table (ASCII, Latin-1 and the Latin Extended-A pairs); the registry
// and file names compare through it too.
WCHAR towlower(WCHAR ch);
WCHAR towupper(WCHAR ch);
WCHAR* wcslwr(WCHAR* text);
WCHAR* wcsupr(WCHAR* text);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// Space, tab, carriage return, line feed, vertical tab, form feed.
bool iswspace(WCHAR ch);

// The system code page (Windows-1252).
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_1252 = 1252;
inline constexpr UINT CP_UTF8 = 65001;

// The platform's conversions. A source length of -1 converts through the terminator, which is
// then counted. With a size of 0 the count needed is returned and nothing is written; otherwise
// the count written, or 0 (ERROR_INSUFFICIENT_BUFFER) when the buffer is short.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, WCHAR* dest,
                        int destSize);
// Characters the code page lacks become defaultChar ('?' when null), and *usedDefault is set.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength, char* dest,
                        int destSize, const char* defaultChar, BOOL* usedDefault);

// Convenience forms for host and test code.
std::u16string ToWide(std::string_view ansi);
std::string ToAnsi(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

}  // namespace ce
