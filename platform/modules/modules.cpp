/*
 * Reads and builds resource packs, keeps the device's table of modules, and answers the module,
 * resource and string calls from it. Registration and pack parsing reduce resource types to one
 * spelling, which later lookups compare directly. A resource goes from FindResource, which creates
 * a record in the module, to SizeofResource and LoadResource, which accept only such a record as
 * HRSRC. The public methods of Modules work under its non-recursive mutex_, while module entries
 * are called with it released. The free functions at the end fetch the current Device's table and,
 * for resources, put the calling process's module in place of a null one.
 */
#include "platform/modules.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/text.h"

namespace ce {

namespace {

constexpr BYTE kPackMagic[4] = {'C', 'E', 'R', 'P'};
constexpr DWORD kPackVersion = 1;
// Magic, version and entry count, four bytes each.
constexpr std::size_t kPackHeader = 12;
// Four u32 fields: type offset, id, data offset and size.
constexpr std::size_t kPackEntry = 16;

// A zero-length resource still loads to a non-null pointer, so that its load is not a failure.
constexpr BYTE kEmptyResource[1] = {0};

// Digits come out lowest first, so each is put at the front. The do-while makes 0 give "0" rather
// than an empty string.
std::u16string Decimal(UINT value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// "#<digits>" as a number; nullopt for anything else.
std::optional<UINT> HashNumber(std::u16string_view text) {
    // Six characters are enough for "#65535", and the cap also keeps the sum below from
    // overflowing.
    if (text.size() < 2 || text.size() > 6 || text[0] != u'#') return std::nullopt;
    UINT value = 0;
    for (char16_t ch : text.substr(1)) {
        if (ch < u'0' || ch > u'9') return std::nullopt;
        value = value * 10 + static_cast<UINT>(ch - u'0');
    }
    // Five digits can still exceed 16 bits: "#65535" is a number, "#65536" is not.
    return value <= 0xFFFF ? std::optional<UINT>(value) : std::nullopt;
}

// The one spelling of a resource type that lookups compare.
std::u16string TypeKey(std::u16string_view type) {
    // Going through the number drops leading zeros, so "#006" and "#6" both become "#6", the same
    // key MAKEINTRESOURCE(6) gets. Anything else is a name and is folded to upper case, "Wave" to
    // "WAVE".
    if (auto number = HashNumber(type)) return u"#" + Decimal(*number);
    std::u16string key(type);
    for (char16_t& ch : key) ch = towupper(ch);
    return key;
}

std::optional<std::u16string> TypeKeyOf(const WCHAR* type) {
    // Null has to be caught before IS_INTRESOURCE, which would accept it as the integer 0 and
    // yield the key "#0".
    if (!type) return std::nullopt;
    if (IS_INTRESOURCE(type)) return u"#" + Decimal(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(type)));
    return TypeKey(type);
}

// Resource ids are numbers only: an integer in the pointer or text such as "#12". A plain name
// gives nullopt, which FindResource reports as a missing name once the type is known to exist.
std::optional<UINT> IdOf(const WCHAR* name) {
    if (!name) return std::nullopt;
    if (IS_INTRESOURCE(name)) return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    return HashNumber(name);
}

// Needs four readable bytes at the offset; the caller checks that. Each byte is widened to DWORD
// before its shift, as a plain BYTE would be promoted to signed int and the shift by 24 could
// reach the sign bit. Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
DWORD ReadU32(std::span<const BYTE> bytes, std::size_t at) {
    return static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
           static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

// The inverse of ReadU32. It overwrites four bytes that must already exist in the vector and does
// not grow it.
void WriteU32(std::vector<BYTE>& out, std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(value >> (8 * i));
}

[[noreturn]] void Malformed(const std::string& what) { throw std::runtime_error("resource pack: " + what); }

// The file-name part of a module name or path.
std::u16string_view FileNameOf(std::u16string_view name) {
    // Either slash counts as a separator, and a name with neither is returned whole. The result is
    // a view into the argument's text, so it must not outlive that text.
    const std::size_t slash = name.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

std::u16string PathOf(const ModuleImage& image) {
    return image.path.empty() ? u"\\Windows\\" + image.name : image.path;
}

// Expects a key already made by TypeKey or TypeKeyOf. The returned span points into the image or
// one of its packs, so it holds only while those bytes stay in place.
std::optional<std::span<const BYTE>> FindIn(const ModuleImage& image, const std::u16string& typeKey, UINT id) {
    auto own = image.resources.find({typeKey, id});
    if (own != image.resources.end()) return std::span<const BYTE>(own->second);
    for (const auto& pack : image.packs) {
        if (auto found = pack->FindKey(typeKey, id)) return found;
    }
    return std::nullopt;
}

bool HasType(const ModuleImage& image, const std::u16string& typeKey) {
    // Keys sort by type and then id, so the first key not below (type, 0) belongs to this type if
    // the image has one of that type at all.
    auto it = image.resources.lower_bound({typeKey, 0});
    if (it != image.resources.end() && it->first.first == typeKey) return true;
    return std::any_of(image.packs.begin(), image.packs.end(),
                       [&](const auto& pack) { return pack->HasTypeKey(typeKey); });
}

}  // namespace

// --- resource packs ---

ResourcePack::ResourcePack(std::vector<BYTE> owned, std::span<const BYTE> bytes)
    : owned_(std::move(owned)), bytes_(owned_.empty() ? bytes : std::span<const BYTE>(owned_)) {
    // owned_ is declared before bytes_ and is therefore filled first, which lets bytes_ view it.
    // With an empty owned_ the pack views the caller's bytes instead. The size test comes first
    // because the comparison and the header reads below need those 12 bytes.
    if (bytes_.size() < kPackHeader || !std::equal(std::begin(kPackMagic), std::end(kPackMagic), bytes_.begin())) {
        Malformed("not a pack");
    }
    if (ReadU32(bytes_, 4) != kPackVersion) Malformed("unknown version " + std::to_string(ReadU32(bytes_, 4)));
    const std::size_t count = ReadU32(bytes_, 8);
    // Dividing the remaining space avoids a product that might overflow. A pack of 44 bytes has
    // (44 - 12) / 16 = 2 places, so a count of 3 is refused before any entry is read.
    if (count > (bytes_.size() - kPackHeader) / kPackEntry) Malformed("entry table past the end");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kPackHeader + i * kPackEntry;
        const std::size_t typeOffset = ReadU32(bytes_, at);
        const UINT id = ReadU32(bytes_, at + 4);
        const std::size_t dataOffset = ReadU32(bytes_, at + 8);
        const std::size_t size = ReadU32(bytes_, at + 12);
        const std::string where = "entry " + std::to_string(i);
        // Type names are made of two-byte units and must begin at an even offset.
        if (typeOffset % 2 != 0 || typeOffset >= bytes_.size()) Malformed(where + ": bad type offset");
        std::u16string type;
        std::size_t p = typeOffset;
        for (;; p += 2) {
            // Checked before each unit is read, so a name lacking its terminator ends in an
            // exception rather than a read past the pack.
            if (p + 2 > bytes_.size()) Malformed(where + ": unterminated type");
            const char16_t ch = static_cast<char16_t>(bytes_[p] | bytes_[p + 1] << 8);
            if (ch == 0) break;
            type.push_back(ch);
        }
        if (type.empty()) Malformed(where + ": empty type");
        if (id > 0xFFFF) Malformed(where + ": id above 0xFFFF");
        // Comparing size with what is left after dataOffset avoids adding two values from the
        // pack. An empty resource may start exactly at the end.
        if (dataOffset > bytes_.size() || size > bytes_.size() - dataOffset) Malformed(where + ": data past the end");
        // The key is the canonical type, so "wave" and "WAVE" with the same id collide here, as do
        // "#06" and "#6". The map stores views into bytes_, not copies.
        if (!entries_.emplace(std::pair(TypeKey(type), id), bytes_.subspan(dataOffset, size)).second) {
            Malformed(where + ": a second resource of the same type and id");
        }
    }
}

// The empty vector tells the constructor to view the given bytes.
std::shared_ptr<const ResourcePack> ResourcePack::FromBytes(std::span<const BYTE> bytes) {
    return std::make_shared<const ResourcePack>(std::vector<BYTE>{}, bytes);
}

std::shared_ptr<const ResourcePack> ResourcePack::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("resource pack: cannot open " + file.string());
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("resource pack: cannot read " + file.string());
    // An empty vector would make the constructor look at the span instead, so an empty file is
    // turned away here, with its name in the message.
    if (bytes.empty()) Malformed(file.string() + " is empty");
    return std::make_shared<const ResourcePack>(std::move(bytes), std::span<const BYTE>{});
}

// Works in two passes: the first fixes every offset, the second fills a zeroed buffer of the final
// size. One entry of type "WAVE" with 5 data bytes puts the name at 12 + 16 = 28; its 5 units with
// the terminator end at 38, the data start at 40 and the pack is 45 bytes long.
std::vector<BYTE> ResourcePack::Build(const std::vector<Entry>& entries) {
    std::map<std::u16string, std::size_t> typeOffsets;
    std::size_t at = kPackHeader + entries.size() * kPackEntry;
    for (const Entry& entry : entries) {
        // The offset advances only when the type is new, so entries with the same spelling share
        // one stored name. Each name takes an even number of bytes, which keeps the following
        // names at the even offsets the constructor demands.
        if (typeOffsets.emplace(entry.type, at).second) at += (entry.type.size() + 1) * 2;
    }
    std::vector<std::size_t> dataOffsets;
    for (const Entry& entry : entries) {
        // Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
        at = (at + 3) & ~std::size_t{3};
        dataOffsets.push_back(at);
        at += entry.data.size();
    }
    // The zero fill supplies the name terminators and the padding between data blocks, which
    // nothing below writes.
    std::vector<BYTE> out(at, 0);
    std::copy(std::begin(kPackMagic), std::end(kPackMagic), out.begin());
    WriteU32(out, 4, kPackVersion);
    WriteU32(out, 8, static_cast<DWORD>(entries.size()));
    for (const auto& [type, offset] : typeOffsets) {
        for (std::size_t i = 0; i < type.size(); ++i) {
            out[offset + 2 * i] = static_cast<BYTE>(type[i]);
            out[offset + 2 * i + 1] = static_cast<BYTE>(type[i] >> 8);
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t entry = kPackHeader + i * kPackEntry;
        WriteU32(out, entry, static_cast<DWORD>(typeOffsets.at(entries[i].type)));
        WriteU32(out, entry + 4, entries[i].id);
        WriteU32(out, entry + 8, static_cast<DWORD>(dataOffsets[i]));
        WriteU32(out, entry + 12, static_cast<DWORD>(entries[i].data.size()));
        std::copy(entries[i].data.begin(), entries[i].data.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(dataOffsets[i]));
    }
    return out;
}

// Copies the bytes, so the entries can outlive the pack. Types come back in canonical spelling,
// "WAVE" even if the pack says "wave".
std::vector<ResourcePack::Entry> ResourcePack::Entries() const {
    std::vector<Entry> entries;
    for (const auto& [key, data] : entries_) entries.push_back({key.first, key.second, {data.begin(), data.end()}});
    return entries;
}

std::optional<std::span<const BYTE>> ResourcePack::FindKey(const std::u16string& typeKey, UINT id) const {
    auto it = entries_.find({typeKey, id});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

bool ResourcePack::HasTypeKey(const std::u16string& typeKey) const {
    // Relies on the same ordering by type and then id as HasType for an image.
    auto it = entries_.lower_bound({typeKey, 0});
    return it != entries_.end() && it->first.first == typeKey;
}

std::optional<std::span<const BYTE>> ResourcePack::Find(const WCHAR* type, UINT id) const {
    auto key = TypeKeyOf(type);
    return key ? FindKey(*key, id) : std::nullopt;
}

bool ResourcePack::HasType(const WCHAR* type) const {
    auto key = TypeKeyOf(type);
    return key && HasTypeKey(*key);
}

ModuleImage& ModuleImage::Resource(const WCHAR* type, UINT id, std::vector<BYTE> bytes) {
    // A null type has no key, and the call then leaves the image unchanged. Otherwise an earlier
    // resource with the same type and id is replaced.
    if (auto key = TypeKeyOf(type)) resources[{*key, id}] = std::move(bytes);
    return *this;
}

// --- the registry of modules ---

HMODULE Modules::Add(std::u16string name, StringTable strings) {
    ModuleImage image;
    image.name = std::move(name);
    image.strings = std::move(strings);
    return Register(std::move(image));
}

HMODULE Modules::Register(ModuleImage image) {
    if (image.name.empty()) throw std::invalid_argument("Modules::Register: a module needs a file name");
    std::map<std::pair<std::u16string, UINT>, std::vector<BYTE>> canonical;
    // Callers can fill the resources map directly with any spelling, while FindIn compares exact
    // keys. When two spellings fold into one key, the later in map order wins: "WAVE" sorts before
    // "wave", so the bytes of "wave" remain.
    for (auto& [key, bytes] : image.resources) canonical[{TypeKey(key.first), key.second}] = std::move(bytes);
    image.resources = std::move(canonical);
    auto module = std::make_unique<Module>();
    module->image = std::move(image);
    std::lock_guard lock(mutex_);
    // The table owns modules through pointers, so growth of the vector does not move a Module and
    // the handles already given out keep their address.
    modules_.push_back(std::move(module));
    return reinterpret_cast<HMODULE>(modules_.back().get());
}

std::optional<ModuleImage> Modules::Image(const WCHAR* name) const {
    // Find takes the lock itself, so it has to finish before this method locks; the mutex cannot
    // be taken twice by one thread.
    HMODULE module = Find(name);
    if (!module) return std::nullopt;
    std::lock_guard lock(mutex_);
    return GetLocked(module)->image;
}

HMODULE Modules::Find(const WCHAR* name) const {
    std::lock_guard lock(mutex_);
    if (!name) return program_;
    const std::u16string_view file = FileNameOf(name);
    // Walks from the latest registration back, so a newer module hides an older one of the same
    // name.
    auto newest = [&](std::u16string_view wanted) -> HMODULE {
        for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
            if (EqualNoCase((*it)->image.name, wanted)) return reinterpret_cast<HMODULE>(it->get());
        }
        return nullptr;
    };
    // The name as given is tried first. Only a name without a dot gets a second try: "vaskelo" can
    // match "Vaskelo.dll", but "vaskelo.exe" cannot.
    if (HMODULE module = newest(file)) return module;
    if (file.find(u'.') == std::u16string_view::npos) return newest(std::u16string(file) + u".dll");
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

// The caller must hold mutex_. The handle is only compared with the addresses in the table and
// never dereferenced, so a stray value gives null.
Module* Modules::GetLocked(HMODULE module) const {
    if (!module) return nullptr;
    for (const auto& entry : modules_) {
        if (reinterpret_cast<HMODULE>(entry.get()) == module) return entry.get();
    }
    return nullptr;
}

// The lock is released on return. The pointer remains usable because modules are not removed from
// the table, but loadCount, faults and found must not be read through it without the lock.
const Module* Modules::Get(HMODULE module) const {
    std::lock_guard lock(mutex_);
    return GetLocked(module);
}

DWORD Modules::LoadCount(HMODULE module) const {
    std::lock_guard lock(mutex_);
    const Module* found = GetLocked(module);
    return found ? found->loadCount : 0;
}

bool Modules::SetResourceFaults(HMODULE module, ResourceFaults faults) {
    std::lock_guard lock(mutex_);
    Module* found = GetLocked(module);
    if (!found) return false;
    found->faults = faults;
    return true;
}

HMODULE Modules::Load(const WCHAR* name) {
    if (!name || !name[0]) return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    // A name that is not found gives a null handle, which GetLocked turns into null below, so both
    // cases end in ERROR_MOD_NOT_FOUND.
    HMODULE handle = Find(name);
    std::function<BOOL(HMODULE, DWORD)> entry;
    {
        std::lock_guard lock(mutex_);
        Module* module = GetLocked(handle);
        if (!module) return detail::Fail(ERROR_MOD_NOT_FOUND, nullptr);
        // The count rises before the entry runs, so if the entry loads its own module again, that
        // nested call sees 1 and does not run the entry a second time. Later loads leave the local
        // entry empty and only count.
        if (module->loadCount++ == 0) entry = module->image.entry;
    }
    // The entry may load other modules itself, so it runs without the lock.
    if (entry && !entry(handle, DLL_PROCESS_ATTACH)) {
        std::lock_guard lock(mutex_);
        // A refused load takes back its own reference. The lookup is repeated under the new lock
        // and still succeeds, since the module stays registered.
        --GetLocked(handle)->loadCount;
        return detail::Fail(ERROR_DLL_INIT_FAILED, nullptr);
    }
    return handle;
}

BOOL Modules::Free(HMODULE handle) {
    std::function<BOOL(HMODULE, DWORD)> entry;
    {
        std::lock_guard lock(mutex_);
        Module* module = GetLocked(handle);
        // A module that is registered but has no outstanding load is refused too, which keeps the
        // unsigned count from wrapping below zero.
        if (!module || module->loadCount == 0) return detail::Fail(ERROR_INVALID_HANDLE, FALSE);
        if (--module->loadCount == 0) entry = module->image.entry;
    }
    // Runs after the lock is released, as in Load, so the entry may free other modules. Its result
    // is ignored: a detach cannot be refused.
    if (entry) entry(handle, DLL_PROCESS_DETACH);
    return TRUE;
}

FARPROC Modules::ProcAddress(HMODULE handle, const WCHAR* name) {
    std::lock_guard lock(mutex_);
    const Module* module = GetLocked(handle);
    if (!module) return detail::Fail(ERROR_INVALID_HANDLE, nullptr);
    // Must come before the integer test, as null would otherwise be looked up as ordinal 0.
    if (!name) return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    FARPROC found = nullptr;
    if (IS_INTRESOURCE(name)) {
        auto it = module->image.ordinals.find(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
        if (it != module->image.ordinals.end()) found = it->second;
    } else {
        // Export names are stored as narrow strings, so the wide name is converted to UTF-8 before
        // the exact, case-sensitive lookup.
        auto it = module->image.exports.find(WideToUtf8(name));
        if (it != module->image.exports.end()) found = it->second;
    }
    // Also covers an export registered with a null function, which a test can use to make a lookup
    // fail.
    if (!found) SetLastError(ERROR_PROC_NOT_FOUND);
    return found;
}

HRSRC Modules::FindResource(HMODULE handle, const WCHAR* name, const WCHAR* type) {
    std::lock_guard lock(mutex_);
    Module* module = GetLocked(handle);
    if (!module) return detail::Fail(ERROR_INVALID_HANDLE, nullptr);
    const auto typeKey = TypeKeyOf(type);
    const auto id = IdOf(name);
    // The type is checked before the id, so an unknown type is reported as such even when the name
    // is invalid as well.
    if (!typeKey || !HasType(module->image, *typeKey)) return detail::Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, nullptr);
    const auto data = id ? FindIn(module->image, *typeKey, *id) : std::nullopt;
    if (!data) return detail::Fail(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
    // One record is kept per type and id, so finding the same resource again returns the same
    // HRSRC. Dereferencing id is valid here because data has a value only when id does.
    auto& record = module->found[{*typeKey, *id}];
    if (!record) record = std::make_unique<Module::Found>(Module::Found{module, *data});
    return reinterpret_cast<HRSRC>(record.get());
}

namespace {

// Searches the module's records by address, so a handle from another module or an arbitrary value
// is rejected without being dereferenced. The caller holds the Modules lock.
const Module::Found* FoundIn(const Module* module, HRSRC resource) {
    if (!module || !resource) return nullptr;
    for (const auto& [key, record] : module->found) {
        if (reinterpret_cast<HRSRC>(record.get()) == resource) return record.get();
    }
    return nullptr;
}

}  // namespace

DWORD Modules::SizeofResource(HMODULE handle, HRSRC resource) {
    std::lock_guard lock(mutex_);
    const Module::Found* found = FoundIn(GetLocked(handle), resource);
    if (!found) return detail::Fail(ERROR_INVALID_HANDLE, 0);
    // A zero-length resource also returns 0; the cleared last error tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(found->data.size());
}

HGLOBAL Modules::LoadResource(HMODULE handle, HRSRC resource) {
    std::lock_guard lock(mutex_);
    const Module* module = GetLocked(handle);
    const Module::Found* found = FoundIn(module, resource);
    if (!found) return detail::Fail(ERROR_INVALID_HANDLE, nullptr);
    // The injected fault applies only after the handle has been validated, so a bad handle still
    // reports ERROR_INVALID_HANDLE.
    if (module->faults.failLoad) return detail::Fail(ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
    const BYTE* data = found->data.empty() ? kEmptyResource : found->data.data();
    // The cast only fits the HGLOBAL type. The pointer leads straight to the stored bytes, so
    // writing through it would change the resource or touch constant memory.
    return const_cast<BYTE*>(data);
}

void* Modules::LockResource(HGLOBAL data) {
    if (!data) return nullptr;
    std::lock_guard lock(mutex_);
    for (const auto& module : modules_) {
        // The call receives no module, so the pointer is matched against the records of modules
        // that have the lock fault set. The empty-resource substitution must be the same as in
        // LoadResource for the addresses to compare equal.
        if (!module->faults.failLock) continue;
        for (const auto& [key, record] : module->found) {
            const BYTE* loaded = record->data.empty() ? kEmptyResource : record->data.data();
            if (loaded == data) return nullptr;
        }
    }
    return data;
}

std::optional<std::u16string> Modules::String(HINSTANCE handle, UINT id) const {
    std::lock_guard lock(mutex_);
    const Module* module = GetLocked(handle);
    if (!module) return detail::Fail(ERROR_INVALID_HANDLE, std::nullopt);
    auto it = module->image.strings.find(id);
    if (it != module->image.strings.end()) return it->second;
    for (const auto& pack : module->image.packs) {
        // Strings in a pack are resources of type "#6" under their own id. They are consulted only
        // after the module's own table, in the order the packs were attached, and the first match
        // wins.
        if (auto bytes = pack->FindKey(u"#6", id)) {
            // The length comes from the byte count, as the data carry no terminator; an odd last
            // byte is dropped.
            std::u16string text(bytes->size() / 2, u'\0');
            for (std::size_t i = 0; i < text.size(); ++i) {
                text[i] = static_cast<char16_t>((*bytes)[2 * i] | (*bytes)[2 * i + 1] << 8);
            }
            return text;
        }
    }
    return detail::Fail(ERROR_RESOURCE_NAME_NOT_FOUND, std::nullopt);
}

// --- the calls ---

HMODULE GetModuleHandle(const WCHAR* name) {
    HMODULE module = name ? Device::Current().modules().Find(name) : CurrentProcess().module();
    if (!module) SetLastError(ERROR_FILE_NOT_FOUND);
    return module;
}

HMODULE LoadLibrary(const WCHAR* name) { return Device::Current().modules().Load(name); }

BOOL FreeLibrary(HMODULE module) { return Device::Current().modules().Free(module); }

FARPROC GetProcAddress(HMODULE module, const WCHAR* name) {
    return Device::Current().modules().ProcAddress(module, name);
}

DWORD GetModuleFileName(HMODULE handle, WCHAR* buffer, DWORD size) {
    // The current process is asked only for a null handle; other handles go to the table as they
    // are.
    if (!handle) handle = CurrentProcess().module();
    const Module* module = Device::Current().modules().Get(handle);
    if (!module) return detail::Fail(ERROR_INVALID_HANDLE, 0);
    if (!buffer || size == 0) return detail::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    const std::u16string path = PathOf(module->image);
    // size is at least 1 here, so size - 1 cannot wrap. "\Windows\Vaskelo.dll" has 20 characters:
    // a size of 21 holds it all, while 10 yields "\Windows\", returns 9 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(path.size(), size - 1));
    std::copy_n(path.data(), count, buffer);
    buffer[count] = 0;
    SetLastError(count < path.size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
    return count;
}

HRSRC FindResource(HMODULE module, const WCHAR* name, const WCHAR* type) {
    if (!module) module = CurrentProcess().module();
    return Device::Current().modules().FindResource(module, name, type);
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    // Must choose the same module as FindResource did, because a record is only recognised in the
    // module that created it.
    if (!module) module = CurrentProcess().module();
    return Device::Current().modules().SizeofResource(module, resource);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (!module) module = CurrentProcess().module();
    return Device::Current().modules().LoadResource(module, resource);
}

void* LockResource(HGLOBAL data) { return Device::Current().modules().LockResource(data); }

int LoadString(HINSTANCE instance, UINT id, WCHAR* buffer, int size) {
    if (buffer && size > 0) buffer[0] = 0;
    // A null instance is not replaced by the process's module here, unlike in the resource calls;
    // it fails with ERROR_INVALID_HANDLE.
    const auto text = Device::Current().modules().String(instance, id);
    if (!text || !buffer || size <= 0) return 0;
    // One place is reserved for the terminator, so a size of 5 copies at most 4 characters. The
    // earlier test for size <= 0 keeps the cast from turning a negative value into a huge one.
    const int count = static_cast<int>(std::min<std::size_t>(text->size(), static_cast<std::size_t>(size - 1)));
    std::copy_n(text->data(), count, buffer);
    buffer[count] = 0;
    return count;
}

}  // namespace ce
