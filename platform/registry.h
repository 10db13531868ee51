// The phone's registry: two hives of keys and values, persisted as one readable text file
// "registry.reg" in the device folder.
//
// Key names keep the case they were created with and compare without it through the device's
// case table; a leading backslash of a sub-key path is ignored. Value names compare without case
// too; the unnamed (default) value is the empty name. Values keep exactly the bytes and the type
// they were set with.
//
// Persistence: as on the phone's hive-based registry, changes reach the file on RegFlushKey and
// when the Device shuts down. The file is written whole to a temporary file that then replaces
// it, so a crash leaves the old file or the new one, never half of one.
//
// Enumeration runs in the order of the dump: names sorted without case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/types.h"

namespace ce {

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The two hives, valid in every call without being opened or closed.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// RegCreateKeyEx dispositions.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Access rights: accepted and not checked; every key handle may do everything.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Registry results besides those of types.h.
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
// The handle's key was deleted after it was opened.
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// A key name component holds at most this many characters.
inline constexpr std::size_t kMaxKeyNameLength = 255;

// What a change hook is told, after the change was made.
struct RegistryChange {
    enum class Kind {
        KeyCreated,    // key: the new key (each level that a create added comes separately)
        KeyDeleted,    // key: the deleted key; its whole subtree went with it
        ValueSet,      // key and value
        ValueDeleted,  // key and value
    };
    Kind kind;
    HKEY hive;             // HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    std::u16string key;    // path below the hive in stored case, no leading backslash
    std::u16string value;  // value name in stored case; empty for key changes
};

class Registry {
public:
    using ChangeHook = std::function<void(const RegistryChange&)>;

    static constexpr const char* kFileName = "registry.reg";

    // Loads folder/registry.reg when it exists; an empty folder keeps everything in memory.
    // A file that cannot be read (a folder, a dangling link, an I/O error) or parsed throws
    // std::runtime_error naming it: the phone does not boot on a damaged registry, and the
    // file is left as it is.
    explicit Registry(std::filesystem::path folder);
    // Saves when anything changed since the last save; a failure is reported on stderr (a host
    // that must act on it calls Save first).
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The calls behind the Reg* functions below, with the same results.
    LONG OpenKey(HKEY key, const WCHAR* subKey, HKEY* result);
    LONG CreateKey(HKEY key, const WCHAR* subKey, HKEY* result, DWORD* disposition);
    LONG QueryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size);
    LONG SetValue(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD size);
    LONG DeleteValue(HKEY key, const WCHAR* name);
    LONG DeleteKey(HKEY key, const WCHAR* subKey);
    LONG EnumKey(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize);
    LONG EnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* size);
    LONG CloseKey(HKEY key);
    LONG FlushKey(HKEY key);

    // The canonical text of both hives (UTF-8): the file's content, and what golden files
    // compare. Keys and values are sorted without case; see registry_text.h for the grammar.
    std::string Dump() const;
    // Adds the keys and values of a text in the dump's grammar (values of the same name are
    // replaced). A text with an error throws std::runtime_error naming the line, and changes
    // nothing. Loading is not a change the hook hears of.
    void Load(std::string_view text);
    void LoadFile(const std::filesystem::path& file);
    // Empties both hives; open handles report ERROR_KEY_DELETED from then on.
    void Clear();

    // Writes the file now when anything changed since the last save; true on success and when
    // there is no folder. On failure the changes stay unsaved (a later save tries again) and
    // `why`, when given, says what failed with the file's name.
    [[nodiscard]] bool Save(std::string* why = nullptr);
    // Empty when there is no folder.
    std::filesystem::path FilePath() const;
    // Key handles open now, for tests that look for leaks.
    std::size_t OpenHandleCount() const;
    // The hive and the stored path of an open key (a hive itself has the empty path).
    LONG KeyPath(HKEY key, HKEY* hive, std::u16string* path) const;

    // Called after each change, outside the registry's lock, on the thread that made it.
    void SetChangeHook(ChangeHook hook);

    // A key of the tree; registry.cpp only.
    struct Node;

private:
    [[nodiscard]] LONG Resolve(HKEY key, Node** node) const;
    HKEY NewHandle(const std::shared_ptr<Node>& node);
    void LoadText(std::string_view text, const std::string& source);
    void Touch() { ++generation_; }

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::mutex saveMutex_;
    std::shared_ptr<Node> localMachine_;
    std::shared_ptr<Node> currentUser_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Node>> handles_;
    std::uintptr_t nextHandle_ = 0x10000;
    std::uint64_t generation_ = 0;
    std::uint64_t savedGeneration_ = 0;
    std::shared_ptr<const ChangeHook> hook_;
};

// On the booted phone's registry. Options, reserved words, classes, security and access
// rights are accepted and ignored.
LONG RegOpenKeyEx(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, PHKEY result);
// Creates every missing level. disposition (may be null) receives REG_CREATED_NEW_KEY when the
// last level was made now, else REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyEx(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options, REGSAM access,
                    void* security, PHKEY result, DWORD* disposition);
// A missing value gives ERROR_FILE_NOT_FOUND. With a null data buffer the size (and type) are
// reported; with a buffer smaller than the value ERROR_MORE_DATA, the size needed and the
// type, and the buffer is left as it was.
LONG RegQueryValueEx(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, const WCHAR* name);
// Deletes the key with all its sub-keys.
LONG RegDeleteKey(HKEY key, const WCHAR* subKey);
// nameSize: in, the buffer's characters; out, the name's characters without the terminator.
// A short buffer gives ERROR_MORE_DATA and the characters needed with the terminator. The
// class, when asked for, is empty; lastWriteTime (a FILETIME*) is left untouched.
// ERROR_NO_MORE_ITEMS past the last sub-key.
LONG RegEnumKeyEx(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* reserved, WCHAR* keyClass,
                  DWORD* classSize, void* lastWriteTime);
// The name as in RegEnumKeyEx, the data as in RegQueryValueEx.
LONG RegEnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* size);
LONG RegCloseKey(HKEY key);
// Writes the whole registry to its file.
LONG RegFlushKey(HKEY key);

}  // namespace ce
