/*
 * Holds the call log and the table of prepared answers behind one mutex, so exports on several
 * threads can use both. A module asks TakeOverride for a prepared answer and hands the finished
 * ModuleCall to Record. Clear empties only the log and ClearOverrides only the table.
 */
#include "device/call_recorder.h"

#include "platform/text.h"

namespace phone {

std::string ModuleCall::Text() const {
    std::string line = exportName + "(";
    bool first = true;
    const auto append = [&line, &first](const std::string& argument) {
        if (!first) line += ", ";
        line += argument;
        first = false;
    };
    for (const ce::DWORD arg : args) append(std::to_string(arg));
    if (text) append("\"" + ce::WideToUtf8(*text) + "\"");
    if (nullArgument) append("null");
    line += ") = " + std::to_string(result);
    if (out) line += " -> " + std::to_string(*out);
    return line;
}

void CallRecorder::SetOverride(std::string exportName, Override override) {
    std::lock_guard lock(mutex_);
    overrides_[std::move(exportName)] = override;
}

void CallRecorder::ClearOverrides() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

std::optional<CallRecorder::Override> CallRecorder::TakeOverride(std::string_view exportName) {
    std::lock_guard lock(mutex_);
    const auto found = overrides_.find(exportName);
    if (found == overrides_.end()) return std::nullopt;
    const Override override = found->second;
    // An override set for 2 calls counts 2, 1, 0 and is erased at 0, so the third call finds none.
    // The copy above is needed because the erase destroys the stored one.
    if (override.times != kEveryCall && --found->second.times == 0) overrides_.erase(found);
    return override;
}

void CallRecorder::Record(ModuleCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<ModuleCall> CallRecorder::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> CallRecorder::Texts() const {
    std::vector<std::string> texts;
    // Calls() returns a copy, so the texts are built without holding the mutex.
    for (const ModuleCall& call : Calls()) texts.push_back(call.Text());
    return texts;
}

void CallRecorder::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace phone
