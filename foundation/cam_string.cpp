/*
 * Keeps UTF-16 text in counted heap blocks, a header with the characters right behind it, while a
 * string object holds just the pointer to those characters. Copies share a block by raising its
 * count. Code that changes characters first moves to a private block when the present one is
 * shared or too small. Strings without a block point at one static empty record, which is neither
 * counted nor freed. Assignment, concatenation, trimming and formatting are built from the buffer
 * functions, and whoever replaces a block has to drop the old reference exactly once.
 */
#include "foundation/cam_string.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/cam_lib.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/text.h"

using ce::WCHAR;

namespace {

// The shared empty record. Constant-initialised so that strings built during static
// initialisation in other files can point at it.
struct EmptyRecord {
    CamStringData header;
    WCHAR terminator;
};
// Header() finds the record by stepping back sizeof(CamStringData) from the characters, so no
// padding may come between the two fields.
static_assert(offsetof(EmptyRecord, terminator) == sizeof(CamStringData));

// The count of -1 passes the "not shared" tests, but the capacity of 0 sends a write of one or
// more characters to a new block.
constinit EmptyRecord g_empty{{-1, 0, 0}, 0};

WCHAR* EmptyChars() { return &g_empty.terminator; }

std::atomic<void* (*)(std::size_t)> g_alloc{&std::malloc};
std::atomic<void (*)(void*)> g_free{&std::free};

// Counts may be dropped on other threads at any moment, so even a plain look goes through an
// atomic load; acquire pairs with their decrement before this thread writes in place.
std::int32_t Refs(CamStringData* data) {
    return std::atomic_ref<std::int32_t>(data->refs).load(std::memory_order_acquire);
}

// Seven extra units: the 12-byte header takes six and the terminator one. For n = 5 that is 12 * 2
// = 24 bytes. Widening before the addition keeps a large n from overflowing int.
std::size_t BlockBytes(int n) { return (static_cast<std::size_t>(n) + 7) * sizeof(WCHAR); }

// A count of 0 leaves both pointers untouched, so null text, which MeasureText counts as 0, may be
// passed on as it is.
void CopyChars(WCHAR* dest, const WCHAR* source, int count) {
    if (count > 0) CamMemMove(dest, source, static_cast<std::size_t>(count) * sizeof(WCHAR));
}

int MeasureText(const WCHAR* text) { return text ? static_cast<int>(ce::wcslen(text)) : 0; }

}  // namespace

CamStringAllocator CamStringSetAllocator(CamStringAllocator allocator) {
    CamStringAllocator previous{g_alloc.load(), g_free.load()};
    g_alloc.store(allocator.alloc ? allocator.alloc : &std::malloc);
    g_free.store(allocator.free ? allocator.free : &std::free);
    return previous;
}

void* CamMemMove(void* dest, const void* source, std::size_t bytes) { return std::memmove(dest, source, bytes); }

int CamAnsiToWide(WCHAR* dest, const char* source, int size) {
    // Given a size of 0, the platform call would return the room needed instead of converting.
    // That query stays open to callers that pass a null dest.
    if (size == 0 && dest) return 0;
    if (!source) {
        if (dest && size > 0) dest[0] = 0;
        return 0;
    }
    const int result = ce::MultiByteToWideChar(ce::CP_ACP, 0, source, -1, dest, size);
    if (result > 0 && dest) dest[result - 1] = 0;
    return result;
}

// ---- buffers

void CamString::AllocBuffer(int n) {
    if (n <= 0) {
        chars_ = EmptyChars();
        return;
    }
    auto* data = static_cast<CamStringData*>(g_alloc.load(std::memory_order_relaxed)(BlockBytes(n)));
    if (!data) {
        // Nothing in the program is prepared for a string that failed to grow.
        ce::OutputDebugString(u"CamString: out of memory\r\n");
        std::abort();
    }
    data->refs = 1;
    // The length is set at once although the characters are not written yet; the caller fills all
    // n or sets a shorter length.
    data->length = n;
    data->capacity = n;
    data->Chars()[n] = 0;
    chars_ = data->Chars();
}

void CamString::ReleaseData(CamStringData* data) {
    if (data == &g_empty.header) return;
    // The decrement returns the new count, so of several threads dropping references at once just
    // one sees 0 and frees the block.
    if (ce::InterlockedDecrement(&data->refs) < 1) g_free.load(std::memory_order_relaxed)(data);
}

void CamString::Release() {
    ReleaseData(Header());
    chars_ = EmptyChars();
}

// n must not exceed the capacity. A block of its own is kept even at length 0, so an empty string
// need not point at the shared record.
void CamString::SetLength(int n) {
    if (chars_ == EmptyChars()) return;
    Header()->length = n;
    chars_[n] = 0;
}

// For callers that replace the whole text: a block that is shared or too small is given up with
// its characters, not copied. A kept block still has its old length, so SetLength has to follow.
void CamString::AllocBeforeWrite(int n) {
    CamStringData* data = Header();
    if (Refs(data) < 2 && data->capacity >= n) return;
    Release();
    AllocBuffer(n);
}

void CamString::CopyBeforeWrite() {
    CamStringData* data = Header();
    if (Refs(data) <= 1) return;
    const int length = data->length;
    AllocBuffer(length);
    CopyChars(chars_, data->Chars(), length);
    // The old buffer is still shared, so dropping our reference cannot free it.
    ReleaseData(data);
}

void CamString::AllocCopy(CamString& dest, int count, int index) const {
    if (count <= 0) {
        dest.Release();
        return;
    }
    // dest may be this string.
    const WCHAR* source = chars_ + index;
    // The old block is released last, because source points into it when dest is this string.
    CamStringData* old = dest.Header();
    dest.AllocBuffer(count);
    CopyChars(dest.chars_, source, count);
    ReleaseData(old);
}

void CamString::AssignCopy(int n, const WCHAR* text) {
    AllocBeforeWrite(n);
    // The text may lie inside the buffer being kept.
    CopyChars(chars_, text, n);
    SetLength(n);
}

// The texts may lie in the string's present block, because it is neither written nor released
// here; the caller drops it afterwards. The new block fits the result exactly.
void CamString::ConcatCopy(int n1, const WCHAR* text1, int n2, const WCHAR* text2) {
    const int n = n1 + n2;
    if (n == 0) {
        chars_ = EmptyChars();
        return;
    }
    AllocBuffer(n);
    CopyChars(chars_, text1, n1);
    CopyChars(chars_ + n1, text2, n2);
}

void CamString::ConcatInPlace(int n, const WCHAR* text) {
    if (n == 0) return;
    CamStringData* data = Header();
    if (Refs(data) > 1 || data->length + n > data->capacity) {
        ConcatCopy(data->length, chars_, n, text);
        ReleaseData(data);
        return;
    }
    // Appending a string to itself works: with length 3 and capacity 6, characters 0 to 2 go to 3
    // to 5. On the path above, the old block lives until the copy is done.
    CopyChars(chars_ + data->length, text, n);
    SetLength(data->length + n);
}

WCHAR* CamString::BeginWrite(int n) {
    CamStringData* data = Header();
    if (Refs(data) < 2 && data->capacity >= n) return chars_;
    const int length = data->length;
    const int size = std::max(n, length);
    if (size <= 0) {
        // Reached when a shared block holds empty text and no room is asked for. The returned
        // pointer then leads to the shared empty record and must not be written through.
        Release();
        return chars_;
    }
    AllocBuffer(size);
    // The terminator is copied along, since AllocBuffer put one at index size. For "abc" and n =
    // 10 the text still ends at 3, and the length is set back from 10 to 3.
    CopyChars(chars_, data->Chars(), length + 1);
    Header()->length = length;
    ReleaseData(data);
    return chars_;
}

void CamString::EndWrite(int n) {
    CamStringData* data = Header();
    // Bounded, so that a caller that left the text unterminated cannot run past the block.
    if (n < 0) n = static_cast<int>(std::find(chars_, chars_ + data->capacity, WCHAR(0)) - chars_);
    SetLength(std::min(n, data->capacity));
}

// ---- construction and assignment

CamString::CamString() : chars_(EmptyChars()) {}

CamString::CamString(const CamString& source) : chars_(EmptyChars()) {
    CamStringData* data = source.Header();
    // The source holds a reference during the call, so its count cannot reach 0 before the
    // increment. The empty record takes the other branch, where copying 0 characters leaves this
    // string on that record.
    if (Refs(data) >= 0) {
        ce::InterlockedIncrement(&data->refs);
        chars_ = source.chars_;
    } else {
        AssignCopy(data->length, source.chars_);
    }
}

CamString::CamString(const WCHAR* text) : chars_(EmptyChars()) {
    if (!text) return;
    const auto value = reinterpret_cast<std::uintptr_t>(text);
    if (value < 0x10000) {
        LoadString(static_cast<ce::UINT>(value & 0xFFFF));
        return;
    }
    const int length = MeasureText(text);
    AllocBuffer(length);
    CopyChars(chars_, text, length);
}

CamString::CamString(const char* text) : chars_(EmptyChars()) {
    if (!text || !*text) return;
    const int length = static_cast<int>(std::strlen(text));
    // Room is taken by the byte count. A double-byte character fills two bytes but can give one
    // unit, so three bytes may end as length 2 with capacity 3; EndWrite(-1) finds the real
    // length.
    AllocBuffer(length);
    if (CamAnsiToWide(chars_, text, length + 1) == 0) chars_[0] = 0;
    EndWrite(-1);
}

CamString::~CamString() { ReleaseData(Header()); }

CamString& CamString::operator=(const CamString& source) {
    if (chars_ == source.chars_) return *this;
    CamStringData* mine = Header();
    CamStringData* theirs = source.Header();
    if ((Refs(mine) < 0 && mine != &g_empty.header) || Refs(theirs) < 0) {
        AssignCopy(theirs->length, source.chars_);
    } else {
        ce::InterlockedIncrement(&theirs->refs);
        Release();
        chars_ = source.chars_;
    }
    return *this;
}

CamString& CamString::operator=(const WCHAR* text) {
    AssignCopy(MeasureText(text), text);
    return *this;
}

CamString& CamString::operator=(const char* text) {
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    AllocBeforeWrite(length);
    // Without this exit the conversion would write a terminator through chars_, which may be the
    // shared empty record by now.
    if (length == 0) {
        SetLength(0);
        return *this;
    }
    if (CamAnsiToWide(chars_, text, length + 1) == 0) chars_[0] = 0;
    EndWrite(-1);
    return *this;
}

void CamString::Clear() {
    CamStringData* data = Header();
    if (data->length == 0) return;
    if (Refs(data) < 0) {
        SetLength(0);
    } else {
        Release();
    }
}

// ---- comparison

int CamString::Compare(const WCHAR* text) const {
    const std::u16string_view mine(chars_, static_cast<std::size_t>(Length()));
    const int result = mine.compare(text ? std::u16string_view(text) : std::u16string_view());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CamString::CompareNoCase(const WCHAR* text) const { return ce::wcsicmp(chars_, text ? text : u""); }

bool CamString::operator==(const CamString& other) const {
    if (chars_ == other.chars_) return true;
    return Length() == other.Length() &&
           std::equal(chars_, chars_ + Length(), other.chars_);
}

bool CamString::operator==(const WCHAR* text) const { return Compare(text) == 0; }

// ---- concatenation

CamString& CamString::operator+=(const WCHAR* text) {
    ConcatInPlace(MeasureText(text), text);
    return *this;
}

CamString& CamString::operator+=(WCHAR ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

CamString& CamString::operator+=(const CamString& other) {
    ConcatInPlace(other.Length(), other.chars_);
    return *this;
}

CamString operator+(const CamString& a, const CamString& b) {
    CamString result;
    // ConcatCopy does not release the block it replaces; here there is none, as result is still on
    // the uncounted empty record.
    result.ConcatCopy(a.Length(), a.chars_, b.Length(), b.chars_);
    return result;
}

CamString operator+(const CamString& a, const WCHAR* b) {
    CamString result;
    result.ConcatCopy(a.Length(), a.chars_, MeasureText(b), b);
    return result;
}

CamString operator+(const WCHAR* a, const CamString& b) {
    CamString result;
    result.ConcatCopy(MeasureText(a), a, b.Length(), b.chars_);
    return result;
}

// ---- search

int CamString::Find(WCHAR ch, int start) const {
    const int length = Length();
    if (start < 0) start = 0;
    if (start >= length) return -1;
    const WCHAR* end = chars_ + length;
    const WCHAR* found = std::find(static_cast<const WCHAR*>(chars_) + start, end, ch);
    return found == end ? -1 : static_cast<int>(found - chars_);
}

int CamString::Find(const WCHAR* text, int start) const {
    const int length = Length();
    if (start < 0) start = 0;
    // A start equal to the length is let through because empty text is found there: in "abc",
    // empty text from 3 gives 3.
    if (start > length) return -1;
    const std::u16string_view mine(chars_, static_cast<std::size_t>(length));
    const std::size_t found = mine.find(text ? std::u16string_view(text) : std::u16string_view(),
                                        static_cast<std::size_t>(start));
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

int CamString::FindAnyOf(const WCHAR* set) const {
    if (!set || !*set) return -1;
    const std::u16string_view mine(chars_, static_cast<std::size_t>(Length()));
    const std::size_t found = mine.find_first_of(set);
    return found == std::u16string_view::npos ? -1 : static_cast<int>(found);
}

// ---- extraction

CamString CamString::Substr(int first, int count) const {
    const int length = Length();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // Summed in 64 bits, as a count near the int limit would overflow. With length 5, Substr(3,
    // 10) is cut to 2 characters; Substr(7, 1) gets -2 here and 0 on the next line.
    if (static_cast<long long>(first) + count > length) count = length - first;
    if (first > length) count = 0;
    if (first == 0 && count == length) return *this;
    CamString result;
    AllocCopy(result, count, first);
    return result;
}

CamString CamString::Head(int count) const {
    if (count < 0) return CamString();
    if (count >= Length()) return *this;
    CamString result;
    AllocCopy(result, count, 0);
    return result;
}

CamString CamString::Tail(int count) const {
    if (count < 0) return CamString();
    const int length = Length();
    if (count >= length) return *this;
    CamString result;
    AllocCopy(result, count, length - count);
    return result;
}

// ---- modification

int CamString::Insert(int index, WCHAR ch) {
    CopyBeforeWrite();
    const int length = Length();
    index = std::clamp(index, 0, length);
    if (Capacity() < length + 1) {
        CamStringData* old = Header();
        AllocBuffer(length + 1);
        CopyChars(chars_, old->Chars(), length + 1);
        ReleaseData(old);
    }
    // Overlapping move up by one, without the terminator, which SetLength writes anew. In "abc"
    // with index 1, b and c go to 2 and 3, ch to 1, and the length becomes 4.
    CopyChars(chars_ + index + 1, chars_ + index, length - index);
    chars_[index] = ch;
    SetLength(length + 1);
    return length + 1;
}

void CamString::ToLower() {
    if (IsEmpty()) return;
    CopyBeforeWrite();
    for (int i = 0; i < Length(); ++i) chars_[i] = ce::towlower(chars_[i]);
}

void CamString::TrimEnd(WCHAR ch) {
    int length = Length();
    while (length > 0 && chars_[length - 1] == ch) --length;
    // Tested before the copy, so that a string with nothing to trim goes on sharing its block.
    if (length == Length()) return;
    CopyBeforeWrite();
    SetLength(length);
}

void CamString::TrimStart(WCHAR ch) {
    const int length = Length();
    int skip = 0;
    while (skip < length && chars_[skip] == ch) ++skip;
    if (skip == 0) return;
    CopyBeforeWrite();
    CopyChars(chars_, chars_ + skip, length - skip);
    SetLength(length - skip);
}

void CamString::TrimStartSpaces() {
    const int length = Length();
    int skip = 0;
    while (skip < length && ce::iswspace(chars_[skip])) ++skip;
    if (skip == 0) return;
    CopyBeforeWrite();
    CopyChars(chars_, chars_ + skip, length - skip);
    SetLength(length - skip);
}

// ---- formatting and resources

void CamString::FormatArgs(const WCHAR* format, ce::FormatArgs args) {
    // The formatter's result is exact, so no bound has to be guessed ahead of it. Like every
    // filled buffer, the text ends at its first 0 (a %c of 0 ends it there).
    // The result is built in this thread's scratch text, whose room stays for the next call
    // unless a huge one grew it.
    thread_local std::u16string scratch;
    scratch.clear();
    ce::FormatAppend(scratch, format ? format : u"", args);
    // Arguments may point into this string: its block is unchanged while the text is built in
    // scratch, and is written or replaced here.
    AssignCopy(MeasureText(scratch.c_str()), scratch.c_str());
    if (scratch.capacity() > 4096) std::u16string().swap(scratch);
}

bool CamString::LoadString(ce::UINT id) {
    const ce::HINSTANCE module = CamLib().resources;
    WCHAR local[256];
    int loaded = ce::LoadString(module, id, local, 256);
    if (loaded < 255) {
        AssignCopy(std::max(loaded, 0), local);
        return loaded > 0;
    }
    // Cut or exactly 255 long: load straight into our own buffer until the text stops short
    // of the size.
    int size = 512;
    for (;;) {
        WCHAR* buffer = BeginWrite(size - 1);
        loaded = ce::LoadString(module, id, buffer, size);
        // A cut text fills size - 1, a difference of 1. A text of 600 characters loads 511 with
        // size 512, then 600 with size 768, and the loop ends.
        if (size - loaded >= 2) break;
        size += 256;
    }
    EndWrite(-1);
    return !IsEmpty();
}
