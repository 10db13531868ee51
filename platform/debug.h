// The device's debug output: one ordered, thread-safe sink that tests read and the host echoes.
#pragma once

#include "platform/types.h"

namespace ce {

// Without a booted phone the text goes to stderr.
void OutputDebugString(const WCHAR* text);

}  // namespace ce
