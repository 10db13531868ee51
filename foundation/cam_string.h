// CamString: the program's one text type. A UTF-16 string with value semantics whose copies
// share one reference-counted buffer; the characters are copied only before a write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/format.h"
#include "platform/types.h"

// Stands in front of the characters in the same heap block; the characters follow directly and
// are always terminated at index length.
struct CamStringData {
    std::int32_t refs;      // below 0: never shared, never freed through the count
    std::int32_t length;    // characters, without the terminator
    std::int32_t capacity;  // characters that fit, without the terminator

    ce::WCHAR* Chars() { return reinterpret_cast<ce::WCHAR*>(this + 1); }
};
static_assert(sizeof(CamStringData) == 12);

class CamString {
public:
    CamString();
    CamString(const CamString& source);
    // Null gives the empty string; a pointer value below 0x10000 is a string-resource id.
    CamString(const ce::WCHAR* text);
    // 8-bit text in the system code page.
    CamString(const char* text);
    ~CamString();

    CamString& operator=(const CamString& source);
    CamString& operator=(const ce::WCHAR* text);
    CamString& operator=(const char* text);

    // Drops the reference and becomes the empty string.
    void Release();
    static void ReleaseData(CamStringData* data);
    void Clear();

    int Length() const { return Header()->length; }
    int Capacity() const { return Header()->capacity; }
    bool IsEmpty() const { return Length() == 0; }
    const ce::WCHAR* CStr() const { return chars_; }
    // No bounds check: index must be below the length.
    ce::WCHAR CharAt(int index) const { return chars_[index]; }
    CamStringData* Header() const {
        return reinterpret_cast<CamStringData*>(reinterpret_cast<char*>(chars_) - sizeof(CamStringData));
    }
    operator const ce::WCHAR*() const { return chars_; }

    // Ordinal on UTF-16 code units; null text counts as empty.
    int Compare(const ce::WCHAR* text) const;
    int CompareNoCase(const ce::WCHAR* text) const;
    bool operator==(const CamString& other) const;
    bool operator==(const ce::WCHAR* text) const;
    bool operator!=(const CamString& other) const { return !(*this == other); }
    bool operator!=(const ce::WCHAR* text) const { return !(*this == text); }
    friend bool operator==(const ce::WCHAR* text, const CamString& s) { return s == text; }
    friend bool operator!=(const ce::WCHAR* text, const CamString& s) { return !(s == text); }

    CamString& operator+=(const ce::WCHAR* text);
    CamString& operator+=(ce::WCHAR ch);
    CamString& operator+=(const CamString& other);
    friend CamString operator+(const CamString& a, const CamString& b);
    friend CamString operator+(const CamString& a, const ce::WCHAR* b);
    friend CamString operator+(const ce::WCHAR* a, const CamString& b);
    // Without these, the conversion to a pointer would make s + u'x' pointer arithmetic.
    friend CamString operator+(const CamString&, ce::WCHAR) = delete;
    friend CamString operator+(ce::WCHAR, const CamString&) = delete;

    // Indexes in characters; -1 for none.
    int Find(ce::WCHAR ch, int start = 0) const;
    int Find(const ce::WCHAR* text, int start = 0) const;
    int FindAnyOf(const ce::WCHAR* set) const;

    // Counts and positions are clamped; a result that is the whole string shares its buffer.
    CamString Substr(int first, int count) const;
    CamString Head(int count) const;
    CamString Tail(int count) const;

    // Returns the new length.
    int Insert(int index, ce::WCHAR ch);
    void ToLower();
    void TrimEnd(ce::WCHAR ch);
    void TrimStart(ce::WCHAR ch);
    void TrimStartSpaces();

    // A private buffer of at least n characters holding the current text.
    ce::WCHAR* BeginWrite(int n);
    // Sets the length (n = -1: up to the first 0) and terminates.
    void EndWrite(int n = -1);

    // The exact result of the platform's formatter, up to its first 0 character.
    template <class... A>
    void Format(const ce::WCHAR* format, const A&... args) {
        FormatArgs(format, ce::FormatArgList<A...>(args...));
    }
    void FormatArgs(const ce::WCHAR* format, ce::FormatArgs args);

    // From the resource module in CamLib(); true when a non-empty string was loaded.
    bool LoadString(ce::UINT id);

    // Building blocks for the rest of the library. AllocBuffer and ConcatCopy point the string
    // at a new buffer without dropping the reference it held: release first, or keep the old
    // header and release it after copying out of it.
    void AllocBuffer(int n);
    void AllocBeforeWrite(int n);
    void CopyBeforeWrite();
    // Gives dest a private copy of count characters from index.
    void AllocCopy(CamString& dest, int count, int index) const;
    void AssignCopy(int n, const ce::WCHAR* text);
    void ConcatCopy(int n1, const ce::WCHAR* text1, int n2, const ce::WCHAR* text2);
    void ConcatInPlace(int n, const ce::WCHAR* text);

private:
    // Length and terminator, leaving the shared empty record untouched (it may be read on any
    // thread, so not even its terminator is rewritten).
    void SetLength(int n);

    ce::WCHAR* chars_;
};
static_assert(sizeof(CamString) == sizeof(void*));

// Converts 8-bit text in the system code page into a buffer of size characters. Returns the
// count converted including the terminator, 0 on failure.
int CamAnsiToWide(ce::WCHAR* dest, const char* source, int size);

// Overlapping byte move.
void* CamMemMove(void* dest, const void* source, std::size_t bytes);

// Where string blocks come from; tests count or fail allocations here. Both functions must
// work on the same heap as malloc/free unless no block is alive when they are swapped.
struct CamStringAllocator {
    void* (*alloc)(std::size_t bytes);
    void (*free)(void* block);
};
// Returns the previous pair; nulls restore malloc and free.
CamStringAllocator CamStringSetAllocator(CamStringAllocator allocator);
