/*
 * Tests a wide string whose copies share one counted block until one of them is written. The
 * fixture swaps in a counting allocator and a module with string resources, then puts the earlier
 * allocator back. Since equal text does not show whether a buffer was shared, copied or reused,
 * the tests also compare character pointers, the count in the header, the capacity and the
 * allocation totals. Most of them run a table of small cases, often lambdas, through one set of
 * checks.
 */
#include "foundation/cam_string.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cam_lib.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::WCHAR;
using ce::test::DeviceTest;

// Code that passes a string where wide text is expected relies on this implicit conversion, so
// losing it should stop the build here.
static_assert(std::is_convertible_v<CamString, const WCHAR*>);

// Converts by the stored length instead of stopping at the terminator, so a wrong length shows up
// in the compared text.
std::string U8(const CamString& s) {
    return ce::WideToUtf8(std::u16string_view(s.CStr(), static_cast<std::size_t>(s.Length())));
}
std::string U8(std::u16string_view s) { return ce::WideToUtf8(s); }
std::string U8(const WCHAR* s) { return ce::WideToUtf8(s); }

// Recognisable all the way to its last character, so a cut shows.
std::u16string Pattern(int n) {
    // The letters repeat every 26 and the last character is '#'. For n = 254 there are 253
    // letters, the last an 's', then '#'. For n = 0 the text is empty.
    std::u16string text;
    for (int i = 0; i < n - 1; ++i) text.push_back(static_cast<WCHAR>(u'a' + i % 26));
    if (n > 0) text.push_back(u'#');
    return text;
}

// The pointer outlives the temporary it is taken from because empty strings point at one shared
// record that is not freed with them. Comparing against it tells that record from a private buffer
// of length zero.
const WCHAR* EmptyChars() {
    static const WCHAR* chars = CamString().CStr();
    return chars;
}

// Every block goes through here during a test: sizes asked for, frees, and the frees of one
// watched block.
struct Heap {
    // Guards the vector of sizes. The counters are atomic instead, because the thread test
    // allocates and frees on several threads at once.
    static inline std::mutex mutex;
    static inline std::vector<std::size_t> sizes;
    static inline std::atomic<int> allocs{0};
    static inline std::atomic<int> frees{0};
    // A test sets this to a header address, since the header is the start of the block that Free
    // receives.
    static inline std::atomic<void*> watched{nullptr};
    static inline std::atomic<int> watchedFrees{0};

    static void* Alloc(std::size_t bytes) {
        {
            std::lock_guard lock(mutex);
            sizes.push_back(bytes);
        }
        ++allocs;
        return std::malloc(bytes);
    }
    static void Free(void* block) {
        ++frees;
        // The address is compared while the block still exists; once freed, malloc could hand the
        // same address out again.
        if (block == watched.load()) ++watchedFrees;
        std::free(block);
    }
    // Runs before the allocator is installed, so a test's counts begin at zero with its own first
    // block.
    static void Reset() {
        std::lock_guard lock(mutex);
        sizes.clear();
        allocs = 0;
        frees = 0;
        watched = nullptr;
        watchedFrees = 0;
    }
    // The size most recently asked for, or 0 when nothing has been allocated since Reset.
    static std::size_t LastSize() {
        std::lock_guard lock(mutex);
        return sizes.empty() ? 0 : sizes.back();
    }
    // Blocks handed out and not yet given back. The two counters are read one after the other, so
    // the result is exact just when no other thread is allocating or freeing.
    static int Live() { return allocs - frees; }
};

// A 12-byte header plus n characters and a terminator of 2 bytes each: 12 + 2 * (n + 1) = (n + 7)
// * 2. Four characters need 22 bytes.
constexpr std::size_t BlockSize(int n) { return (static_cast<std::size_t>(n) + 7) * 2; }

// The ids all lie below 0x10000, so they can also be passed in place of a text pointer. kEmptyText
// is in the table with an empty text, while kMissing is not in it at all.
constexpr ce::UINT kById = 2001;
constexpr ce::UINT kEmptyText = 3000;
constexpr ce::UINT kMissing = 9999;

// Strings local to a test body are destroyed before TearDown, so their blocks go back to the
// allocator that made them.
class CamStringTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ce::StringTable strings;
        strings[kById] = u"Loaded by id";
        strings[kEmptyText] = u"";
        // Each id equals the length of its text. The lengths sit on and around the points where
        // LoadString changes its buffer.
        for (int n : {254, 255, 511, 600}) strings[static_cast<ce::UINT>(n)] = Pattern(n);
        module_ = device().modules().Add(u"CamStringTest.dll", strings);
        CamLibReset();
        // Set after CamLibReset, so the reset cannot undo it.
        CamLib().resources = module_;
        Heap::Reset();
        // The earlier allocator is kept so that TearDown can put it back; without that, later
        // tests would run on these counters.
        previous_ = CamStringSetAllocator({&Heap::Alloc, &Heap::Free});
    }
    void TearDown() override {
        CamStringSetAllocator(previous_);
        // The module came from the device, so the library state is reset before the base class
        // tears the device down.
        CamLibReset();
        DeviceTest::TearDown();
    }

    ce::HMODULE module_ = nullptr;
    CamStringAllocator previous_{};
};

// ---- layout and the shared empty record

TEST_F(CamStringTest, BlockIsHeaderThenTerminatedCharacters) {
    CamString s(u"abcd");
    ASSERT_EQ(Heap::allocs, 1);
    EXPECT_EQ(Heap::LastSize(), BlockSize(4));
    // Both pointers are cast to char so that the distance is counted in bytes. BlockSize relies on
    // this 12.
    EXPECT_EQ(reinterpret_cast<const char*>(s.CStr()), reinterpret_cast<const char*>(s.Header()) + 12);
    EXPECT_EQ(s.Header()->refs, 1);
    EXPECT_EQ(s.Header()->length, 4);
    EXPECT_EQ(s.Header()->capacity, 4);
    EXPECT_EQ(s.CStr()[4], 0);
    // Passed where a terminated wide string is expected.
    EXPECT_EQ(ce::wcslen(s), 4u);
    EXPECT_EQ(s.CharAt(2), u'c');
}

// Each lambda reaches an empty result by another route, and all must end at the same shared record
// with nothing left allocated. Clear on a nonempty string drops its buffer to get there, whereas
// assigning empty text to a private buffer keeps it, as a later test shows.
TEST_F(CamStringTest, EmptyResultsAreTheSharedEmptyRecord) {
    struct Case {
        const char* name;
        std::function<CamString()> make;
    };
    const Case cases[] = {
        {"default", [] { return CamString(); }},
        {"null wide text", [] { return CamString(static_cast<const WCHAR*>(nullptr)); }},
        {"empty wide text", [] { return CamString(u""); }},
        {"null 8-bit text", [] { return CamString(static_cast<const char*>(nullptr)); }},
        {"empty 8-bit text", [] { return CamString(""); }},
        {"copy of empty", [] { CamString e; CamString c(e); return c; }},
        {"empty assigned to empty", [] { CamString a, b; a = b; return a; }},
        {"Head(-1)", [] { return CamString(u"abc").Head(-1); }},
        {"Head(0)", [] { return CamString(u"abc").Head(0); }},
        {"Tail(-1)", [] { return CamString(u"abc").Tail(-1); }},
        {"Substr(5,2) of abc", [] { return CamString(u"abc").Substr(5, 2); }},
        {"Substr(1,0)", [] { return CamString(u"abc").Substr(1, 0); }},
        {"Clear", [] { CamString s(u"abc"); s.Clear(); return s; }},
        {"Clear of a shared buffer", [] { CamString s(u"abc"); CamString t(s); t.Clear(); return t; }},
        {"Release", [] { CamString s(u"abc"); s.Release(); return s; }},
        {"empty + empty", [] { return CamString() + u""; }},
        {"null + empty", [] { return static_cast<const WCHAR*>(nullptr) + CamString(); }},
        {"append nothing", [] { CamString s; s += u""; s += static_cast<const WCHAR*>(nullptr); s += CamString(); return s; }},
        {"empty format", [] { CamString s; s.Format(u""); return s; }},
        {"missing resource", [] { CamString s; s.LoadString(kMissing); return s; }},
        {"8-bit empty assigned", [] { CamString s; s = ""; return s; }},
        {"BeginWrite(0)", [] { CamString s; s.BeginWrite(0); s.EndWrite(-1); return s; }},
        {"trims of empty", [] { CamString s; s.TrimEnd(u' '); s.TrimStart(u' '); s.TrimStartSpaces(); s.ToLower(); return s; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CamString s = c.make();
            EXPECT_EQ(s.CStr(), EmptyChars());
            // A count of -1 marks the record as uncounted. Copying and assigning below must leave
            // it at -1, or releases could one day bring it to zero.
            EXPECT_EQ(s.Header()->refs, -1);
            EXPECT_EQ(s.Length(), 0);
            EXPECT_EQ(s.Capacity(), 0);
            EXPECT_TRUE(s.IsEmpty());
            EXPECT_EQ(s.CStr()[0], 0);
            CamString copy(s);
            CamString assigned;
            assigned = s;
            EXPECT_EQ(copy.CStr(), EmptyChars());
            EXPECT_EQ(assigned.CStr(), EmptyChars());
            EXPECT_EQ(s.Header()->refs, -1);
        }
        // The strings of this row are gone by now, so blocks made on the way, such as the one for
        // "abc", must have been freed.
        EXPECT_EQ(Heap::Live(), 0);
    }
    EXPECT_EQ(CamString().Header()->refs, -1);
}

// ---- sharing and copy on write

TEST_F(CamStringTest, CopiesShareUntilOneIsWritten) {
    CamString s1(u"hello");
    CamString s2;
    s2 = s1;
    CamString s3(s1);
    EXPECT_EQ(s2.CStr(), s1.CStr());
    EXPECT_EQ(s3.CStr(), s1.CStr());
    EXPECT_EQ(s1.Header()->refs, 3);
    // Three strings and one block: copying and assigning raised the count and allocated nothing.
    EXPECT_EQ(Heap::allocs, 1);

    // The write moves s2 to its own block of exactly 6 characters and takes it off the old count,
    // which drops from 3 to 2.
    s2 += u'!';
    EXPECT_EQ(U8(s1), "hello");
    EXPECT_EQ(U8(s2), "hello!");
    EXPECT_NE(s2.CStr(), s1.CStr());
    EXPECT_EQ(s1.Header()->refs, 2);
    EXPECT_EQ(s2.Header()->refs, 1);
    EXPECT_EQ(s2.Capacity(), 6);
    EXPECT_EQ(Heap::LastSize(), BlockSize(6));

    const CamString& self = s3;
    s3 = self;  // assigning to itself
    s3 = s1;  // already the same buffer
    // Neither assignment above may change the count: one left too high would leak the block, one
    // too low would free it early.
    EXPECT_EQ(s1.Header()->refs, 2);
    // s3 leaves one block for the other, so the first count goes from 2 to 1 and the second from 1
    // to 2.
    s3 = s2;
    EXPECT_EQ(s1.Header()->refs, 1);
    EXPECT_EQ(s2.Header()->refs, 2);

    const int frees = Heap::frees;
    s1.Release();
    // s1 was the last holder, so its release frees the block, exactly once.
    EXPECT_EQ(Heap::frees, frees + 1);
    EXPECT_EQ(s1.CStr(), EmptyChars());
}

TEST_F(CamStringTest, WritesToASharedCopyLeaveTheOthersAlone) {
    struct Case {
        const char* name;
        std::function<void(CamString&)> write;
        const char* expected;
    };
    // The trims belong here as well: shortening a text still writes a terminator or moves
    // characters, which would damage the original if done in the shared block. In the last row
    // BeginWrite keeps the old text, and EndWrite(1) then cuts it to the "X" just written.
    const Case cases[] = {
        {"append text", [](CamString& s) { s += u"++"; }, " Mixed Case\"++"},
        {"append string", [](CamString& s) { s += CamString(u"!"); }, " Mixed Case\"!"},
        {"insert", [](CamString& s) { s.Insert(1, u'_'); }, " _Mixed Case\""},
        {"lower", [](CamString& s) { s.ToLower(); }, " mixed case\""},
        {"trim end", [](CamString& s) { s.TrimEnd(u'"'); }, " Mixed Case"},
        {"trim start", [](CamString& s) { s.TrimStart(u' '); }, "Mixed Case\""},
        {"trim spaces", [](CamString& s) { s.TrimStartSpaces(); }, "Mixed Case\""},
        {"assign wide", [](CamString& s) { s = u"new"; }, "new"},
        {"assign 8-bit", [](CamString& s) { s = "new"; }, "new"},
        {"clear", [](CamString& s) { s.Clear(); }, ""},
        {"format", [](CamString& s) { s.Format(u"%d", 5); }, "5"},
        {"load", [](CamString& s) { s.LoadString(kById); }, "Loaded by id"},
        {"write buffer", [](CamString& s) { s.BeginWrite(3)[0] = u'X'; s.EndWrite(1); }, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CamString original(u" Mixed Case\"");
        CamString copy(original);
        c.write(copy);
        EXPECT_EQ(U8(copy), c.expected);
        EXPECT_EQ(U8(original), " Mixed Case\"");
        // The copy must also have let go of the original's block, so the count is back from 2 to
        // 1.
        EXPECT_EQ(original.Header()->refs, 1);
    }
}

// A result that covers the whole source is a plain shared copy. Arguments are clamped first:
// Substr(-3, 11) on 6 characters becomes start 0 and count 6, which is everything.
TEST_F(CamStringTest, WholeResultsShareTheSourceBuffer) {
    struct Case {
        const char* name;
        std::function<CamString(const CamString&)> take;
    };
    const Case cases[] = {
        {"Substr(0, length)", [](const CamString& s) { return s.Substr(0, s.Length()); }},
        {"Substr(-3, length + 5)", [](const CamString& s) { return s.Substr(-3, s.Length() + 5); }},
        {"Head(length)", [](const CamString& s) { return s.Head(s.Length()); }},
        {"Head(length + 1)", [](const CamString& s) { return s.Head(s.Length() + 1); }},
        {"Tail(length)", [](const CamString& s) { return s.Tail(s.Length()); }},
        {"Tail(length + 3)", [](const CamString& s) { return s.Tail(s.Length() + 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CamString source(u"abcdef");
        CamString result = c.take(source);
        EXPECT_EQ(result.CStr(), source.CStr());
        EXPECT_EQ(source.Header()->refs, 2);
    }
}

// A negative count marks a buffer that must stay with its string: others copy its characters, and
// assignments to it write into its own memory.
TEST_F(CamStringTest, NegativeCountBufferIsCopiedNotShared) {
    CamString locked(u"locked text");
    const WCHAR* own = locked.CStr();
    // The header is the address that Free will see, so the counter follows this one block to the
    // end of the test.
    Heap::watched = locked.Header();
    // The test sets the mark by hand, directly in the header.
    locked.Header()->refs = -1;
    {
        CamString copy(locked);
        EXPECT_NE(copy.CStr(), own);
        EXPECT_EQ(U8(copy), "locked text");
        EXPECT_EQ(copy.Header()->refs, 1);

        CamString other(u"abc");
        other = locked;  // copies into other's buffer, which is too small: a new one
        EXPECT_NE(other.CStr(), own);
        EXPECT_EQ(other.Header()->refs, 1);

        CamString small(u"xyz");
        locked = small;  // copies into the locked buffer, which keeps its memory
        EXPECT_EQ(locked.CStr(), own);
        EXPECT_EQ(U8(locked), "xyz");
        EXPECT_EQ(small.Header()->refs, 1);
        EXPECT_EQ(locked.Header()->refs, -1);
    }
    locked.Clear();
    EXPECT_EQ(locked.CStr(), own);
    EXPECT_EQ(locked.Length(), 0);
    // The capacity is still that of the 11 characters in "locked text". Clear sets the length to 0
    // but keeps this buffer, where an ordinary one would be given up.
    EXPECT_EQ(locked.Capacity(), 11);
    EXPECT_EQ(locked.CStr()[0], 0);
    EXPECT_EQ(Heap::watchedFrees, 0);
    // Release frees the block in spite of its negative count, and does so once.
    locked.Release();
    EXPECT_EQ(Heap::watchedFrees, 1);
}

TEST_F(CamStringTest, EmptyTextAssignedIntoAPrivateBufferKeepsIt) {
    CamString s(u"abc");
    const WCHAR* own = s.CStr();
    // Empty text is copied into the private buffer like any other text that fits, so the 3
    // characters of room remain.
    s = u"";
    EXPECT_EQ(s.CStr(), own);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 3);
    EXPECT_EQ(s.CStr()[0], 0);
    s.Clear();  // nothing to clear
    EXPECT_EQ(s.CStr(), own);
    // The empty record has a count of -1 and so falls under the rule for negative counts: its zero
    // characters are copied into the existing buffer.
    s = CamString();  // the empty record is copied, not shared
    EXPECT_EQ(s.CStr(), own);
    CamString t(s);  // a zero-length private buffer is shared like any other
    EXPECT_EQ(t.CStr(), own);
    EXPECT_EQ(s.Header()->refs, 2);
    // The write separates t from s, and its new buffer is sized for the 2 characters it now holds,
    // not for the old capacity of 3.
    t += u"xy";
    EXPECT_EQ(U8(t), "xy");
    EXPECT_EQ(t.Capacity(), 2);
    EXPECT_EQ(s.Length(), 0);
}

// ---- exact-size growth

TEST_F(CamStringTest, AppendsGrowToExactlyTheNewLength) {
    // One string goes through all the steps, so each row builds on the one before and the order
    // cannot be changed.
    struct Step {
        const char* name;
        std::function<void(CamString&)> op;
        const char* text;
        int capacity;
        bool newBuffer;
    };
    // Growth adds no spare room. BeginWrite(10) makes room for 4 more characters, so "ghij" stays
    // in place, while the 11th and the 12th each need a new block. Appending the string to itself
    // reads from the block being replaced, so that block must last until its 12 characters have
    // been copied twice.
    const Step steps[] = {
        {"char", [](CamString& s) { s += u'd'; }, "abcd", 4, true},
        {"string", [](CamString& s) { s += CamString(u"ef"); }, "abcdef", 6, true},
        {"room made", [](CamString& s) { s.BeginWrite(10); s.EndWrite(-1); }, "abcdef", 10, true},
        {"fits", [](CamString& s) { s += u"ghij"; }, "abcdefghij", 10, false},
        {"full", [](CamString& s) { s += u'k'; }, "abcdefghijk", 11, true},
        {"full again", [](CamString& s) { s += u'l'; }, "abcdefghijkl", 12, true},
        {"self", [](CamString& s) { s += s; }, "abcdefghijklabcdefghijkl", 24, true},
        {"nothing", [](CamString& s) { s += u""; }, "abcdefghijklabcdefghijkl", 24, false},
    };
    CamString s(u"abc");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const WCHAR* before = s.CStr();
        const int allocs = Heap::allocs;
        step.op(s);
        EXPECT_EQ(U8(s), step.text);
        EXPECT_EQ(s.Capacity(), step.capacity);
        // The old text has to be copied into the new block, so both exist at the same time and
        // their addresses differ.
        EXPECT_EQ(s.CStr() != before, step.newBuffer);
        if (step.newBuffer) {
            EXPECT_EQ(Heap::LastSize(), BlockSize(step.capacity));
        } else {
            EXPECT_EQ(Heap::allocs, allocs);
        }
        // One live block after each step means the replaced one was freed.
        EXPECT_EQ(Heap::Live(), 1);
    }
}

TEST_F(CamStringTest, ConcatenationMakesAnExactBuffer) {
    const CamString a(u"file");
    const CamString b(u".jpg");
    // A typed null picks the wide-text operators; a bare nullptr would not say which overload is
    // meant.
    const WCHAR* const none = nullptr;
    struct Case {
        const char* name;
        std::function<CamString()> make;
        const char* expected;
    };
    const Case cases[] = {
        {"string + string", [&] { return a + b; }, "file.jpg"},
        {"string + text", [&] { return a + u"_001"; }, "file_001"},
        {"text + string", [&] { return u"\\" + a; }, "\\file"},
        {"string + null", [&] { return a + none; }, "file"},
        {"null + string", [&] { return none + b; }, ".jpg"},
        {"empty + string", [&] { return CamString() + b; }, ".jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CamString s = c.make();
        EXPECT_EQ(U8(s), c.expected);
        // Both operands must be measured before the allocation, since the result has no spare
        // room.
        EXPECT_EQ(s.Capacity(), s.Length());
        EXPECT_EQ(s.Header()->refs, 1);
        // Even when one side is null or empty, the result gets its own buffer instead of sharing
        // the other operand's.
        EXPECT_NE(s.CStr(), a.CStr());
        EXPECT_NE(s.CStr(), b.CStr());
    }
    EXPECT_EQ(a.Header()->refs, 1);
}

// An index below 0 goes to the front and one past the end to the back, so -5 gives "Xabc" and 99
// gives "abcX". The return value is the new length.
TEST_F(CamStringTest, InsertClampsAndGrowsByOne) {
    struct Case {
        const char16_t* text;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {u"abc", -5, "Xabc"}, {u"abc", 0, "Xabc"}, {u"abc", 1, "aXbc"},
        {u"abc", 3, "abcX"},  {u"abc", 99, "abcX"}, {u"", 0, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CamString s(c.text);
        const int length = s.Insert(c.index, u'X');
        EXPECT_EQ(length, s.Length());
        EXPECT_EQ(U8(s), c.expected);
        EXPECT_EQ(s.Capacity(), s.Length());
        EXPECT_EQ(s.CStr()[s.Length()], 0);
    }
    // With room the buffer stays.
    CamString s(u"ac");
    // Makes room for 8 while the text stays at 2 characters, so the insert below can shift the
    // tail within the same buffer.
    s.BeginWrite(8);
    s.EndWrite(-1);
    const WCHAR* own = s.CStr();
    EXPECT_EQ(s.Insert(1, u'b'), 3);
    EXPECT_EQ(U8(s), "abc");
    EXPECT_EQ(s.CStr(), own);
    EXPECT_EQ(s.Capacity(), 8);
}

TEST_F(CamStringTest, BeginWriteKeepsTheTextAndEndWriteSetsTheLength) {
    CamString s(u"hello");
    CamString shared(s);
    // The 2 asked for is less than the 5 characters held, and since the text must survive, the
    // capacity becomes 5.
    WCHAR* buffer = s.BeginWrite(2);  // shared: a private copy of max(2, length)
    EXPECT_NE(buffer, shared.CStr());
    EXPECT_EQ(s.Capacity(), 5);
    EXPECT_EQ(U8(s), "hello");
    EXPECT_EQ(shared.Header()->refs, 1);
    EXPECT_EQ(s.BeginWrite(5), buffer);  // private with room: itself

    // Growing may move the text to another block, so the pointer from the earlier call must not be
    // used afterwards.
    buffer = s.BeginWrite(20);
    EXPECT_EQ(s.Capacity(), 20);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(U8(s), "hello");
    // Eight characters with a zero at index 2. EndWrite(-1) measures up to that zero and gives
    // length 2.
    std::u16string_view(u"hi\0there", 8).copy(buffer, 8);
    s.EndWrite(-1);
    EXPECT_EQ(U8(s), "hi");
    s.BeginWrite(20);
    // An explicit length is taken as it is: 7 counts the zero at index 2, and the terminator
    // written at index 7 replaces the last 'e'.
    s.EndWrite(7);
    EXPECT_EQ(s.Length(), 7);
    EXPECT_EQ(s.CStr()[7], 0);
    EXPECT_EQ(U8(shared), "hello");
}

// ---- resources

TEST_F(CamStringTest, LoadStringComesOutWhole) {
    struct Case {
        ce::UINT id;
        std::u16string expected;
        bool loaded;
        int capacity;  // 254 goes the short way; 255 and longer through the growing buffer
    };
    const Case cases[] = {
        {kById, u"Loaded by id", true, 12}, {254, Pattern(254), true, 254},
        {255, Pattern(255), true, 511},     {511, Pattern(511), true, 767},
        {600, Pattern(600), true, 767},     {kMissing, u"", false, 0},
        {kEmptyText, u"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CamString s;
        EXPECT_EQ(s.LoadString(c.id), c.loaded);
        EXPECT_EQ(s.Length(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(U8(s), U8(c.expected));
        EXPECT_EQ(s.Capacity(), c.capacity);
    }
}

TEST_F(CamStringTest, PointerValueBelow0x10000IsAResourceId) {
    // The constructor must test the pointer's value before reading through it, because this one
    // does not point at any text.
    CamString s(reinterpret_cast<const WCHAR*>(std::uintptr_t{kById}));
    EXPECT_EQ(U8(s), "Loaded by id");
    CamString missing(reinterpret_cast<const WCHAR*>(std::uintptr_t{kMissing}));
    EXPECT_EQ(missing.CStr(), EmptyChars());
}

TEST_F(CamStringTest, LoadStringFromNoModuleLeavesItEmpty) {
    CamLib().resources = nullptr;
    // Starts with text to show that a failed load empties the string instead of leaving the old
    // contents.
    CamString s(u"old");
    EXPECT_FALSE(s.LoadString(kById));
    EXPECT_TRUE(s.IsEmpty());
}

// ---- search

TEST_F(CamStringTest, FindCharacter) {
    struct Case {
        WCHAR ch;
        int start;
        int expected;
    };
    const Case cases[] = {
        {u'b', 0, 1}, {u'b', 2, 4}, {u'b', 4, 4}, {u'b', 5, -1}, {u'c', 6, -1},
        {u'c', 7, -1}, {u'b', -3, 1}, {u'z', 0, -1}, {u'\0', 0, -1},
    };
    const CamString s(u"abcabc");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << char(c.ch) << " from " << c.start);
        EXPECT_EQ(s.Find(c.ch, c.start), c.expected);
    }
    EXPECT_EQ(s.Find(u'c'), 2);
    EXPECT_EQ(CamString().Find(u'a'), -1);
}

// Empty or null text matches right at the start position as long as that is no greater than the
// length: 6 gives 6 here, 7 gives -1. Nonempty text has to fit completely, so "bc" from 5 is not
// found.
TEST_F(CamStringTest, FindSubstring) {
    struct Case {
        const char16_t* text;
        int start;
        int expected;
    };
    const Case cases[] = {
        {u"bc", 0, 1},  {u"bc", 2, 4},  {u"bc", 5, -1}, {u"abc", 0, 0}, {u"abcd", 0, -1},
        {u"", 6, 6},    {u"c", 6, -1},  {u"", 7, -1},   {u"", 0, 0},    {u"ca", -1, 2},
        {nullptr, 3, 3},
    };
    const CamString s(u"abcabc");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text ? U8(c.text) : "null") << " from " << c.start);
        EXPECT_EQ(s.Find(c.text, c.start), c.expected);
    }
    EXPECT_EQ(s.Find(u"cab"), 2);
    EXPECT_EQ(CamString().Find(u""), 0);
}

// The result is the first position in the text that holds a character of the set; the order within
// the set does not matter. In the first row '.' is listed first, yet the backslash at 0 is found.
// An empty or null set matches nothing.
TEST_F(CamStringTest, FindAnyOf) {
    struct Case {
        const char16_t* text;
        const char16_t* set;
        int expected;
    };
    const Case cases[] = {
        {u"\\My Documents\\a.jpg", u".\\", 0}, {u"name.ext", u"\\/.", 4}, {u"name", u"\\/.", -1},
        {u"name", u"", -1},                    {u"", u"abc", -1},         {u"name", nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(CamString(c.text).FindAnyOf(c.set), c.expected);
    }
}

// ---- extraction

TEST_F(CamStringTest, PartialExtractionsArePrivateExactCopies) {
    struct Case {
        const char* name;
        std::function<CamString(const CamString&)> take;
        const char* expected;
    };
    const Case cases[] = {
        {"Substr(1,3)", [](const CamString& s) { return s.Substr(1, 3); }, "bcd"},
        {"Substr(4,10)", [](const CamString& s) { return s.Substr(4, 10); }, "ef"},
        {"Substr(-1,2)", [](const CamString& s) { return s.Substr(-1, 2); }, "ab"},
        {"Substr(2,-1)", [](const CamString& s) { return s.Substr(2, -1); }, ""},
        {"Substr(6,1)", [](const CamString& s) { return s.Substr(6, 1); }, ""},
        {"Substr(5,1)", [](const CamString& s) { return s.Substr(5, 1); }, "f"},
        {"Head(2)", [](const CamString& s) { return s.Head(2); }, "ab"},
        {"Tail(2)", [](const CamString& s) { return s.Tail(2); }, "ef"},
        {"Tail(0)", [](const CamString& s) { return s.Tail(0); }, ""},
        {"Tail(5)", [](const CamString& s) { return s.Tail(5); }, "bcdef"},
    };
    const CamString source(u"abcdef");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CamString result = c.take(source);
        EXPECT_EQ(U8(result), c.expected);
        // The result is no larger than its text and does not hold on to the source's buffer, whose
        // count stays at 1.
        EXPECT_EQ(result.Capacity(), result.Length());
        EXPECT_EQ(result.CStr()[result.Length()], 0);
        EXPECT_NE(result.CStr(), source.CStr());
        EXPECT_EQ(source.Header()->refs, 1);
    }
}

TEST_F(CamStringTest, AllocCopyIntoItself) {
    CamString s(u"abcdef");
    // The count comes first and then the start: 3 characters from index 2. The source is the
    // buffer being replaced, so it may be freed no sooner than the copy is done; the single live
    // block shows that it is freed then.
    s.AllocCopy(s, 3, 2);
    EXPECT_EQ(U8(s), "cde");
    EXPECT_EQ(Heap::Live(), 1);
}

// ---- modification in place

TEST_F(CamStringTest, Trims) {
    // End and Start remove one given character. Spaces removes a run of blanks from the front and
    // takes no character, so its rows carry 0.
    enum class Op { End, Start, Spaces };
    struct Case {
        const char16_t* text;
        Op op;
        WCHAR ch;
        const char* expected;
    };
    // TrimEnd stops at the first other character, so the tab protects the space before it in "name
    // \t". TrimStartSpaces removes tabs, line ends, vertical tabs and form feeds, but keeps a
    // no-break space.
    const Case cases[] = {
        {u"name   ", Op::End, u' ', "name"},
        {u"   ", Op::End, u' ', ""},
        {u"a b", Op::End, u' ', "a b"},
        {u"\"quoted\"\"", Op::End, u'"', "\"quoted"},
        {u"name \t", Op::End, u' ', "name \t"},
        {u"\"\"x\"", Op::Start, u'"', "x\""},
        {u"  two", Op::Start, u' ', "two"},
        {u"x  ", Op::Start, u' ', "x  "},
        {u"\t x", Op::Start, u' ', "\t x"},
        {u"\"\"", Op::Start, u'"', ""},
        {u" \t\r\n\v\fx y ", Op::Spaces, 0, "x y "},
        {u"\u00a0x", Op::Spaces, 0, "\u00a0x"},
        {u" \t ", Op::Spaces, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        CamString s(c.text);
        switch (c.op) {
            case Op::End: s.TrimEnd(c.ch); break;
            case Op::Start: s.TrimStart(c.ch); break;
            case Op::Spaces: s.TrimStartSpaces(); break;
        }
        EXPECT_EQ(U8(s), c.expected);
        EXPECT_EQ(s.CStr()[s.Length()], 0);
    }
}

// A fixed step between the cases would not do. Adding 0x20 turns U+00C0 into U+00E0 correctly, but
// it would also turn the multiplication sign U+00D7 into the division sign U+00F7. U+0178 maps
// down to U+00FF, and U+0160 moves by just one.
TEST_F(CamStringTest, ToLowerUsesTheDeviceCaseTable) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"IMG_0001.JPG", u"img_0001.jpg"},
        {u"\u00c0\u00c9\u00ce\u00d5\u00dc\u00de", u"\u00e0\u00e9\u00ee\u00f5\u00fc\u00fe"},
        {u"\u00d7\u00df\u00f7", u"\u00d7\u00df\u00f7"},  // no case
        {u"\u0178", u"\u00ff"},
        {u"\u0160\u017d\u0152", u"\u0161\u017e\u0153"},
        {u"already lower", u"already lower"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.text));
        CamString s(c.text);
        s.ToLower();
        EXPECT_EQ(U8(s), U8(c.expected));
    }
}

// ---- 8-bit text

TEST_F(CamStringTest, EightBitTextUsesTheSystemCodePage) {
    struct Case {
        const char* bytes;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"IMG_0001.jpg", u"IMG_0001.jpg"}, {"\x80", u"\u20ac"},          {"\x9f", u"\u0178"},
        {"caf\xe9", u"caf\u00e9"},          {"\x85\x99", u"\u2026\u2122"}, {"\xa0\xff", u"\u00a0\u00ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const CamString constructed(c.bytes);
        EXPECT_EQ(U8(constructed), U8(c.expected));
        EXPECT_EQ(constructed.Length(), static_cast<int>(ce::wcslen(c.expected)));

        CamString assigned;
        assigned = c.bytes;
        EXPECT_EQ(U8(assigned), U8(c.expected));

        // A private buffer with room takes the text in place.
        CamString roomy(u"a long enough private buffer");
        const WCHAR* own = roomy.CStr();
        roomy = c.bytes;
        EXPECT_EQ(U8(roomy), U8(c.expected));
        EXPECT_EQ(roomy.CStr(), own);
    }
}

// Returned sizes include the terminator, so "abc" needs 4. A zero size returns 0 and leaves the
// buffer untouched, unless the buffer is null, which asks for the size needed. Text that does not
// fit also gives 0 rather than a shortened copy: "abcdef" needs 7 and gets 3.
TEST_F(CamStringTest, AnsiToWide) {
    WCHAR buffer[8] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
    EXPECT_EQ(CamAnsiToWide(buffer, "abc", 0), 0);
    EXPECT_EQ(buffer[0], u'?');
    EXPECT_EQ(CamAnsiToWide(nullptr, "abc", 0), 4);  // the size needed
    EXPECT_EQ(CamAnsiToWide(buffer, "a\x80", 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"a\u20ac");
    EXPECT_EQ(CamAnsiToWide(buffer, "abcdef", 3), 0);  // too small
    EXPECT_EQ(CamAnsiToWide(buffer, nullptr, 8), 0);
}

// ---- comparison

TEST_F(CamStringTest, Comparisons) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int ordinal;
        int noCase;
    };
    // The "a" and "B" row separates the two orders: by code unit 0x61 is above 0x42, but with case
    // ignored a comes before b. If units were read as signed, U+FF21 would be negative and the row
    // with it would come out reversed.
    const Case cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"abc", u"ABC", 1, 0},
        {u"a", u"B", 1, -1},
        {u"ab", u"abc", -1, -1},
        {u"\u00c9t\u00e9", u"\u00e9T\u00c9", -1, 0},
        {u"\u00e9", u"\uff21", -1, -1},  // code units, not signed, not locale order
        {u"", u"", 0, 0},
        {u"x", u"", 1, 1},
    };
    // Just the sign of a comparison is checked, so the size of the result may change freely.
    const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.a) + " / " + U8(c.b));
        const CamString a(c.a);
        const CamString b(c.b);
        EXPECT_EQ(sign(a.Compare(c.b)), c.ordinal);
        EXPECT_EQ(sign(a.Compare(b)), c.ordinal);
        EXPECT_EQ(sign(a.CompareNoCase(c.b)), c.noCase);
        EXPECT_EQ(a == b, c.ordinal == 0);
        EXPECT_EQ(a == c.b, c.ordinal == 0);
        EXPECT_EQ(c.b == a, c.ordinal == 0);
        EXPECT_EQ(a != b, c.ordinal != 0);
        EXPECT_EQ(a != c.b, c.ordinal != 0);
        EXPECT_EQ(c.b != a, c.ordinal != 0);
    }
    // Null text compares equal to an empty string and below any nonempty one.
    const WCHAR* const none = nullptr;
    EXPECT_EQ(CamString().Compare(none), 0);
    EXPECT_TRUE(CamString() == none);
    EXPECT_GT(CamString(u"a").CompareNoCase(none), 0);
}

// ---- formatting

TEST_F(CamStringTest, FormatIsExact) {
    char big[400];
    // The value has 301 digits before the point, so with ".00" and the terminator it needs 305 of
    // the 400 bytes. The same text is expected from Format, which therefore must not cut long
    // results.
    std::snprintf(big, sizeof big, "%.2f", 1e300);
    const WCHAR* const none = nullptr;
    int untouched = 77;
    struct Case {
        const char* name;
        std::function<void(CamString&)> format;
        std::string expected;
    };
    // A negative * width means left alignment, so -5 with 42 gives two digits and three spaces. A
    // formatted zero character ends the result, so the "b" after it is lost. In the row that
    // formats the string's own text, the argument lives in the string being replaced and must be
    // read before that buffer changes.
    const Case cases[] = {
        {"file name", [](CamString& s) { s.Format(u"IMG_%04d.jpg", 7); }, "IMG_0007.jpg"},
        {"path", [](CamString& s) { s.Format(u"\\My Documents\\My Pictures\\IMG_%04d.jpg", 12345); },
         "\\My Documents\\My Pictures\\IMG_12345.jpg"},
        {"CamString %s",
         [](CamString& s) { s.Format(u"%s\\%s", CamString(u"\\Storage Card"), CamString(u"DCIM")); },
         "\\Storage Card\\DCIM"},
        {"null %s", [&](CamString& s) { s.Format(u"[%s]", none); }, "[(null)]"},
        {"%10c", [](CamString& s) { s.Format(u"[%10c]", u'x'); }, "[         x]"},
        {"%E", [](CamString& s) { s.Format(u"%E", 12345.678); }, "1.234568E+04"},
        {"%E among others", [](CamString& s) { s.Format(u"%s=%E;", u"v", 0.5); }, "v=5.000000E-01;"},
        {"1e300 %.2f", [](CamString& s) { s.Format(u"%.2f", 1e300); }, big},
        {"negative * width", [](CamString& s) { s.Format(u"[%*d]", -5, 42); }, "[42   ]"},
        {"%n writes nothing", [&](CamString& s) { s.Format(u"ab%nc", &untouched); }, "abc"},
        {"%S 8-bit", [](CamString& s) { s.Format(u"%S", "caf\xe9"); }, "caf\u00e9"},
        {"percent", [](CamString& s) { s.Format(u"100%%"); }, "100%"},
        {"wide %100d", [](CamString& s) { s.Format(u"%100d", 1); }, std::string(99, ' ') + "1"},
        {"%c of 0 ends it", [](CamString& s) { s.Format(u"a%cb", u'\0'); }, "a"},
        {"own text", [](CamString& s) { s = u"me"; s.Format(u"<%s>", s); }, "<me>"},
        {"argument list",
         [](CamString& s) {
             const ce::FormatArg args[] = {ce::FormatArg(3), ce::FormatArg(u"x")};
             s.FormatArgs(u"%d%s", args);
         },
         "3x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CamString s(u"previous text");
        // Shares the old text, so Format has to leave the shared block alone while it builds the
        // new one.
        CamString other(s);
        c.format(s);
        EXPECT_EQ(U8(s), c.expected);
        EXPECT_EQ(U8(other), "previous text");
        EXPECT_EQ(s.CStr()[s.Length()], 0);
    }
    // The %n row passed this variable's address; 77 shows that nothing was stored through it.
    EXPECT_EQ(untouched, 77);
}

// ---- threads

TEST_F(CamStringTest, CopiesOnManyThreadsFreeTheBufferOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    CamString shared(u"\\My Documents\\My Pictures");
    // Follows the one block the threads share; their private copies are not counted here.
    Heap::watched = shared.Header();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The lambda owns a copy, so each thread holds a reference of its own for as long as
            // it runs.
            threads.emplace_back([copy = shared] {
                for (int round = 0; round < kRounds; ++round) {
                    CamString a(copy);
                    CamString b;
                    b = a;
                    // The text has 25 characters, so Head(1000) covers all of it and shares the
                    // block, adding one more count to raise and drop.
                    CamString whole = b.Head(1000);
                    // Rounds 0, 64, and so on up to 19968 write, 313 per thread, so separating
                    // from the block is mixed with plain sharing.
                    if (round % 64 == 0) {
                        whole += u'\\';  // a write on a shared copy
                        if (whole == copy) std::abort();
                    }
                }
            });
        }
        // All threads are joined before the vector is destroyed; destroying a joinable thread
        // would end the program.
        for (auto& thread : threads) thread.join();
    }
    // With the thread copies gone the count must be exactly 1. A lost decrement would leave it
    // higher, and a lost increment could have freed the block early, which the watched count would
    // show.
    EXPECT_EQ(shared.Header()->refs, 1);
    EXPECT_EQ(U8(shared), "\\My Documents\\My Pictures");
    EXPECT_EQ(Heap::watchedFrees, 0);
    shared.Release();
    EXPECT_EQ(Heap::watchedFrees, 1);
    EXPECT_EQ(Heap::Live(), 0);
}

// ---- out of memory

TEST(CamStringDeathTest, FailedAllocationEndsTheProgram) {
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork, which suits a program that has already run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the failing allocator does not reach other
    // tests. Its free function can be null because the program ends at the first allocation,
    // before there is a block to free.
    EXPECT_DEATH(
        {
            CamStringSetAllocator({[](std::size_t) -> void* { return nullptr; }, nullptr});
            CamString s(u"abc");
        },
        "CamString: out of memory");
}

}  // namespace
