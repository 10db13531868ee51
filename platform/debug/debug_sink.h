// The phone's debug output (Device::debug()): one ordered, thread-safe sink that tests read
// and the host echoes.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug.h"

namespace ce {

class DebugSink {
public:
    using Echo = std::function<void(std::u16string_view)>;

    // Stores the text exactly as given; one entry a call.
    void Write(std::u16string_view text);
    std::vector<std::u16string> Entries() const;
    // Every entry, concatenated in order.
    std::u16string Text() const;
    void Clear();
    // Called (under the sink's lock, so in order) for each entry as it arrives.
    void SetEcho(Echo echo);

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> entries_;
    Echo echo_;
};

}  // namespace ce
