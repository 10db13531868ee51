#include "foundation/cam_registry.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "foundation/cam_exception.h"
#include "platform/text.h"

ce::HKEY CamRegOpenKey(ce::HKEY root, const WCHAR* keyPath) {
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(root, keyPath, 0, ce::KEY_ALL_ACCESS, &key) != ce::ERROR_SUCCESS) return nullptr;
    return key;
}

ce::HKEY CamRegCreateKey(ce::HKEY root, const WCHAR* keyPath) {
    ce::HKEY key = nullptr;
    DWORD disposition = 0;
    if (ce::RegCreateKeyEx(root, keyPath, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ce::ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

namespace {
// Characters of a string query held on the stack; the program asks for 260 at most.
constexpr int kMaxQueryChars = 264;

// Queries go into local storage and reach the caller's only once type and size are right, so
// a value of another type never overwrites a default. Each runs on a query of the value
// (LONG(DWORD* type, BYTE* data, DWORD* size)): on an open key, or on a path in one call.
template <class Query>
bool DwordOf(const Query& query, DWORD& value) {
    DWORD local = 0;
    DWORD type = 0;
    DWORD size = sizeof local;
    if (query(&type, reinterpret_cast<ce::BYTE*>(&local), &size) != ce::ERROR_SUCCESS) return false;
    if (type != ce::REG_DWORD || size != sizeof local) return false;
    value = local;
    return true;
}

template <class Query>
bool BinaryOf(const Query& query, void* buffer, DWORD size) {
    if (!buffer) return false;
    ce::BYTE small[256];
    std::unique_ptr<ce::BYTE[]> large;
    ce::BYTE* local = small;
    if (size > sizeof small) {
        large.reset(new (std::nothrow) ce::BYTE[size]);
        if (!large) return false;
        local = large.get();
    }
    DWORD type = 0;
    DWORD got = size;
    if (query(&type, local, &got) != ce::ERROR_SUCCESS) return false;
    if (type != ce::REG_BINARY || got != size) return false;
    if (size) std::memcpy(buffer, local, size);
    return true;
}

template <class Query>
bool StringOf(const Query& query, CamString& result, int maxChars, const WCHAR* defaultText) {
    DWORD bytes = maxChars > 0 ? static_cast<DWORD>(maxChars) * 2 : 0;
    if (bytes == 0) {
        DWORD size = 0;
        if (query(nullptr, nullptr, &size) != ce::ERROR_SUCCESS) {
            result = defaultText;
            return false;
        }
        bytes = size + 16;
    }
    // Into a buffer of our own (on the stack for the usual paths and names): result keeps its
    // text until the query has succeeded, and then gets the text alone.
    const int chars = static_cast<int>(bytes / 2);
    WCHAR small[kMaxQueryChars + 1];
    std::unique_ptr<WCHAR[]> large;
    WCHAR* buffer = small;
    if (chars > kMaxQueryChars) {
        large.reset(new (std::nothrow) WCHAR[static_cast<std::size_t>(chars) + 1]);
        if (!large) {
            result = defaultText;
            return false;
        }
        buffer = large.get();
    }
    DWORD type = 0;
    DWORD got = static_cast<DWORD>(chars) * 2;
    if (query(&type, reinterpret_cast<ce::BYTE*>(buffer), &got) != ce::ERROR_SUCCESS || type != ce::REG_SZ) {
        result = defaultText;
        return false;
    }
    // The text ends at its first 0 within the bytes returned, never past them.
    buffer[got / 2] = 0;
    result = buffer;
    return true;
}

// The query of a value on an open key.
auto OnKey(ce::HKEY key, const WCHAR* name) {
    return [key, name](DWORD* type, ce::BYTE* data, DWORD* size) {
        return ce::RegQueryValueEx(key, name, nullptr, type, data, size);
    };
}

}  // namespace

bool CamRegQueryDword(ce::HKEY key, const WCHAR* name, DWORD& value) { return DwordOf(OnKey(key, name), value); }

bool CamRegSetDword(ce::HKEY key, const WCHAR* name, DWORD value) {
    return ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value) ==
           ce::ERROR_SUCCESS;
}

bool CamRegQueryBinary(ce::HKEY key, const WCHAR* name, void* buffer, DWORD size) {
    return BinaryOf(OnKey(key, name), buffer, size);
}

bool CamRegSetBinary(ce::HKEY key, const WCHAR* name, const void* data, DWORD size) {
    return ce::RegSetValueEx(key, name, 0, ce::REG_BINARY, static_cast<const ce::BYTE*>(data), size) ==
           ce::ERROR_SUCCESS;
}

bool CamRegQueryString(ce::HKEY key, const WCHAR* name, CamString& result, int maxChars, const WCHAR* defaultText) {
    return StringOf(OnKey(key, name), result, maxChars, defaultText);
}

bool CamRegSetString(ce::HKEY key, const WCHAR* name, const WCHAR* text) {
    if (!text) text = u"";
    const auto size = static_cast<DWORD>((ce::wcslen(text) + 1) * sizeof(WCHAR));
    return ce::RegSetValueEx(key, name, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(text), size) ==
           ce::ERROR_SUCCESS;
}

namespace {

// Where path's value name begins: after its last separator, 0 without one.
int NameStart(const CamString& path) {
    const WCHAR* text = path.CStr();
    int separator = path.Length() - 1;
    while (separator >= 0 && text[separator] != u'\\' && text[separator] != u'/' && text[separator] != u':') {
        --separator;
    }
    return separator + 1;
}

// The key path and the value name of a value's path, split as CamPathDirectory and
// CamPathFileName split it: the last separator is looked for from the end (the value name is
// short), the key path is copied into a buffer of its own for the usual lengths and the name is
// the path's own tail. Writes take it; reads take a view of the key path, uncopied.
class ValuePath {
public:
    explicit ValuePath(const CamString& path) {
        const WCHAR* text = path.CStr();
        const int start = NameStart(path);
        // Without a separator the key and the value have the same text.
        const int keyLength = start == 0 ? path.Length() : start - 1;
        m_pName = text + start;
        if (keyLength < kInline) {
            std::memcpy(m_key, text, static_cast<std::size_t>(keyLength) * sizeof(WCHAR));
            m_key[keyLength] = 0;
            m_pKey = m_key;
        } else {
            m_longKey = path.Head(keyLength);
            m_pKey = m_longKey;
        }
    }
    const WCHAR* Key() const { return m_pKey; }
    const WCHAR* Name() const { return m_pName; }

private:
    static constexpr int kInline = 264;
    WCHAR m_key[kInline];
    CamString m_longKey;
    const WCHAR* m_pKey;
    const WCHAR* m_pName;
};

// The query of a value by its path: one call that opens, queries and closes the key, so
// no key handle is made. A missing key fails the query.
class AtPath {
public:
    AtPath(const CamString& path, ce::HKEY root) : m_root(root) {
        const int start = NameStart(path);
        m_key = std::u16string_view(path.CStr(), static_cast<std::size_t>(start == 0 ? path.Length() : start - 1));
        m_pName = path.CStr() + start;
    }
    ce::LONG operator()(DWORD* type, ce::BYTE* data, DWORD* size) const {
        return ce::RegQueryValueAt(m_root, m_key, m_pName, type, data, size);
    }

private:
    const ce::HKEY m_root;
    std::u16string_view m_key;
    const WCHAR* m_pName;
};

template <class Set>
bool OnCreatedKey(const CamString& path, ce::HKEY root, Set set) {
    const ValuePath split(path);
    const ce::HKEY key = CamRegCreateKey(root, split.Key());
    if (!key) return false;
    const bool done = set(key, split.Name());
    ce::RegCloseKey(key);
    return done;
}

}  // namespace

bool CamRegReadDword(const CamString& path, DWORD* value, ce::HKEY root) {
    if (!value) return false;
    return DwordOf(AtPath(path, root), *value);
}

bool CamRegWriteDword(const CamString& path, DWORD value, ce::HKEY root) {
    return OnCreatedKey(path, root,
                        [&](ce::HKEY key, const WCHAR* name) { return CamRegSetDword(key, name, value); });
}

bool CamRegReadBinary(const CamString& path, void* buffer, DWORD size, ce::HKEY root) {
    return BinaryOf(AtPath(path, root), buffer, size);
}

bool CamRegWriteBinary(const CamString& path, const void* data, DWORD size, ce::HKEY root) {
    return OnCreatedKey(path, root,
                        [&](ce::HKEY key, const WCHAR* name) { return CamRegSetBinary(key, name, data, size); });
}

bool CamRegReadString(const CamString& path, CamString& result, int maxChars, const WCHAR* defaultText, ce::HKEY root) {
    // A missing key fails the query, which assigns the default.
    return StringOf(AtPath(path, root), result, maxChars, defaultText);
}

bool CamRegWriteString(const CamString& path, const WCHAR* text, ce::HKEY root) {
    return OnCreatedKey(path, root,
                        [&](ce::HKEY key, const WCHAR* name) { return CamRegSetString(key, name, text); });
}
