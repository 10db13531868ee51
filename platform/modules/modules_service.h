// The module table of one phone (Device::modules()): resource packs, module images as
// registrations give them, the faults tests inject and the calls behind LoadLibrary and
// FindResource.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/modules.h"

namespace ce {

// A read-only set of resources in the pack format, all numbers little-endian:
//   "CERP", u32 version (1), u32 count,
//   count entries of { u32 typeOffset, u32 id, u32 dataOffset, u32 size },
//   then the type names (UTF-16LE, each terminated) and the data; offsets count from the start.
// Integer types are written "#<decimal>" ("#6"). Entries of type "#6" are strings (UTF-16LE,
// no terminator) that LoadString finds when the module's own table lacks the id.
class ResourcePack {
public:
    struct Entry {
        std::u16string type;
        UINT id;
        std::vector<BYTE> data;
    };

    // The bytes must outlive the pack (bytes compiled into the program); they are not copied.
    // A malformed pack throws std::runtime_error saying what is wrong.
    static std::shared_ptr<const ResourcePack> FromBytes(std::span<const BYTE> bytes);
    // Reads the whole file; an unreadable or malformed file throws std::runtime_error.
    static std::shared_ptr<const ResourcePack> FromFile(const std::filesystem::path& file);
    static std::vector<BYTE> Build(const std::vector<Entry>& entries);

    // Type as given to FindResource (a name or MAKEINTRESOURCE).
    std::optional<std::span<const BYTE>> Find(const WCHAR* type, UINT id) const;
    bool HasType(const WCHAR* type) const;
    std::size_t count() const { return entries_.size(); }
    // Every resource, by type (as FindResource compares it) and id, to build a variant from.
    std::vector<Entry> Entries() const;

    // --- internal ---
    ResourcePack(std::vector<BYTE> owned, std::span<const BYTE> bytes);
    std::optional<std::span<const BYTE>> FindKey(const std::u16string& typeKey, UINT id) const;
    bool HasTypeKey(const std::u16string& typeKey) const;

private:
    std::vector<BYTE> owned_;
    std::span<const BYTE> bytes_;
    std::map<std::pair<std::u16string, UINT>, std::span<const BYTE>> entries_;
};

// What a registration gives: everything a module of the phone is.
struct ModuleImage {
    std::u16string name;  // the file name, "Vaskelo.dll"
    std::u16string path;  // where it lives; empty for "\Windows\" + name
    StringTable strings;
    std::map<std::string, FARPROC> exports;  // by name, compared with case
    std::map<WORD, FARPROC> ordinals;
    // Resources by (type, id); types compare without case, integer types as "#<decimal>".
    std::map<std::pair<std::u16string, UINT>, std::vector<BYTE>> resources;
    std::vector<std::shared_ptr<const ResourcePack>> packs;
    // Runs with DLL_PROCESS_ATTACH at the first load (FALSE refuses the load) and with
    // DLL_PROCESS_DETACH at the last free, on the loading thread.
    std::function<BOOL(HMODULE, DWORD reason)> entry;

    template <class F>
    ModuleImage& Export(std::string exportName, F* function) {
        exports[std::move(exportName)] = ToFarProc(function);
        return *this;
    }
    ModuleImage& Resource(const WCHAR* type, UINT id, std::vector<BYTE> bytes);
};

// Faults for tests: the next steps of reading a resource of the module fail.
struct ResourceFaults {
    bool failLoad = false;  // LoadResource returns null (ERROR_RESOURCE_DATA_NOT_FOUND)
    bool failLock = false;  // LockResource returns null
};

struct Module {
    ModuleImage image;
    // Below, guarded by the Modules lock.
    DWORD loadCount = 0;
    ResourceFaults faults;
    // Records handed out as HRSRC, kept so that they stay valid.
    struct Found {
        const Module* module;
        std::span<const BYTE> data;
    };
    std::map<std::pair<std::u16string, UINT>, std::unique_ptr<Found>> found;

    const std::u16string& name() const { return image.name; }
    const StringTable& strings() const { return image.strings; }
};

class Modules {
public:
    // A module with a string table only; its path is "\Windows\" + name.
    HMODULE Add(std::u16string name, StringTable strings);
    // Resource types are made canonical here. A registration without a name throws
    // std::invalid_argument.
    HMODULE Register(ModuleImage image);
    // A copy of what the module now registered under the name holds, to build a variant from.
    std::optional<ModuleImage> Image(const WCHAR* name) const;
    // The newest module of that file name (a path's folders are ignored; ".dll" is added to a
    // name without an extension); null for none.
    HMODULE Find(const WCHAR* name) const;
    // The module that GetModuleHandle(nullptr) answers on a thread outside every program.
    void SetProgramModule(HMODULE module);
    HMODULE ProgramModule() const;
    const Module* Get(HMODULE module) const;
    DWORD LoadCount(HMODULE module) const;
    bool SetResourceFaults(HMODULE module, ResourceFaults faults);

    // --- the calls below, with their results ---
    HMODULE Load(const WCHAR* name);
    BOOL Free(HMODULE module);
    FARPROC ProcAddress(HMODULE module, const WCHAR* name);
    HRSRC FindResource(HMODULE module, const WCHAR* name, const WCHAR* type);
    DWORD SizeofResource(HMODULE module, HRSRC resource);
    HGLOBAL LoadResource(HMODULE module, HRSRC resource);
    void* LockResource(HGLOBAL data);
    // The string's text, or nullopt when the module or string is missing (last error set).
    std::optional<std::u16string> String(HINSTANCE module, UINT id) const;

private:
    Module* GetLocked(HMODULE module) const;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Module>> modules_;
    HMODULE program_ = nullptr;
};

}  // namespace ce
