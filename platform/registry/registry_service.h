// The registry of one phone (Device::registry()): the calls behind the Reg* functions, the
// text dump and load, saving to registry.reg and the change hook.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace ce {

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
    LONG QueryValueAt(HKEY key, std::u16string_view subKey, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size);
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
    [[nodiscard]] LONG FindKey(HKEY key, std::u16string_view path, Node** found);
    HKEY NewHandle(std::shared_ptr<Node> node);
    void LoadText(std::string_view text, const std::string& source);
    void Touch() { ++generation_; }

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::mutex saveMutex_;
    std::shared_ptr<Node> localMachine_;
    std::shared_ptr<Node> currentUser_;
    // Open keys in reused slots; a handle names its slot and the serial of its opening, so
    // a closed handle stays invalid after its slot is reused.
    struct HandleSlot {
        std::uint32_t serial = 0;
        std::shared_ptr<Node> node;
    };
    [[nodiscard]] HandleSlot* SlotOf(HKEY key);
    const HandleSlot* SlotOf(HKEY key) const { return const_cast<Registry*>(this)->SlotOf(key); }
    std::vector<HandleSlot> handleSlots_;
    std::vector<std::uint32_t> freeSlots_;
    std::size_t openHandles_ = 0;
    std::uint32_t nextSerial_ = 1;
    std::uint64_t generation_ = 0;
    std::uint64_t savedGeneration_ = 0;
    // Keys opened lately under a hive, by the exact path given, one slot per hash of the path:
    // a start opens the same few dozen keys once per value. A node stays in the tree until a
    // key is deleted or the hives are cleared, so the slots hold while no key was removed; a
    // path found missing stays missing while no key was added either.
    struct OpenedPath {
        HKEY hive = nullptr;
        std::u16string path;
        Node* node = nullptr;
        bool missing = false;
        std::uint64_t additions = 0;  // keysAdded_ when the path was found missing

        bool Holds(HKEY key, std::u16string_view text) const {
            return hive == key && path.size() == text.size() &&
                   std::memcmp(path.data(), text.data(), text.size() * sizeof(WCHAR)) == 0;
        }
    };
    // Emptied first when a key was removed since.
    [[nodiscard]] OpenedPath& OpenedSlot(std::u16string_view path);
    std::array<OpenedPath, 64> opened_;
    std::uint64_t keysRemoved_ = 0;
    std::uint64_t keysAdded_ = 0;
    std::uint64_t openedRemovals_ = 0;
    std::shared_ptr<const ChangeHook> hook_;
};

}  // namespace ce
