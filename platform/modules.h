// Modules of the device: the program's own module with its string table, found by name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"

namespace ce {

using StringTable = std::map<UINT, std::u16string>;

struct Module {
    std::u16string name;
    StringTable strings;
};

class Modules {
public:
    // Registers a module under its name; a later module of the same name replaces the earlier
    // for lookups by name (a test's variant), while handles already given out stay valid.
    HMODULE Add(std::u16string name, StringTable strings);
    HMODULE Find(const WCHAR* name) const;
    // The module that GetModuleHandle(nullptr) answers.
    void SetProgramModule(HMODULE module);
    HMODULE ProgramModule() const;
    const Module* Get(HMODULE module) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Module>> modules_;
    HMODULE program_ = nullptr;
};

// Null names the program's own module; names compare without case.
HMODULE GetModuleHandle(const WCHAR* name);

// Copies at most size - 1 characters of string id, terminates, and returns the count copied;
// 0 (and an empty buffer when size > 0) when the module or the string is missing.
int LoadString(HINSTANCE instance, UINT id, WCHAR* buffer, int size);

}  // namespace ce
