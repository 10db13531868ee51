/*
 * Keeps two hives as trees of shared nodes and serves the platform's Reg* calls on them. A call
 * enters through a free function at the end, goes to the current device's Registry, turns its key
 * into a node under one mutex and reads or changes that node. Each change raises a generation
 * counter, which Save compares with the last saved one to decide whether to write. Changes for the
 * hook are gathered under the lock and delivered after it is released. Raw node pointers
 * remembered for recently opened paths are dropped once the removal counter has moved.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/host_file.h"
#include "platform/registry/registry_service.h"
#include "platform/registry/registry_text.h"
#include "platform/text.h"

namespace ce {

using detail::kMaxKeyDepth;
using detail::SplitKeyPath;

namespace {

// A null name becomes the empty one. As a value name that is the key's default value, and as a
// subkey path it is the key itself.
std::u16string_view NameOf(const WCHAR* name) { return name ? std::u16string_view(name) : std::u16string_view(); }

}  // namespace

// ---- the tree

struct Registry::Node : std::enable_shared_from_this<Registry::Node> {
    // Orders names without case, so two spellings of one name meet in the same map entry. Being
    // transparent, it lets find take a string view without building a string for each lookup.
    struct Less {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareNoCase(a, b) < 0; }
    };
    struct Value {
        std::u16string name;  // stored case
        DWORD type;
        std::vector<BYTE> data;
    };

    // The depth is counted from the hive, which has 0, so CreateKey can check the limit without
    // climbing the tree.
    Node(std::u16string name_, HKEY hive_, Node* parent_)
        : name(std::move(name_)), hive(hive_), parent(parent_), depth(parent_ ? parent_->depth + 1 : 0) {}

    std::u16string name;  // stored case; the hive's own name for a root
    HKEY hive;
    // A plain pointer, because the parent owns its children through keys. A handle can keep a
    // child alive longer than its parent, so MarkDeleted must clear this before the parent goes.
    Node* parent;  // null for a root, and once deleted
    std::size_t depth;
    bool deleted = false;
    std::map<std::u16string, std::shared_ptr<Node>, Less> keys;
    std::map<std::u16string, Value, Less> values;
};

namespace {

using Node = Registry::Node;

// Climbs to the hive collecting names, then joins them in reverse. For App below Software the
// result is Software\App; a hive gives the empty path. A deleted node has no parent any more, so
// the path has to be taken before MarkDeleted runs.
std::u16string PathOf(const Node* node) {
    std::vector<const std::u16string*> names;
    for (; node && node->parent; node = node->parent) names.push_back(&node->name);
    std::u16string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += u'\\';
        path += **it;
    }
    return path;
}

// Marks the whole subtree, since handles may be open at any level of it. The nodes that handles
// still hold stay in memory, and Resolve answers ERROR_KEY_DELETED for them.
void MarkDeleted(Node& node) {
    node.deleted = true;
    node.parent = nullptr;
    for (auto& [name, child] : node.keys) MarkDeleted(*child);
}

// Writes a node and then its children in the map's order, which makes equal trees give equal text.
// The path is one shared buffer, extended for each child and cut back afterwards.
void DumpNode(const Node& node, std::u16string& path, std::string& out) {
    // A key with subkeys but no values gets no header of its own, because the headers below it
    // imply it when the text is loaded. An empty leaf must be written or it would be lost; an
    // empty hive is not written.
    if (!node.values.empty() || (node.parent && node.keys.empty())) {
        detail::AppendRegistryKey(out, path);
        for (const auto& [key, value] : node.values) {
            detail::AppendRegistryValue(out, value.name, value.type, value.data);
        }
    }
    for (const auto& [key, child] : node.keys) {
        const std::size_t length = path.size();
        path += u'\\';
        path += child->name;
        DumpNode(*child, path, out);
        path.resize(length);
    }
}

std::shared_ptr<Node> NewRoot(HKEY hive) {
    return std::make_shared<Node>(hive == HKEY_LOCAL_MACHINE ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER", hive,
                                  nullptr);
}

// Calls the hook for changes gathered under the lock, once it is released.
void Deliver(const std::shared_ptr<const Registry::ChangeHook>& hook, const std::vector<RegistryChange>& changes) {
    // The caller holds its own reference to the hook, so replacing the hook meanwhile does not
    // destroy the one being run. With the lock released, the hook may call the registry again.
    if (!hook) return;
    for (const RegistryChange& change : changes) (*hook)(change);
}

}  // namespace

Registry::Registry(std::filesystem::path folder)
    : folder_(std::move(folder)), localMachine_(NewRoot(HKEY_LOCAL_MACHINE)), currentUser_(NewRoot(HKEY_CURRENT_USER)) {
    // Without a folder there is nothing to load, and Save does nothing later.
    if (folder_.empty()) return;
    if (const std::optional<std::string> text = ReadHostFile(FilePath())) {
        LoadText(*text, FilePath().string());
        // Loading raised the generation. Taking that state as saved keeps an unchanged registry
        // from being written back at once.
        savedGeneration_ = generation_;
    }
}

Registry::~Registry() {
    std::string why;
    if (!Save(&why)) std::fprintf(stderr, "ce::Registry: %s\n", why.c_str());
}

std::filesystem::path Registry::FilePath() const { return folder_.empty() ? folder_ : folder_ / kFileName; }

// Under the lock.
LONG Registry::Resolve(HKEY key, Node** node) const {
    if (key == HKEY_LOCAL_MACHINE) {
        *node = localMachine_.get();
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CURRENT_USER) {
        *node = currentUser_.get();
        return ERROR_SUCCESS;
    }
    const HandleSlot* slot = SlotOf(key);
    if (!slot) return ERROR_INVALID_HANDLE;
    // The slot still owns the node here, so a handle to a deleted key is told apart from one that
    // was never opened or is closed.
    if (slot->node->deleted) return ERROR_KEY_DELETED;
    *node = slot->node.get();
    return ERROR_SUCCESS;
}

namespace {

constexpr std::uintptr_t kFirstHandle = 0x10000;
// The low 24 bits of a handle's word are the slot and the bits above are the serial. Slot 3 with
// serial 2 gives the word 0x2000003, and the handle 0x10000 + 4 * 0x2000003 = 0x801000C.
constexpr unsigned kSlotBits = 24;

}  // namespace

// Under the lock.
Registry::HandleSlot* Registry::SlotOf(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value < kFirstHandle || (value - kFirstHandle) % 4 != 0) return nullptr;
    const std::uint64_t word = (value - kFirstHandle) / 4;
    const std::uint64_t index = word & ((std::uint64_t{1} << kSlotBits) - 1);
    if (index >= handleSlots_.size()) return nullptr;
    HandleSlot& slot = handleSlots_[index];
    // An empty slot means the handle was closed. A different serial means the slot was since given
    // to another opening.
    if (!slot.node || slot.serial != (word >> kSlotBits)) return nullptr;
    return &slot;
}

LONG Registry::KeyPath(HKEY key, HKEY* hive, std::u16string* path) const {
    std::lock_guard lock(mutex_);
    Node* node = nullptr;
    // A nonzero code is an error and goes straight back to the caller; ERROR_SUCCESS is zero. The
    // same form is used throughout.
    if (const LONG rc = Resolve(key, &node)) return rc;
    if (hive) *hive = node->hive;
    if (path) *path = PathOf(node);
    return ERROR_SUCCESS;
}

// Under the lock.
HKEY Registry::NewHandle(std::shared_ptr<Node> node) {
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (handleSlots_.size() >= (std::size_t{1} << kSlotBits)) {
            throw std::runtime_error("too many open registry keys");
        }
        index = static_cast<std::uint32_t>(handleSlots_.size());
        handleSlots_.emplace_back();
    }
    HandleSlot& slot = handleSlots_[index];
    slot.serial = nextSerial_++;
    slot.node = std::move(node);
    ++openHandles_;
    const std::uint64_t word = (std::uint64_t{slot.serial} << kSlotBits) | index;
    return reinterpret_cast<HKEY>(kFirstHandle + static_cast<std::uintptr_t>(word * 4));
}

// Under the lock. The paths a program opens share their beginnings and differ at their ends,
// so the length and the last characters choose the slot (with the second, for the case of a
// first word); two paths in one slot only cost a walk. One text has one slot in both hives.
Registry::OpenedPath& Registry::OpenedSlot(std::u16string_view path) {
    // A removal may have freed any remembered node, so all slots are emptied before one is used.
    // The paths may stay: with no node and missing false, a matching slot answers nothing and the
    // tree is walked.
    if (openedRemovals_ != keysRemoved_) {
        for (OpenedPath& slot : opened_) {
            slot.node = nullptr;
            slot.missing = false;
        }
        openedRemovals_ = keysRemoved_;
    }
    // The length and up to five characters are mixed in. An empty path skips both steps and gives
    // hash 0, so slot 0. The lengths are checked first, so short paths are not read past their
    // end.
    std::uint32_t hash = static_cast<std::uint32_t>(path.size()) * 0x9E3779B1u;
    if (path.size() > 1) hash = (hash ^ path[1]) * 0x01000193u;
    const std::size_t tail = std::min<std::size_t>(path.size(), 4);
    for (std::size_t i = path.size() - tail; i < path.size(); ++i) hash = (hash ^ path[i]) * 0x01000193u;
    // The upper half is folded down because the remainder by 64 uses the low six bits alone.
    return opened_[(hash ^ (hash >> 16)) % opened_.size()];
}

namespace {

// The shared pointer that owns node, for a handle to it.
std::shared_ptr<Node> Owner(Node* node) { return node->shared_from_this(); }

// The parts of a key path, in storage kept per thread: a program's start opens a key for
// each of its few hundred values.
std::vector<std::u16string_view>& PathParts() {
    // The views point into the path of the current call and mean nothing after it; SplitKeyPath
    // clears them before the next use, while the vector keeps its capacity.
    thread_local std::vector<std::u16string_view> parts;
    return parts;
}

}  // namespace

// Under the lock: the key of subKey below key, through the slots of the paths opened lately.
LONG Registry::FindKey(HKEY key, std::u16string_view path, Node** found) {
    OpenedPath* opened = nullptr;
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        opened = &OpenedSlot(path);
        if (opened->Holds(key, path)) {
            if (opened->node) {
                *found = opened->node;
                return ERROR_SUCCESS;
            }
            // A remembered miss counts only while no key was added since. If a path was missed at
            // 5 additions and a create makes it 6, the tree is walked again.
            if (opened->missing && opened->additions == keysAdded_) return ERROR_FILE_NOT_FOUND;
        }
    }
    std::vector<std::u16string_view>& parts = PathParts();
    // The path is checked before the key, so a malformed path with an invalid handle reports the
    // path. Both errors return before the slot is overwritten.
    if (const DWORD rc = SplitKeyPath(path, parts)) return rc;
    Node* node;
    if (const LONG rc = Resolve(key, &node)) return rc;
    for (auto part : parts) {
        const auto it = node->keys.find(part);
        if (it == node->keys.end()) {
            node = nullptr;
            break;
        }
        node = it->second.get();
    }
    // Misses are stored too, with the count of additions they were seen at. The slot's former path
    // is simply replaced.
    if (opened) {
        opened->hive = key;
        opened->path.assign(path);
        opened->node = node;
        opened->missing = node == nullptr;
        opened->additions = keysAdded_;
    }
    if (!node) return ERROR_FILE_NOT_FOUND;
    *found = node;
    return ERROR_SUCCESS;
}

// Each successful call gives a new handle, even for a key that is open already, and each needs its
// own CloseKey.
LONG Registry::OpenKey(HKEY key, const WCHAR* subKey, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = FindKey(key, NameOf(subKey), &node)) return rc;
    *result = NewHandle(Owner(node));
    return ERROR_SUCCESS;
}

// Opens the key or creates the levels that are missing. The path is split before the lock is
// taken, and the hook is called after it is released. *result and *disposition are set on success
// only.
LONG Registry::CreateKey(HKEY key, const WCHAR* subKey, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    // A key opened lately exists: it is opened again (each write of the program creates its key).
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        const std::u16string_view path = NameOf(subKey);
        std::lock_guard lock(mutex_);
        // This path only reads the slot; FindKey is what fills it. Nothing changes in the tree
        // here, so there is no Touch and no change to deliver.
        const OpenedPath& opened = OpenedSlot(path);
        if (opened.node && opened.Holds(key, path)) {
            *result = NewHandle(Owner(opened.node));
            if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
            return ERROR_SUCCESS;
        }
    }
    std::vector<std::u16string_view> parts;
    if (const DWORD rc = SplitKeyPath(NameOf(subKey), parts)) return rc;
    std::vector<RegistryChange> changes;
    std::shared_ptr<const ChangeHook> hook;
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
        // Checked before the first level is added, so a path that is too deep leaves no part of
        // itself behind. The count includes levels that already exist.
        if (node->depth + parts.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        hook = hook_;
        bool created = false;
        for (auto part : parts) {
            auto it = node->keys.find(part);
            // After the loop this speaks for the last part, which is enough: below a new key
            // nothing can exist yet. With A present, creating A\B\C adds B and C, reports two
            // changes and ends with created true. An empty path leaves it false.
            created = it == node->keys.end();
            if (created) {
                it = node->keys
                         .emplace(std::u16string(part), std::make_shared<Node>(std::u16string(part), node->hive, node))
                         .first;
                // Makes remembered misses stale, since this key may be one of them.
                ++keysAdded_;
                Touch();
                if (hook)
                    changes.push_back({RegistryChange::Kind::KeyCreated, node->hive, PathOf(it->second.get()), {}});
            }
            node = it->second.get();
        }
        *result = NewHandle(Owner(node));
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

namespace {

// Under the lock.
LONG QueryNode(const Node& node, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    const auto it = node.values.find(NameOf(name));
    if (it == node.values.end()) return ERROR_FILE_NOT_FOUND;
    const Node::Value& value = it->second;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (type) *type = value.type;
    if (data) {
        // For a value of 10 bytes and a buffer of 4, *size becomes 10 and the buffer is left
        // untouched. The type has been reported by then.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (needed) std::memcpy(data, value.data.data(), needed);
    }
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace

LONG Registry::QueryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = Resolve(key, &node)) return rc;
    return QueryNode(*node, name, type, data, size);
}

// Reads a value below a key in one step, without making a handle that would have to be closed.
LONG Registry::QueryValueAt(HKEY key, std::u16string_view subKey, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = FindKey(key, subKey, &node)) return rc;
    return QueryNode(*node, name, type, data, size);
}

// Adds the value or replaces its type and bytes. An existing value keeps the case it was first
// stored with. Setting the same bytes again still counts as a change, for Save as well as for the
// hook.
LONG Registry::SetValue(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::vector<RegistryChange> changes;
    std::shared_ptr<const ChangeHook> hook;
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
        const std::u16string_view valueName = NameOf(name);
        auto it = node->values.find(valueName);
        if (it == node->values.end()) {
            it =
                node->values.emplace(std::u16string(valueName), Node::Value{std::u16string(valueName), type, {}}).first;
        }
        it->second.type = type;
        // Null data with size 0 is allowed and stores an empty value.
        it->second.data.assign(data, data + size);
        Touch();
        hook = hook_;
        if (hook) changes.push_back({RegistryChange::Kind::ValueSet, node->hive, PathOf(node), it->second.name});
    }
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

LONG Registry::DeleteValue(HKEY key, const WCHAR* name) {
    std::vector<RegistryChange> changes;
    std::shared_ptr<const ChangeHook> hook;
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
        const auto it = node->values.find(NameOf(name));
        if (it == node->values.end()) return ERROR_FILE_NOT_FOUND;
        hook = hook_;
        // Gathered before the erase, which destroys the stored name.
        if (hook) changes.push_back({RegistryChange::Kind::ValueDeleted, node->hive, PathOf(node), it->second.name});
        node->values.erase(it);
        Touch();
    }
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

// Removes the key with everything below it. The hook gets one change, for the top key, whatever
// the size of the subtree.
LONG Registry::DeleteKey(HKEY key, const WCHAR* subKey) {
    std::vector<std::u16string_view> parts;
    if (const DWORD rc = SplitKeyPath(NameOf(subKey), parts)) return rc;
    // A hive, or the key of the handle itself, is not deleted this way.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<RegistryChange> changes;
    std::shared_ptr<const ChangeHook> hook;
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
        // Walks to the parent of the last part, because the entry has to be erased from the
        // parent's map.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const auto it = node->keys.find(parts[i]);
            if (it == node->keys.end()) return ERROR_FILE_NOT_FOUND;
            node = it->second.get();
        }
        const auto it = node->keys.find(parts.back());
        if (it == node->keys.end()) return ERROR_FILE_NOT_FOUND;
        hook = hook_;
        if (hook) changes.push_back({RegistryChange::Kind::KeyDeleted, node->hive, PathOf(it->second.get()), {}});
        // Path, mark, erase: the order matters. Marking cuts the parent links PathOf needs, and
        // erasing may free the node.
        MarkDeleted(*it->second);
        node->keys.erase(it);
        // Tells OpenedSlot to forget its raw pointers before the next lookup, as some may lead
        // into the removed subtree.
        ++keysRemoved_;
        Touch();
    }
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

namespace {

// Copies name and its terminator when *nameSize characters hold them.
bool NameFits(std::u16string_view stored, const DWORD* nameSize) { return stored.size() < *nameSize; }

void CopyName(std::u16string_view stored, WCHAR* name, DWORD* nameSize) {
    std::copy(stored.begin(), stored.end(), name);
    name[stored.size()] = 0;
    *nameSize = static_cast<DWORD>(stored.size());
}

}  // namespace

LONG Registry::EnumKey(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize) {
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = Resolve(key, &node)) return rc;
    if (index >= node->keys.size()) return ERROR_NO_MORE_ITEMS;
    // The index counts in the sorted order of the map, walked from the start on each call. Adding
    // or deleting a key between calls shifts the indexes behind it.
    const std::u16string& stored = std::next(node->keys.begin(), index)->second->name;
    if (!NameFits(stored, nameSize)) {
        *nameSize = static_cast<DWORD>(stored.size() + 1);
        return ERROR_MORE_DATA;
    }
    CopyName(stored, name, nameSize);
    return ERROR_SUCCESS;
}

LONG Registry::EnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* size) {
    if (!name || !nameSize || (data && !size)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = Resolve(key, &node)) return rc;
    if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    const Node::Value& value = std::next(node->values.begin(), index)->second;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (type) *type = value.type;
    const bool nameFits = NameFits(value.name, nameSize);
    const bool dataFits = !data || *size >= needed;
    // Both buffers are judged before either is written, so one failed call tells the caller every
    // size it has to raise. *nameSize is left alone when the name would have fitted.
    if (!nameFits || !dataFits) {
        if (!nameFits) *nameSize = static_cast<DWORD>(value.name.size() + 1);
        if (size) *size = needed;
        return ERROR_MORE_DATA;
    }
    CopyName(value.name, name, nameSize);
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LONG Registry::CloseKey(HKEY key) {
    // The hive constants occupy no slot, so closing them is accepted and does nothing.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard lock(mutex_);
    HandleSlot* slot = SlotOf(key);
    if (!slot) return ERROR_INVALID_HANDLE;
    // May free the node, when its key was deleted and this was the last handle to it. Closing does
    // not go through Resolve, so handles to deleted keys can still be closed.
    slot->node.reset();
    freeSlots_.push_back(static_cast<std::uint32_t>(slot - handleSlots_.data()));
    --openHandles_;
    return ERROR_SUCCESS;
}

// The key is checked, but the whole registry is saved. The lock is released first because Save
// takes the same mutex, which is not recursive.
LONG Registry::FlushKey(HKEY key) {
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
    }
    return Save() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

std::string Registry::Dump() const {
    std::lock_guard lock(mutex_);
    std::string out;
    // The current user's hive comes first. This fixed order is part of the canonical text.
    for (const Node* root : {currentUser_.get(), localMachine_.get()}) {
        std::u16string path = root->name;
        DumpNode(*root, path, out);
    }
    return out;
}

void Registry::Load(std::string_view text) { LoadText(text, "registry text"); }

void Registry::LoadFile(const std::filesystem::path& file) {
    const std::optional<std::string> text = ReadHostFile(file);
    if (!text) throw std::runtime_error("cannot read " + file.string() + ": no such file");
    LoadText(*text, file.string());
}

// Merges the parsed keys into the trees: values of the same name are replaced, others stay. When
// the text repeats a value, the later one wins.
void Registry::LoadText(std::string_view text, const std::string& source) {
    // The whole text is checked before anything changes.
    const std::vector<detail::RegistryTextKey> keys = detail::ParseRegistryText(text, source);
    std::lock_guard lock(mutex_);
    for (const detail::RegistryTextKey& parsed : keys) {
        Node* node = parsed.hive == HKEY_LOCAL_MACHINE ? localMachine_.get() : currentUser_.get();
        for (const std::u16string& part : parsed.path) {
            auto it = node->keys.find(part);
            if (it == node->keys.end()) {
                it = node->keys.emplace(part, std::make_shared<Node>(part, node->hive, node)).first;
                ++keysAdded_;
            }
            node = it->second.get();
        }
        for (const detail::RegistryTextValue& value : parsed.values) {
            auto it = node->values.find(value.name);
            if (it == node->values.end()) {
                node->values.emplace(value.name, Node::Value{value.name, value.type, value.data});
            } else {
                it->second.type = value.type;
                it->second.data = value.data;
            }
        }
    }
    Touch();
}

void Registry::Clear() {
    std::lock_guard lock(mutex_);
    // The old roots are marked before they are replaced, so handles below them report deletion.
    // The hook is not told of this.
    MarkDeleted(*localMachine_);
    MarkDeleted(*currentUser_);
    ++keysRemoved_;
    // Handles of the old trees keep them alive, marked deleted.
    localMachine_ = NewRoot(HKEY_LOCAL_MACHINE);
    currentUser_ = NewRoot(HKEY_CURRENT_USER);
    Touch();
}

// saveMutex_ is held throughout, so two saves cannot write the file at the same time, while mutex_
// is held only briefly and other calls go on during the write. Where both are held, saveMutex_ is
// taken first.
bool Registry::Save(std::string* why) {
    if (folder_.empty()) return true;
    std::lock_guard saveLock(saveMutex_);
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (generation_ == savedGeneration_) return true;
        // Read before the dump, so a change in between is at worst written twice. If the
        // generation goes from 7 to 8 before Dump, 7 is recorded as saved and the next Save writes
        // again.
        generation = generation_;
    }
    const std::string text = Dump();
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    // The result of creating the folder is overwritten on purpose of order: if the folder is
    // absent, the write itself is what reports the failure.
    error = WriteHostFileSafely(FilePath(), text);
    if (error) {
        if (why) *why = "cannot write " + FilePath().string() + ": " + error.message();
        return false;
    }
    std::lock_guard lock(mutex_);
    if (generation > savedGeneration_) savedGeneration_ = generation;
    return true;
}

std::size_t Registry::OpenHandleCount() const {
    std::lock_guard lock(mutex_);
    return openHandles_;
}

void Registry::SetChangeHook(ChangeHook hook) {
    std::lock_guard lock(mutex_);
    // An empty function becomes a null pointer, which spares the changing calls from building
    // paths nobody receives.
    hook_ = hook ? std::make_shared<const ChangeHook>(std::move(hook)) : nullptr;
}

// ---- the platform's calls

namespace {
// Looked up anew on each call, so the functions below act on the device that is current at that
// moment.
Registry& Current() { return Device::Current().registry(); }
}  // namespace

// The unnamed parameters, here and in the functions below, are accepted and ignored.
LONG RegOpenKeyEx(HKEY key, const WCHAR* subKey, DWORD, REGSAM, PHKEY result) {
    return Current().OpenKey(key, subKey, result);
}

LONG RegCreateKeyEx(HKEY key, const WCHAR* subKey, DWORD, WCHAR*, DWORD, REGSAM, void*, PHKEY result,
                    DWORD* disposition) {
    return Current().CreateKey(key, subKey, result, disposition);
}

LONG RegQueryValueEx(HKEY key, const WCHAR* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    return Current().QueryValue(key, name, type, data, size);
}

LONG RegQueryValueAt(HKEY key, std::u16string_view subKey, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    return Current().QueryValueAt(key, subKey, name, type, data, size);
}

LONG RegSetValueEx(HKEY key, const WCHAR* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return Current().SetValue(key, name, type, data, size);
}

LONG RegDeleteValue(HKEY key, const WCHAR* name) { return Current().DeleteValue(key, name); }

LONG RegDeleteKey(HKEY key, const WCHAR* subKey) { return Current().DeleteKey(key, subKey); }

LONG RegEnumKeyEx(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD*, WCHAR* keyClass, DWORD* classSize,
                  void*) {
    const LONG rc = Current().EnumKey(key, index, name, nameSize);
    // The tree stores no key classes, so a caller that asks for one gets an empty string of length
    // 0.
    if (rc == ERROR_SUCCESS && keyClass && classSize && *classSize > 0) {
        keyClass[0] = 0;
        *classSize = 0;
    }
    return rc;
}

LONG RegEnumValue(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    return Current().EnumValue(key, index, name, nameSize, type, data, size);
}

LONG RegCloseKey(HKEY key) { return Current().CloseKey(key); }

LONG RegFlushKey(HKEY key) { return Current().FlushKey(key); }

}  // namespace ce
