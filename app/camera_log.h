// The camera program's debug log: one line a call, formatted by the platform's printf rules.
#pragma once

#include <string>

#include "platform/debug.h"
#include "platform/format.h"

namespace camera {

// A line whose format ends its own line ("...\n") is written as it is; others get "\r\n".
template <class... Args>
void Log(const ce::WCHAR* format, const Args&... args) {
    std::u16string line = ce::Format(format, args...);
    if (line.empty() || line.back() != u'\n') line += u"\r\n";
    ce::OutputDebugString(line.c_str());
}

}  // namespace camera
