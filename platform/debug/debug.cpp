#include "platform/debug.h"

#include <cstdio>

#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/text.h"

namespace ce {

void DebugSink::Write(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(text);
    if (echo_) echo_(text);
}

std::vector<std::u16string> DebugSink::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::u16string DebugSink::Text() const {
    std::lock_guard lock(mutex_);
    std::u16string all;
    for (const auto& entry : entries_) all += entry;
    return all;
}

void DebugSink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void DebugSink::SetEcho(Echo echo) {
    std::lock_guard lock(mutex_);
    echo_ = std::move(echo);
}

void OutputDebugString(const WCHAR* text) {
    std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
    if (Device* device = Device::CurrentOrNull()) {
        device->debug().Write(view);
        return;
    }
    std::fputs(WideToUtf8(view).c_str(), stderr);
}

}  // namespace ce
