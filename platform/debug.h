// The device's debug output: one ordered, thread-safe sink that tests read and the host echoes.
#pragma once

#include <string>

#include "platform/format.h"
#include "platform/types.h"

namespace ce {

// Without a booted phone the text goes to stderr.
void OutputDebugString(const WCHAR* text);

// One debug line, formatted by the platform's printf rules and written in one piece. A line
// that ends its own line ("...\n") is written as it is; any other gets "\r\n".
template <class... Args>
void Log(const WCHAR* format, const Args&... args) {
    std::u16string line = Format(format, args...);
    if (line.empty() || line.back() != u'\n') line += u"\r\n";
    OutputDebugString(line.c_str());
}

}  // namespace ce
