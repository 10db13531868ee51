// The file system's core: paths, storages and cards, attributes, sharing, room and the service.
#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/debug.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/device/host_file.h"
#include "platform/files/files_core.h"
#include "platform/files/files_service.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"

namespace ce {

namespace detail {

namespace {

constexpr std::size_t kMaxNameLength = 255;
// The bits a caller can set and that are saved. Attributes() works out the directory, temporary
// and normal bits on each call, so they stay out of the table.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr char kAttributesFile[] = "fs-attributes";

bool IsSeparator(WCHAR ch) { return ch == u'\\' || ch == u'/'; }

// Separators are not tested here because Split has already cut the path at them. The wildcards are
// left to CheckName, which lets them through in a search pattern.
bool Forbidden(WCHAR ch) {
    return ch < 0x20 || ch == u'<' || ch == u'>' || ch == u':' || ch == u'"' || ch == u'|';
}

// Characters are checked before length, so an overlong name that also holds a '|' gives
// ERROR_INVALID_NAME, not ERROR_FILENAME_EXCED_RANGE.
DWORD CheckName(const std::u16string& name, bool wildcards) {
    if (name == u"." || name == u"..") return ERROR_INVALID_NAME;
    for (WCHAR ch : name) {
        if (Forbidden(ch)) return ERROR_INVALID_NAME;
        if ((ch == u'*' || ch == u'?') && !wildcards) return ERROR_INVALID_NAME;
    }
    if (name.size() > kMaxNameLength) return ERROR_FILENAME_EXCED_RANGE;
    // Unpaired surrogates have no host spelling.
    if (Utf8ToWide(WideToUtf8(name)) != name) return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

// What an entry has when the table says nothing about it. SetAttributes drops entries equal to
// this, so a change here would change the meaning of every path missing from the saved file.
DWORD DefaultAttributes(bool directory) { return directory ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

// The folders the storage manager's profiles give their cards (each profile's "Folder").
std::vector<std::u16string> ProfileFolders() {
    // The list is empty when no device is current or the profiles key does not open; KnownCard
    // then goes by the card list alone.
    std::vector<std::u16string> folders;
    Device* device = Device::CurrentOrNull();
    if (!device) return folders;
    Registry& registry = device->registry();
    HKEY profiles = nullptr;
    if (registry.OpenKey(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles", &profiles) != ERROR_SUCCESS) {
        return folders;
    }
    for (DWORD index = 0;; ++index) {
        WCHAR name[MAX_PATH] = {};
        // Set again on each round, because the call gets its address and may change it.
        DWORD nameSize = MAX_PATH;
        if (registry.EnumKey(profiles, index, name, &nameSize) != ERROR_SUCCESS) break;
        HKEY profile = nullptr;
        if (registry.OpenKey(profiles, name, &profile) != ERROR_SUCCESS) continue;
        WCHAR folder[MAX_PATH] = {};
        DWORD type = 0;
        // One character less than the buffer, so the last one stays zero and ends the string even
        // when the registry value was stored without a terminator.
        DWORD size = sizeof folder - sizeof(WCHAR);
        if (registry.QueryValue(profile, u"Folder", &type, reinterpret_cast<BYTE*>(folder), &size) == ERROR_SUCCESS &&
            type == REG_SZ && folder[0]) {
            folders.emplace_back(folder);
        }
        registry.CloseKey(profile);
    }
    registry.CloseKey(profiles);
    return folders;
}

}  // namespace

// Lower-cases unit by unit, so a key is exactly as long as its path. MoveAttributes needs that: it
// matches on keys but cuts the paths by length.
std::u16string Key(std::u16string_view devicePath) {
    std::u16string key(devicePath);
    for (WCHAR& ch : key) ch = towlower(ch);
    return key;
}

// The one place file times come from: the phone's system time. While the phone is still being
// built (its storages are) there is none yet, and the host's clock stands in.
FILETIME FileTimeNow() {
    if (Device* device = Device::CurrentOrNull()) return device->calendar().Now();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // FILETIME counts in steps of 100 nanoseconds, hence the division.
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    const ULONGLONG value = 116444736000000000ULL + static_cast<ULONGLONG>(ticks);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

namespace {

// The folders "fs" and "cards" of the device folder, made when missing.
void NeedFolder(const std::filesystem::path& folder) {
    // This follows links, so a link to a folder is accepted here, unlike a link in place of a
    // card.
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) return;
    if (std::filesystem::exists(status)) throw std::runtime_error(folder.string() + ": not a folder");
    if (!std::filesystem::create_directories(folder, error) || error) {
        throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
    }
}

}  // namespace

FilesCore::FilesCore(std::filesystem::path deviceFolder, DebugSink* debug)
    : folder(std::move(deviceFolder)), debug_(debug) {
    // With no device folder everything lives in memory: there are no cards at the start, and no
    // attributes file is read or written.
    if (folder.empty()) {
        main = NewVolume({}, MakeMemoryStore());
        return;
    }
    NeedFolder(folder / "fs");
    NeedFolder(folder / "cards");
    // The main volume has to exist before the card folders are read, since CheckCardName looks for
    // clashes in its root.
    main = NewVolume({}, MakeHostStore(folder / "fs"));
    std::vector<std::u16string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder / "cards", error);
    if (error) throw std::runtime_error("cannot read " + (folder / "cards").string() + ": " + error.message());
    for (const auto& entry : it) {
        std::error_code ignored;
        // Only a folder of its own is a card: a link could lead out of the device folder.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
        const std::string raw = entry.path().filename().string();
        std::u16string name = Utf8ToWide(raw);
        // A name that changes on the way to UTF-16 and back is refused, because the store below is
        // opened under the converted name and would miss the folder.
        const DWORD refused = WideToUtf8(name) == raw ? CheckCardName(name) : ERROR_INVALID_NAME;
        if (refused) {
            if (debug_) {
                const std::u16string why = refused == ERROR_FILE_EXISTS ? u"the main storage has an entry of that name"
                                                                        : u"no card can have that name";
                debug_->Write(u"Files: card folder cards/" + Utf8ToWide(raw) + u" skipped: " + why + u"\n");
            }
            continue;
        }
        names.push_back(std::move(name));
    }
    // The same order InsertCard keeps, so Cards() lists names alike whether they were found at the
    // start or inserted later.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return CompareNoCase(a, b) < 0; });
    for (auto& name : names) {
        // On a host that tells case apart, "Card" and "CARD" can both be folders. They are one
        // name on the device, so only the one met first becomes a card.
        if (Card(name)) continue;
        std::unique_ptr<Store> store = MakeHostStore(folder / "cards" / WideToUtf8(name));
        cards.push_back(NewVolume(std::move(name), std::move(store)));
    }
    LoadAttributes();
}

std::shared_ptr<Volume> FilesCore::NewVolume(std::u16string name, std::unique_ptr<Store> store) {
    // The volume is made before its store is wrapped, because the wrapper is given the volume's
    // own faults.
    auto volume = std::make_shared<Volume>();
    volume->name = std::move(name);
    volume->store = MakeFaultyStore(std::move(store), volume->faults);
    return volume;
}

DWORD FilesCore::CheckCardName(std::u16string_view name) {
    const std::u16string text(name);
    Parts names;
    // Comparing the single name with the whole text also refuses separators at the ends: "\Card"
    // splits into "Card", which differs from what was passed. ERROR_FILE_EXISTS is kept for the
    // clash below, and the constructor picks its message by it.
    if (Split(text.c_str(), false, names) || names.size() != 1 || names[0] != text) return ERROR_INVALID_NAME;
    if (std::all_of(text.begin(), text.end(), [](WCHAR ch) { return iswspace(ch) != 0; })) return ERROR_INVALID_NAME;
    // The card would hide an entry of the main storage's root on every boot.
    StoreEntry entry;
    const DWORD found = main->store->Find({}, text, entry);
    if (found == ERROR_SUCCESS) return ERROR_FILE_EXISTS;
    // If the root cannot be searched, a clash cannot be ruled out, so the error is passed on and
    // the name is refused.
    if (found != ERROR_FILE_NOT_FOUND) return found;
    return ERROR_SUCCESS;
}

bool FilesCore::KnownCard(std::u16string_view name) const {
    // Card() also finds cards that are out, so their names stay reserved. The profile folders add
    // names for which no card has been inserted yet.
    if (Card(name)) return true;
    const std::vector<std::u16string> folders = ProfileFolders();
    return std::any_of(folders.begin(), folders.end(), [&](const auto& folder) { return EqualNoCase(folder, name); });
}

DWORD FilesCore::CheckNewEntry(const Location& where) const {
    // Only a new entry directly in the main storage's root can be hidden by a card. With a known
    // card "Card" that is out, creating "\Card" is denied, while "\Docs\Card" is allowed.
    if (where.exists || where.volume != main || where.parts.size() != 1) return ERROR_SUCCESS;
    return KnownCard(where.parts[0]) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Makes the volume only; InsertCard puts it in the list and marks it present.
DWORD FilesCore::MakeCard(std::u16string name, std::shared_ptr<Volume>& card) {
    if (folder.empty()) {
        card = NewVolume(std::move(name), MakeMemoryStore());
        card->usedKnown = true;
        return ERROR_SUCCESS;
    }
    const std::filesystem::path root = folder / "cards" / WideToUtf8(name);
    std::error_code error;
    // A folder that is already there is no error, so a card left by an earlier run is used again
    // with its contents.
    std::filesystem::create_directory(root, error);
    if (error) return ERROR_ACCESS_DENIED;
    // symlink_status does not follow links, so a link in the card's place is refused, just as the
    // constructor skips one.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, error))) return ERROR_ACCESS_DENIED;
    card = NewVolume(std::move(name), MakeHostStore(root));
    return ERROR_SUCCESS;
}

// Accepts both separators and drops empty names: "\a//b\" gives "a" and "b". A lone "\" succeeds
// with no names, which Locate takes as the device root; as a pattern it is refused.
DWORD FilesCore::Split(const WCHAR* path, bool pattern, Parts& names) {
    names.clear();
    if (!path || !path[0]) return ERROR_PATH_NOT_FOUND;
    const std::u16string_view text(path);
    // This limits the whole text, separators included, while CheckName limits each name. A text of
    // exactly MAX_PATH characters still passes.
    if (text.size() > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    if (pattern && IsSeparator(text.back())) return ERROR_FILE_NOT_FOUND;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end > start) names.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Wildcards are allowed only in the last name of a pattern: "Docs\*.txt" passes and
        // "D*\a.txt" does not.
        if (const DWORD error = CheckName(names[i], pattern && i + 1 == names.size())) return error;
    }
    if (pattern && names.empty()) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// Cards that are out are returned too. Callers that want to reach the contents must check present
// themselves.
std::shared_ptr<Volume> FilesCore::Card(std::u16string_view name) const {
    for (const auto& card : cards) {
        if (EqualNoCase(card->name, name)) return card;
    }
    return nullptr;
}

// A missing last name is a success with exists false, so the caller can create it; a missing name
// before it is ERROR_PATH_NOT_FOUND. If "\Docs" exists, "\Docs\new.txt" gives the parts "Docs" and
// "new.txt" whether or not the file is there.
DWORD FilesCore::Locate(const Parts& names, Location& where) {
    where = Location{};
    if (names.empty()) {
        where.volume = main;
        where.exists = where.directory = where.deviceRoot = true;
        return ERROR_SUCCESS;
    }
    std::size_t first = 0;
    auto card = Card(names[0]);
    if (card && card->present) {
        where.volume = card;
        // The card's name is not put in parts, which count from the volume's root. "\Card" alone
        // therefore leaves parts empty, and DevicePath puts the name back.
        first = 1;
    } else {
        where.volume = main;
    }
    where.exists = where.directory = true;
    for (std::size_t i = first; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        StoreEntry entry;
        const DWORD error = where.volume->store->Find(where.parts, names[i], entry);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            if (!last) return ERROR_PATH_NOT_FOUND;
            where.parts.push_back(names[i]);
            where.exists = where.directory = false;
            return ERROR_SUCCESS;
        }
        if (error) return error;
        // A file in the middle of a path cannot be entered. For entries that are found, the
        // store's spelling goes into parts instead of the caller's, so device paths built from
        // them show the stored name.
        if (!last && !entry.directory) return ERROR_PATH_NOT_FOUND;
        where.parts.push_back(std::move(entry.name));
        where.directory = entry.directory;
    }
    return ERROR_SUCCESS;
}

DWORD FilesCore::Resolve(const WCHAR* path, Location& where) {
    Parts names;
    if (const DWORD error = Split(path, false, names)) return error;
    return Locate(names, where);
}

std::u16string FilesCore::DevicePath(const Volume& volume, const Parts& parts) const {
    std::u16string path;
    // The main volume has an empty name, so its paths start with the first part: "Docs" on main
    // gives "\Docs", on a card "\Card\Docs".
    if (!volume.name.empty()) path = u"\\" + volume.name;
    for (const auto& name : parts) path += u"\\" + name;
    return path.empty() ? u"\\" : path;
}

std::shared_ptr<Volume> FilesCore::FindVolume(std::u16string_view storagePath) {
    const std::u16string text(storagePath);
    Parts names;
    // Empty text means the main storage, although Split refuses it. Only the first name counts,
    // and one that is no present card also gives main, so nullptr comes back only for a path that
    // cannot be split.
    if (Split(text.c_str(), false, names) != ERROR_SUCCESS && !text.empty()) return nullptr;
    if (!names.empty()) {
        auto card = Card(names[0]);
        if (card && card->present) return card;
    }
    return main;
}

// --- attributes ---

DWORD FilesCore::Attributes(const Location& where) {
    if (where.deviceRoot) return FILE_ATTRIBUTE_DIRECTORY;
    if (where.storageRoot()) return FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    auto it = attributes_.find(Key(DevicePath(*where.volume, where.parts)));
    // The stored value can be 0, which is not the same as having no entry: a file whose archive
    // bit was cleared has an entry of 0 and reports NORMAL, while a file without an entry reports
    // ARCHIVE.
    const DWORD own = it != attributes_.end() ? it->second.attributes : DefaultAttributes(where.directory);
    if (where.directory) return own | FILE_ATTRIBUTE_DIRECTORY;
    return own ? own : FILE_ATTRIBUTE_NORMAL;
}

DWORD FilesCore::SetAttributes(const Location& where, DWORD attributes) {
    const std::u16string path = DevicePath(*where.volume, where.parts);
    const std::u16string key = Key(path);
    // Setting FILE_ATTRIBUTE_NORMAL leaves 0 here. For a file that differs from the default and is
    // stored; for a directory it is the default, and any entry is erased.
    const DWORD own = attributes & kKeptAttributes;
    std::optional<AttributeEntry> before;
    if (auto it = attributes_.find(key); it != attributes_.end()) before = it->second;
    if (own == DefaultAttributes(where.directory)) {
        if (!before) return ERROR_SUCCESS;
        attributes_.erase(key);
    } else {
        // The path is compared as well, so a change of case alone still updates the spelling
        // written to the file.
        if (before && before->attributes == own && before->path == path) return ERROR_SUCCESS;
        attributes_[key] = AttributeEntry{path, own};
    }
    const DWORD error = SaveAttributes();
    // Puts the table back as it was, so a failed call does not leave attributes in memory that the
    // caller was told were not set.
    if (error) {
        if (before) {
            attributes_[key] = *before;
        } else {
            attributes_.erase(key);
        }
    }
    return error;
}

void FilesCore::ForgetAttributes(const Location& where) {
    const std::u16string key = Key(DevicePath(*where.volume, where.parts));
    // The added separator keeps neighbours apart: forgetting "\docs" takes "\docs\a.txt" along but
    // leaves "\docs2".
    const std::u16string below = key + u"\\";
    const std::size_t before = attributes_.size();
    std::erase_if(attributes_, [&](const auto& entry) { return entry.first == key || entry.first.starts_with(below); });
    // A failed save is not reported. The entries are gone from memory, and the next save that
    // works writes the file without them.
    if (attributes_.size() != before) static_cast<void>(SaveAttributes());
}

void FilesCore::MoveAttributes(const std::u16string& from, const std::u16string& to) {
    const std::u16string key = Key(from);
    const std::u16string below = key + u"\\";
    // Entries are collected first and added after the walk, since inserting into the map while
    // erase_if goes through it could upset the iteration.
    std::vector<AttributeEntry> moved;
    std::erase_if(attributes_, [&](const auto& entry) {
        if (entry.first != key && !entry.first.starts_with(below)) return false;
        // Keeps the tail after the old path: moving "\a" to "\b" turns "\a\x.txt" into "\b\x.txt".
        // The cut is right because a key and its path have the same length.
        moved.push_back(AttributeEntry{to + entry.second.path.substr(from.size()), entry.second.attributes});
        return true;
    });
    if (moved.empty()) return;
    for (auto& entry : moved) {
        std::u16string key = Key(entry.path);
        attributes_[std::move(key)] = std::move(entry);
    }
    static_cast<void>(SaveAttributes());
}

void FilesCore::LoadAttributes() {
    const std::optional<std::string> text = ReadHostFile(folder / kAttributesFile);
    if (!text) return;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The path is all that follows the first space, so names with spaces survive: "00000003
        // \My Docs" is read-only plus hidden for "\My Docs".
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(line.c_str(), &end, 16);
        // The number must end exactly at that space; a line such as "12x \a" is skipped and the
        // rest is still read.
        if (end != line.c_str() + space) continue;
        std::u16string path = Utf8ToWide(line.substr(space + 1));
        // Taken before path is moved into the entry below, which would leave nothing to make the
        // key from.
        std::u16string key = Key(path);
        attributes_[std::move(key)] = AttributeEntry{std::move(path), static_cast<DWORD>(value) & kKeptAttributes};
    }
}

DWORD FilesCore::SaveAttributes() {
    // Without a device folder the table lives in memory only, and that counts as success so
    // SetAttributes does not undo its change.
    if (folder.empty()) return ERROR_SUCCESS;
    std::ostringstream out;
    out << "# Attributes the host cannot hold: the value in hex, then the device path.\n";
    for (const auto& [key, entry] : attributes_) {
        char value[16];
        std::snprintf(value, sizeof value, "%08X ", static_cast<unsigned>(entry.attributes));
        out << value << WideToUtf8(entry.path) << '\n';
    }
    const std::error_code error = WriteHostFileSafely(folder / kAttributesFile, out.str());
    if (!error) return ERROR_SUCCESS;
    // Only a full disk is told apart; callers get every other host error as a write fault.
    return error == std::errc::no_space_on_device ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

// --- sharing ---

bool FilesCore::SharingAllows(const std::u16string& key, DWORD access, DWORD share) const {
    constexpr DWORD kData = GENERIC_READ | GENERIC_WRITE;
    // A handle opened without read or write access, such as one for attributes, never conflicts
    // with others.
    if ((access & kData) == 0) return true;
    auto [first, last] = open_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const FileObject& other = *it->second;
        // A handle of a card taken out holds nothing any more.
        if ((other.access & kData) == 0 || other.Gone()) continue;
        // Sharing must hold both ways: these two lines test the new access against what open
        // handles share, the next two test their access against what the new one shares. If a
        // reader shares only reading, a request to write fails here whatever it shares itself.
        if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ)) return false;
        if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE)) return false;
        if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
        if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

bool FilesCore::AnyOpen(const std::u16string& key, bool orBelow) const {
    auto [first, last] = open_.equal_range(key);
    if (std::any_of(first, last, [](const auto& entry) { return !entry.second->Gone(); })) return true;
    if (!orBelow) return false;
    // The root's key already ends in a separator; a second one would match no key.
    const std::u16string below = key == u"\\" ? key : key + u"\\";
    // The map is sorted by key, so all keys with this prefix lie together, starting at the lower
    // bound.
    for (auto it = open_.lower_bound(below); it != open_.end() && it->first.starts_with(below); ++it) {
        if (!it->second->Gone()) return true;
    }
    return false;
}

// The map holds a plain pointer and does not own the object, so Release must take it out before
// the object goes. Several handles of one path sit under the same key.
void FilesCore::Register(FileObject* file) { open_.emplace(file->key, file); }

void FilesCore::SettleTimes(const std::u16string& key, const FileObject* except) {
    auto [first, last] = open_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second != except && !it->second->Closed()) static_cast<void>(it->second->file().Settle());
    }
}

void FilesCore::Unregister(FileObject* file) {
    auto [first, last] = open_.equal_range(file->key);
    for (auto it = first; it != last; ++it) {
        // Compared by pointer, because other handles of the same path share the key and must stay
        // registered.
        if (it->second == file) {
            open_.erase(it);
            return;
        }
    }
}

// --- room ---

ULONGLONG FilesCore::UsedBytes(Volume& volume) {
    // The tree is counted on first need; after that AddUsed keeps the figure up to date until
    // SetQuota drops it.
    if (!volume.usedKnown) {
        volume.used = volume.store->Used();
        volume.usedKnown = true;
    }
    return volume.used;
}

void FilesCore::AddUsed(Volume& volume, long long delta) {
    // Without a count there is nothing to adjust; the later count will include this change.
    if (!volume.usedKnown) return;
    // Keeps the figure from wrapping below zero: 100 used and a delta of -150 gives 0. For -30 the
    // unsigned addition wraps around to the right result, 70.
    if (delta < 0 && static_cast<ULONGLONG>(-delta) > volume.used) {
        volume.used = 0;
    } else {
        volume.used += static_cast<ULONGLONG>(delta);
    }
}

// Returns how much of the growth fits, which can be less than asked: with a quota of 1000, 900
// used and a growth of 300 it is 100. The full fault comes before everything else, and a quota
// before the store's own space.
ULONGLONG FilesCore::Room(Volume& volume, ULONGLONG growth) {
    if (volume.faults.full) return 0;
    if (growth == 0) return 0;
    ULONGLONG free;
    if (volume.quota) {
        const ULONGLONG used = UsedBytes(volume);
        // A quota can be set below what is already used; the test keeps the unsigned subtraction
        // from wrapping to a huge number.
        free = *volume.quota > used ? *volume.quota - used : 0;
    } else if (volume.store->HostPath({}).empty()) {
        ULONGLONG total;
        volume.store->Space(UsedBytes(volume), total, free);
    } else {
        // The host says when it is full.
        return growth;
    }
    return std::min(growth, free);
}

// --- changes ---

void FilesCore::Note(FileChange::Kind kind, std::u16string path, std::u16string oldPath) {
    // Changes made while no hook is set are dropped, not kept for a later one.
    if (!hook) return;
    changes_.push_back(FileChange{kind, std::move(path), std::move(oldPath)});
}

std::vector<FileChange> FilesCore::TakeChanges(Files::ChangeHook& out) {
    // Copies the hook together with the changes, so the caller can release the mutex and then call
    // it. When there are no changes, out is left alone.
    if (!changes_.empty()) out = hook;
    return std::exchange(changes_, {});
}

// --- file objects ---

FileObject::FileObject(std::shared_ptr<FilesCore> core, std::shared_ptr<Volume> volume, std::u16string path,
                       std::unique_ptr<StoreFile> file, DWORD access, DWORD share)
    : core(std::move(core)),
      volume(std::move(volume)),
      path(std::move(path)),
      key(Key(this->path)),
      access(access),
      share(share),
      insertion(this->volume->insertion),
      file_(std::move(file)) {}

FileObject::~FileObject() {
    // The guard is released at the end of this body, before the member core is destroyed, so the
    // mutex outlives it.
    std::lock_guard lock(core->mutex);
    if (file_) Release();
}

bool FileObject::OnHandleClosed() {
    std::lock_guard lock(core->mutex);
    // A second close finds no file and succeeds. The first one frees everything even when it
    // reports a failure, so a failed close cannot be retried.
    if (!file_) return true;
    if (Release()) return true;
    return detail::Fail(ERROR_WRITE_FAULT, false);
}

// The caller must hold the core's mutex. The result is false only for the failClose fault, after
// the file has already been let go; the destructor ignores it.
bool FileObject::Release() {
    core->Unregister(this);
    file_.reset();
    return !volume->faults.failClose;
}

}  // namespace detail

// --- the service ---

Files::Files(std::filesystem::path deviceFolder, DebugSink* debug)
    : core_(std::make_shared<detail::FilesCore>(std::move(deviceFolder), debug)) {}

// Open file objects share the core, so it lives on until the last of them is gone.
Files::~Files() = default;

bool Files::InsertCard(std::u16string_view name) {
    std::vector<FileChange> changes;
    // Both are filled under the lock and used after it, so the hook can call back into Files
    // without meeting the mutex held here.
    ChangeHook hook;
    {
        std::lock_guard lock(core_->mutex);
        const std::u16string text(name);
        auto card = core_->Card(text);
        if (card && card->present) return detail::Fail(ERROR_ALREADY_EXISTS, false);
        // Checked for a returning card too, since the main storage may have gained an entry of
        // that name in the meantime.
        if (const DWORD error = core_->CheckCardName(text)) return detail::Fail(error, false);
        // A card that was in before keeps its volume, and with it its store, quota and faults.
        if (!card) {
            if (const DWORD error = core_->MakeCard(text, card)) return detail::Fail(error, false);
            auto& cards = core_->cards;
            auto at = std::find_if(cards.begin(), cards.end(),
                                   [&](const auto& other) { return CompareNoCase(other->name, text) > 0; });
            cards.insert(at, card);
        }
        card->present = true;
        // A file object copies this number when it is opened, so handles from an earlier insertion
        // differ from the card that is in now.
        ++card->insertion;
        core_->Note(FileChange::Kind::FolderAdded, u"\\" + card->name);
        changes = core_->TakeChanges(hook);
    }
    for (const auto& change : changes) hook(change);
    return true;
}

bool Files::EjectCard(std::u16string_view name) {
    std::vector<FileChange> changes;
    ChangeHook hook;
    {
        std::lock_guard lock(core_->mutex);
        auto card = core_->Card(name);
        if (!card || !card->present) return detail::Fail(ERROR_FILE_NOT_FOUND, false);
        // The volume stays in the list, and nothing is deleted. InsertCard finds it there when the
        // card comes back, and open file objects still hold it.
        card->present = false;
        core_->Note(FileChange::Kind::FolderRemoved, u"\\" + card->name);
        changes = core_->TakeChanges(hook);
    }
    for (const auto& change : changes) hook(change);
    return true;
}

std::vector<std::u16string> Files::Cards() const {
    std::lock_guard lock(core_->mutex);
    std::vector<std::u16string> names;
    for (const auto& card : core_->cards) {
        if (card->present) names.push_back(card->name);
    }
    return names;
}

bool Files::SetQuota(std::u16string_view storagePath, std::optional<ULONGLONG> bytes) {
    std::lock_guard lock(core_->mutex);
    auto volume = core_->FindVolume(storagePath);
    if (!volume) return false;
    // No value takes the limit away, and Room then goes by the store's own space or leaves it to
    // the host.
    volume->quota = bytes;
    // Counted again from the tree, which the host may have changed.
    volume->usedKnown = false;
    return true;
}

bool Files::SetFaults(std::u16string_view storagePath, const StorageFaults& faults) {
    std::lock_guard lock(core_->mutex);
    auto volume = core_->FindVolume(storagePath);
    // Only a path that cannot be split fails; any other that names no present card changes the
    // main storage.
    if (!volume) return false;
    volume->faults = faults;
    return true;
}

StorageFaults Files::Faults(std::u16string_view storagePath) const {
    std::lock_guard lock(core_->mutex);
    auto volume = core_->FindVolume(storagePath);
    return volume ? volume->faults : StorageFaults{};
}

void Files::ClearFaults() {
    std::lock_guard lock(core_->mutex);
    core_->main->faults = {};
    // This covers cards that are out as well, which SetFaults cannot reach by their path.
    for (auto& card : core_->cards) card->faults = {};
}

void Files::SetChangeHook(ChangeHook hook) {
    std::lock_guard lock(core_->mutex);
    core_->hook = std::move(hook);
}

void Files::AddStreamDevice(std::u16string name, std::shared_ptr<StreamDriver> driver) {
    std::lock_guard lock(core_->mutex);
    // Stored under the lower-cased name, so adding a device whose name differs only in case
    // replaces the earlier driver.
    core_->streamDevices[detail::Key(name)] = std::move(driver);
}

std::filesystem::path Files::HostPath(std::u16string_view devicePath) const {
    std::lock_guard lock(core_->mutex);
    const std::u16string text(devicePath);
    detail::Location where;
    // Locate reports a missing last name as a success, so exists has to be tested separately.
    if (core_->Resolve(text.c_str(), where) || !where.exists) return {};
    return where.volume->store->HostPath(where.parts);
}

}  // namespace ce
