#include "device/resource_libraries.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/modules/modules_service.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace phone {

namespace {

constexpr ce::DWORD kNameLimit = 260;

struct Library {
    const ce::WCHAR* name;
    const char* pack;
};

const Library kLibraries[] = {
    {kMainResourceLibrary, CAM_PACK_MAIN},
    {kLaunchResourceLibrary, CAM_PACK_LAUNCH},
    {kStartupResourceLibrary, CAM_PACK_STARTUP},
};

const Library& LibraryOf(const ce::WCHAR* name) {
    for (const Library& library : kLibraries) {
        if (std::u16string_view(library.name) == name) return library;
    }
    throw std::runtime_error("no resource library is built as " + ce::WideToUtf8(name));
}

// Folds the type as the module table does, so that a removal matches however it is spelt.
std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& ch : out)
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    return out;
}

}  // namespace

std::u16string MainResourceLibraryName() {
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kResourceLibraryKey, 0, 0, &key) != ce::ERROR_SUCCESS) {
        return kMainResourceLibrary;
    }
    ce::WCHAR name[kNameLimit] = {};
    ce::DWORD type = 0;
    ce::DWORD size = sizeof name;
    const ce::LONG result =
        ce::RegQueryValueEx(key, kResourceLibraryValue, nullptr, &type, reinterpret_cast<ce::BYTE*>(name), &size);
    ce::RegCloseKey(key);
    if (result != ce::ERROR_SUCCESS || type != ce::REG_SZ) return kMainResourceLibrary;
    // The value need not end in a terminator; one that fills the buffer is too long.
    const std::u16string_view text(name, std::min<std::size_t>(size / sizeof(ce::WCHAR), kNameLimit));
    const std::u16string_view value = text.substr(0, text.find(u'\0'));
    if (value.empty() || value.size() >= kNameLimit) return kMainResourceLibrary;
    return std::u16string(value);
}

std::filesystem::path ResourceLibraryPack(const ce::WCHAR* name) { return LibraryOf(name).pack; }

void BootResourceLibrary(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = std::u16string_view(name) == kMainResourceLibrary ? MainResourceLibraryName() : std::u16string(name);
    image.packs.push_back(ce::ResourcePack::FromFile(ResourceLibraryPack(name)));
    device.modules().Register(std::move(image));
}

ce::HMODULE RegisterResourceLibraryWithout(ce::Device& device, const ce::WCHAR* name,
                                           std::span<const ResourceId> removed) {
    std::optional<ce::ModuleImage> image = device.modules().Image(name);
    if (!image) throw std::runtime_error("no library " + ce::WideToUtf8(name) + " is registered");
    const auto isRemoved = [&](const std::u16string& type, ce::UINT id) {
        return std::any_of(removed.begin(), removed.end(),
                           [&](const ResourceId& r) { return r.id == id && Upper(r.type) == Upper(type); });
    };
    std::vector<ce::ResourcePack::Entry> kept;
    for (const auto& pack : image->packs) {
        for (ce::ResourcePack::Entry& entry : pack->Entries()) {
            if (!isRemoved(entry.type, entry.id)) kept.push_back(std::move(entry));
        }
    }
    for (auto it = image->resources.begin(); it != image->resources.end();) {
        it = isRemoved(it->first.first, it->first.second) ? image->resources.erase(it) : std::next(it);
    }
    image->packs = {std::make_shared<const ce::ResourcePack>(ce::ResourcePack::Build(kept), std::span<const ce::BYTE>{})};
    return device.modules().Register(std::move(*image));
}

}  // namespace phone
