/*
 * Checks case mapping, comparison, whitespace and code page conversion of 16-bit text against
 * fixed expected values. Small tables hold the inputs, and loops run each row through the
 * functions under test, so a new case is usually one more row. The conversion tests share one
 * small buffer within a test, so a line that reads the buffer depends on the call just before it.
 * The tests share no state with each other.
 */
#include "platform/text.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/kernel.h"

namespace {

TEST(Text, CaseTable) {
    struct Case {
        char16_t upper, lower;
    };
    // No single offset covers these pairs. 0xC0 to 0xE0 adds 0x20, 0x178 to 0xFF goes down, and
    // neighbours such as 0x100/0x101 and 0x139/0x13A differ by one with the capital on an even
    // code in one and an odd code in the other.
    const Case pairs[] = {{u'A', u'a'}, {u'Z', u'z'}, {0xC0, 0xE0}, {0xDE, 0xFE}, {0x178, 0xFF},
                          {0x100, 0x101}, {0x139, 0x13A}, {0x17D, 0x17E}, {0x391, 0x3B1}, {0x410, 0x430}};
    for (const Case& c : pairs) {
        EXPECT_EQ(ce::towlower(c.upper), c.lower) << std::hex << int(c.upper);
        EXPECT_EQ(ce::towupper(c.lower), c.upper) << std::hex << int(c.lower);
    }
    // '@' and '[' sit just outside A to Z. 0xD7 and 0xF7 are signs lying 0x20 apart among the
    // Latin-1 letters, so a plain range rule would wrongly pair them.
    const char16_t unchanged[] = {u'1', u'@', u'[', 0xD7, 0xF7, 0xDF, 0x20AC};
    for (char16_t ch : unchanged) {
        EXPECT_EQ(ce::towlower(ch), ch) << std::hex << int(ch);
        EXPECT_EQ(ce::towupper(ch), ch) << std::hex << int(ch);
    }
}

TEST(Text, Comparisons) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int ordinal, noCase;
    };
    const Case cases[] = {
        {u"abc", u"abc", 0, 0},          {u"ABC", u"abc", -1, 0},      {u"abc", u"abd", -1, -1},
        {u"ab", u"abc", -1, -1},         {u"\u00c9T\u00c9", u"\u00e9t\u00e9", -1, 0},
        {u"Camera.exe", u"camera.EXE", -1, 0}, {u"b", u"A", 1, 1},     {u"", u"", 0, 0},
    };
    // Reduces a result to -1, 0 or 1, since only the sign of a comparison counts: -7 gives 0 - 1 =
    // -1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(ce::wcscmp(c.a, c.b)), c.ordinal);
        EXPECT_EQ(sign(ce::wcsicmp(c.a, c.b)), c.noCase);
        EXPECT_EQ(sign(ce::CompareNoCase(c.a, c.b)), c.noCase);
        EXPECT_EQ(ce::EqualNoCase(c.a, c.b), c.noCase == 0);
    }
    EXPECT_EQ(ce::wcsnicmp(u"ABCx", u"abcy", 3), 0);
    EXPECT_EQ(ce::wcsncmp(u"abcx", u"abcy", 3), 0);
    char16_t buffer[] = u"MiXeD \u00c0";
    EXPECT_EQ(std::u16string(ce::wcslwr(buffer)), u"mixed \u00e0");
    EXPECT_EQ(ce::wcslen(u"four"), 4u);
}

TEST(Text, SpaceClass) {
    for (char16_t ch : std::u16string(u" \t\r\n\v\f")) EXPECT_TRUE(ce::iswspace(ch)) << int(ch);
    // The no-break space and the ideographic space do not count as whitespace here.
    for (char16_t ch : std::u16string(u"a0_\u00a0\u3000")) EXPECT_FALSE(ce::iswspace(ch)) << int(ch);
}

TEST(Text, AnsiToWideFollowsThePlatformsResultRules) {
    char16_t buffer[8];
    // Through the terminator: the count includes it.
    EXPECT_EQ(ce::MultiByteToWideChar(ce::CP_ACP, 0, "ab\x80\x9f", -1, buffer, 8), 5);
    // Bytes 0x80 and 0x9F must become the euro sign and U+0178, not the control codes with the
    // same numbers.
    EXPECT_EQ(std::u16string(buffer), u"ab\u20ac\u0178");
    // Size 0 asks for the count and writes nothing.
    buffer[0] = u'z';
    EXPECT_EQ(ce::MultiByteToWideChar(ce::CP_ACP, 0, "abc", -1, buffer, 0), 4);
    EXPECT_EQ(buffer[0], u'z');
    // A short buffer is a failure.
    ce::SetLastError(0);
    // Eight characters and the terminator need nine units, one more than the buffer has.
    EXPECT_EQ(ce::MultiByteToWideChar(ce::CP_ACP, 0, "abcdefgh", -1, buffer, 8), 0);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INSUFFICIENT_BUFFER);
    // An explicit length converts just that many, no terminator.
    EXPECT_EQ(ce::MultiByteToWideChar(ce::CP_ACP, 0, "xyz", 2, buffer, 8), 2);
    EXPECT_EQ(buffer[1], u'y');
    EXPECT_EQ(ce::MultiByteToWideChar(ce::CP_ACP, 0, nullptr, -1, buffer, 8), 0);
    // Two UTF-8 bytes make one unit, and the terminator makes the count 2.
    EXPECT_EQ(ce::MultiByteToWideChar(ce::CP_UTF8, 0, "\xc3\xa9", -1, buffer, 8), 2);
    EXPECT_EQ(buffer[0], 0xE9);
}

TEST(Text, WideToAnsiUsesTheDefaultForWhatTheCodePageLacks) {
    char buffer[8];
    ce::BOOL usedDefault = ce::FALSE;
    // U+4E2D is not in the code page. With no default character given, it becomes '?' and sets the
    // flag; the count of 4 includes the terminator.
    EXPECT_EQ(ce::WideCharToMultiByte(ce::CP_ACP, 0, u"a\u20ac\u4e2d", -1, buffer, 8, nullptr, &usedDefault), 4);
    EXPECT_EQ(std::string(buffer), "a\x80?");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(ce::WideCharToMultiByte(ce::CP_ACP, 0, u"abc", -1, buffer, 3, nullptr, nullptr), 0);
    EXPECT_EQ(ce::WideCharToMultiByte(ce::CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
}

TEST(Text, Utf8RoundTrip) {
    // The code point above U+FFFF is a surrogate pair in UTF-16 and must survive as one character.
    const std::u16string wide = u"caf\u00e9 \U0001F4F7 \u20ac";
    EXPECT_EQ(ce::Utf8ToWide(ce::WideToUtf8(wide)), wide);
    EXPECT_EQ(ce::WideToUtf8(u"\u00e9"), "\xc3\xa9");
    EXPECT_EQ(ce::Utf8ToWide("\xff"), u"\ufffd");
    EXPECT_EQ(ce::ToWide("\x80"), u"\u20ac");
    EXPECT_EQ(ce::ToAnsi(u"\u0178x"), "\x9fx");
}

}  // namespace
