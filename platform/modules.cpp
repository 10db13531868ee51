/*
 * Keeps modules in registration order and uses the address of each Module object as its HMODULE.
 * Registration and both kinds of lookup take mutex_, and the free calls reach the table through
 * the current Device. LoadString resolves the handle first, then looks the id up in that module's
 * string table, setting a different last error for each miss.
 */
#include "platform/modules.h"

#include <algorithm>

#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace ce {

HMODULE Modules::Add(std::u16string name, StringTable strings) {
    std::lock_guard lock(mutex_);
    modules_.push_back(std::make_unique<Module>(Module{std::move(name), std::move(strings)}));
    return reinterpret_cast<HMODULE>(modules_.back().get());
}

HMODULE Modules::Find(const WCHAR* name) const {
    std::lock_guard lock(mutex_);
    if (!name) return program_;
    // Searching from the back lets the newest registration of a name win.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        if (EqualNoCase((*it)->name, name)) return reinterpret_cast<HMODULE>(it->get());
    }
    return nullptr;
}

void Modules::SetProgramModule(HMODULE module) {
    std::lock_guard lock(mutex_);
    program_ = module;
}

HMODULE Modules::ProgramModule() const {
    std::lock_guard lock(mutex_);
    return program_;
}

// Compares addresses without dereferencing the handle, so an unknown value just gives null.
const Module* Modules::Get(HMODULE module) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : modules_) {
        if (reinterpret_cast<HMODULE>(entry.get()) == module) return entry.get();
    }
    return nullptr;
}

HMODULE GetModuleHandle(const WCHAR* name) {
    HMODULE module = Device::Current().modules().Find(name);
    if (!module) SetLastError(ERROR_FILE_NOT_FOUND);
    return module;
}

int LoadString(HINSTANCE instance, UINT id, WCHAR* buffer, int size) {
    if (buffer && size > 0) buffer[0] = 0;
    const Module* module = Device::Current().modules().Get(instance);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto it = module->strings.find(id);
    if (it == module->strings.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Must precede the size - 1 cast: a size of 0 would turn into a huge limit.
    if (!buffer || size <= 0) return 0;
    const int count = static_cast<int>(std::min<std::size_t>(it->second.size(), static_cast<std::size_t>(size - 1)));
    std::copy_n(it->second.data(), count, buffer);
    buffer[count] = 0;
    return count;
}

}  // namespace ce
