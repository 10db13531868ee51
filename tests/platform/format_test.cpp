/*
 * Tests a printf-style formatter for 16-bit text in two ways: against glibc's swprintf wherever
 * the two should agree, and against hand-written results where the device has rules of its own.
 * The first part crosses conversions, flags, widths, precisions and values, builds one format
 * string for each library and compares the outputs as wide strings. The second part feeds fixed
 * cases through FormatChecked, which returns the text and a clean flag that turns false on missing
 * or mismatched arguments. Later tests cover unterminated text, string classes, very large fields,
 * and the FormatInto and swprintf calls that write into a buffer of fixed size.
 */
#include "platform/device/device.h"
#include "platform/format.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ce {
namespace {

// Copies byte by byte, so the input must be ASCII: where char is signed, a byte such as 0x80 would
// become 0xFF80.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Copies unit by unit without joining surrogate pairs. The table's texts have no characters beyond
// U+FFFF, so one unit is one character on both sides of the comparison.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Readable in a failure message: non-ASCII as \uXXXX.
std::string Show(const std::wstring& text) {
    std::string out;
    for (wchar_t ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out.push_back(static_cast<char>(ch));
        } else {
            // Large enough for the longest escape: a backslash, a "u", eight hex digits of a
            // 32-bit wchar_t and the terminator make 11 bytes.
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(ch));
            out += buf;
        }
    }
    return out;
}
std::string Show(const std::u16string& text) { return Show(Wide(text)); }

// ---------------------------------------------------------------------------------------------
// Generated table against glibc's swprintf.

enum class Family { Signed, Unsigned, Floating, WideChar, NarrowChar, WideText, NarrowText };

// One conversion in both spellings, each holding just the size prefix and the letter. The percent
// sign, flags, width and precision are put in front later, identically for both. The spellings
// differ where the same prefix or letter means something else to glibc.
struct Conversion {
    std::string ours;
    std::string glibc;
    Family family;
    int bits;  // integer families: the width the value is read at
};

// Builds the 69 spellings under test: 6 integer letters with 7 sizes, 5 floating letters with 3,
// and 12 for characters and text.
std::vector<Conversion> Conversions() {
    struct Size {
        const char* ours;
        int bits;
    };
    const Size sizes[] = {{"", 32}, {"hh", 8}, {"h", 16}, {"l", 32}, {"I32", 32}, {"ll", 64}, {"I64", 64}};
    auto glibcSize = [](int bits) -> std::string {
        switch (bits) {
            case 8: return "hh";
            case 16: return "h";
            case 64: return "ll";
            default: return "";  // glibc's l is 64 bits; the device's is 32
        }
    };
    std::vector<Conversion> list;
    for (char letter : std::string("diuxXo")) {
        const Family family = letter == 'd' || letter == 'i' ? Family::Signed : Family::Unsigned;
        for (const Size& size : sizes) {
            // Ours keeps the size as written while glibc gets the prefix for the same width, so
            // "I64d" is paired with "lld" and "ld" with plain "d".
            list.push_back({size.ours + std::string(1, letter), glibcSize(size.bits) + letter, family, size.bits});
        }
    }
    for (char letter : std::string("eEfgG")) {
        for (const char* size : {"", "l", "L"}) {
            // The size is dropped for glibc because the value is passed as a double, and "%Lf"
            // there would read a long double.
            list.push_back({size + std::string(1, letter), std::string(1, letter), Family::Floating, 0});
        }
    }
    // In the device's wide formats a plain "c" or "s" means wide and the capital means narrow.
    // glibc takes plain "c" and "s" as narrow even in swprintf, so the wide families need its "l"
    // prefix.
    for (const char* c : {"c", "lc", "wc", "lC"}) list.push_back({c, "lc", Family::WideChar, 0});
    for (const char* c : {"C", "hc"}) list.push_back({c, "c", Family::NarrowChar, 0});
    for (const char* s : {"s", "ls", "ws", "lS"}) list.push_back({s, "ls", Family::WideText, 0});
    for (const char* s : {"S", "hs"}) list.push_back({s, "s", Family::NarrowText, 0});
    return list;
}

// A width or precision as spelled in the format. A "*" in the text must come with a star value,
// since that is what decides whether an extra int is passed.
struct Field {
    std::string text;
    std::optional<int> star;  // the "*" argument
};

const std::vector<std::string> kFlags = {"", "-", "+", " ", "0", "#", "-0", "+ ", "-+#", "0#", " 0", "+0"};
// A negative star width means left-justify, so -7 pads to 7 on the right. In the list below, a
// star precision of -1 counts as no precision at all.
const std::vector<Field> kWidths = {{"", {}}, {"0", {}}, {"1", {}}, {"5", {}}, {"12", {}}, {"*", 7}, {"*", -7}};
const std::vector<Field> kPrecisions = {{"", {}}, {".", {}}, {".0", {}}, {".3", {}}, {".*", 5}, {".*", -1}};

// glibc's output for the same conversion, with the "*" arguments passed as ints.
template <class V>
std::optional<std::wstring> Glibc(const std::wstring& format, const Field& width, const Field& precision, V value) {
    // On a full buffer swprintf returns a negative number and not the length needed, so the call
    // is repeated with 8 times the room: 512, 4096 and so on up to 2097152 units. A real
    // conversion error looks the same and ends in nullopt after the last size.
    std::vector<wchar_t> buffer(512);
    while (buffer.size() <= (1u << 22)) {
        int n;
        // The star arguments come before the value, width first. These are variadic calls, so V
        // must be exactly the type the conversion reads; the callers cast for that reason.
        if (width.star && precision.star) {
            n = std::swprintf(buffer.data(), buffer.size(), format.c_str(), *width.star, *precision.star, value);
        } else if (width.star) {
            n = std::swprintf(buffer.data(), buffer.size(), format.c_str(), *width.star, value);
        } else if (precision.star) {
            n = std::swprintf(buffer.data(), buffer.size(), format.c_str(), *precision.star, value);
        } else {
            n = std::swprintf(buffer.data(), buffer.size(), format.c_str(), value);
        }
        // Takes the length from n, so a NUL character printed by "%lc" stays in the result and
        // does not end it.
        if (n >= 0) return std::wstring(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 8);
    }
    return std::nullopt;
}

// Combinations whose meaning C leaves undefined.
bool Undefined(const Conversion& c, const std::string& flags, const Field& width, const Field& precision) {
    const bool text = c.family == Family::WideChar || c.family == Family::NarrowChar ||
                      c.family == Family::WideText || c.family == Family::NarrowText;
    const bool character = c.family == Family::WideChar || c.family == Family::NarrowChar;
    // A width of "0" is read as the zero flag: "%" followed by "0" and "d" gives "%0d", which has
    // a flag and no width.
    const bool zero = flags.find('0') != std::string::npos || width.text == "0";
    // The "#" flag has a meaning for o, x, X and the floating letters. The letter u shares the
    // Unsigned family with o and x, so it is told apart by the last character, as in "I64u".
    if (flags.find('#') != std::string::npos &&
        (text || c.family == Family::Signed || c.ours.back() == 'u')) {
        return true;
    }
    if (zero && text) return true;  // the device pads text with zeros; glibc with spaces
    if (character && !precision.text.empty()) return true;
    return false;
}

// Doubles, narrow characters and strings are kept in plain form because the same value goes both
// to a FormatArg and to swprintf. Integers are stored as FormatArg to keep their different source
// types, and BitsOf gets the number back.
struct Values {
    std::vector<FormatArg> integers;
    std::vector<double> doubles;
    std::vector<FormatArg> wideChars;
    std::vector<char> narrowChars;
    std::vector<std::u16string> wideTexts;
    std::vector<std::string> narrowTexts;
};

Values TableValues() {
    Values v;
    // Picks values around the edges of the 8, 16, 32 and 64-bit reads. For example, 40000 becomes
    // -25536 when read as signed 16 bits, and 0x123456789ABC keeps 0x56789ABC at 32 bits.
    v.integers = {FormatArg(0),
                  FormatArg(1),
                  FormatArg(-1),
                  FormatArg(INT_MIN),
                  FormatArg(INT_MAX),
                  FormatArg(UINT_MAX),
                  FormatArg(std::numeric_limits<long long>::min()),
                  FormatArg(std::numeric_limits<long long>::max()),
                  FormatArg(std::numeric_limits<unsigned long long>::max()),
                  FormatArg(40000),
                  FormatArg(static_cast<short>(-5)),
                  FormatArg(0x123456789ABCLL),
                  FormatArg('A'),
                  FormatArg(u'\u20AC')};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Includes the smallest subnormal, both zeros, infinities and NaNs of both signs. 9.9999996
    // tests a carry that adds a digit: "%f" rounds it to 10.000000.
    v.doubles = {0.0, -0.0, 0.5, 1.0, -1.25e-7, 123456.789, 1e300, -1e300, 5e-324, 9.9999996, inf, -inf, nan, -nan};
    v.wideChars = {FormatArg(u'A'), FormatArg(u'\u00E9'), FormatArg(u'\u20AC'), FormatArg(u'\u03A9'),
                   FormatArg(u'\0'), FormatArg(0x7A)};
    // Stays within ASCII. Bytes from 0x80 up depend on the device's code page on one side and on
    // the locale in glibc, so DeviceCases covers them with fixed results.
    v.narrowChars = {'A', '~', ' ', '\0'};
    v.wideTexts = {u"", u"abc", u"Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u20AC \u03A9 \u65E5\u672C"};
    v.narrowTexts = {"", "abc", "a longer narrow text"};
    return v;
}

// Gives the argument as 64 bits, sign-extended if signed, so -1 becomes 64 ones. Callers then cut
// it to the width of the conversion, which gives the same low bits whatever type the argument had.
// Meant for integer arguments.
unsigned long long BitsOf(const FormatArg& a) {
    return a.kind() == FormatArg::Kind::Signed ? static_cast<unsigned long long>(a.asSigned()) : a.asUnsigned();
}

TEST(FormatTable, MatchesGlibcSwprintf) {
    const Values values = TableValues();
    int compared = 0;
    int failures = 0;
    auto check = [&](const std::string& ours, const Field& width, const Field& precision, const FormatArg& arg,
                     const std::optional<std::wstring>& expected) {
        // A fatal assertion leaves just this lambda, so the loops carry on with the next value.
        // The case is then missing from both counters, but the test has already failed.
        ASSERT_TRUE(expected.has_value()) << "glibc failed on the counterpart of " << ours;
        std::vector<FormatArg> args;
        // Same order as in the Glibc helper: star width, star precision, value.
        if (width.star) args.emplace_back(*width.star);
        if (precision.star) args.emplace_back(*precision.star);
        args.push_back(arg);
        const FormatResult result = FormatChecked(U16(ours).c_str(), args);
        ++compared;
        if (!result.clean || Wide(result.text) != *expected) {
            // Prints the first 40 mismatches and merely counts the rest, as one broken rule can
            // fail thousands of combinations. The total is checked after the loops.
            if (++failures <= 40) {
                std::string stars;
                if (width.star) stars += " width " + std::to_string(*width.star);
                if (precision.star) stars += " precision " + std::to_string(*precision.star);
                ADD_FAILURE() << "format \"" << ours << "\"" << stars << ": ours \"" << Show(result.text) << "\""
                              << (result.clean ? "" : " (not clean)") << ", glibc \"" << Show(*expected) << "\"";
            }
        }
    };

    for (const Conversion& c : Conversions()) {
        for (const std::string& flags : kFlags) {
            for (const Field& width : kWidths) {
                for (const Field& precision : kPrecisions) {
                    if (Undefined(c, flags, width, precision)) continue;
                    // Both formats share this head. Flags "-+", width "12" and precision ".3" with
                    // size I64 and letter d give "%-+12.3I64d" for ours and "%-+12.3lld" for
                    // glibc.
                    const std::string head = "%" + flags + width.text + precision.text;
                    const std::string ours = head + c.ours;
                    const std::string theirs = head + c.glibc;
                    const std::wstring glibcFormat(theirs.begin(), theirs.end());
                    switch (c.family) {
                        case Family::Signed:
                            for (const FormatArg& v : values.integers) {
                                const unsigned long long bits = BitsOf(v);
                                std::optional<std::wstring> expected;
                                switch (c.bits) {
                                    // Cuts the value to the tested width, then widens it to int,
                                    // because variadic calls pass small integers as int. For
                                    // 0x123456789ABC at 8 bits, 0xBC is left, which is -68.
                                    case 8: expected = Glibc(glibcFormat, width, precision, int{static_cast<std::int8_t>(bits)}); break;
                                    case 16: expected = Glibc(glibcFormat, width, precision, int{static_cast<std::int16_t>(bits)}); break;
                                    case 32: expected = Glibc(glibcFormat, width, precision, int{static_cast<std::int32_t>(bits)}); break;
                                    default: expected = Glibc(glibcFormat, width, precision, static_cast<long long>(bits)); break;
                                }
                                check(ours, width, precision, v, expected);
                            }
                            break;
                        case Family::Unsigned:
                            for (const FormatArg& v : values.integers) {
                                const unsigned long long bits = BitsOf(v);
                                std::optional<std::wstring> expected;
                                switch (c.bits) {
                                    // Same cut as in the signed family but filled with zeros: -1
                                    // becomes 255 at 8 bits and 65535 at 16.
                                    case 8: expected = Glibc(glibcFormat, width, precision, unsigned{static_cast<std::uint8_t>(bits)}); break;
                                    case 16: expected = Glibc(glibcFormat, width, precision, unsigned{static_cast<std::uint16_t>(bits)}); break;
                                    case 32: expected = Glibc(glibcFormat, width, precision, unsigned{static_cast<std::uint32_t>(bits)}); break;
                                    default: expected = Glibc(glibcFormat, width, precision, bits); break;
                                }
                                check(ours, width, precision, v, expected);
                            }
                            break;
                        case Family::Floating:
                            for (double v : values.doubles) {
                                check(ours, width, precision, FormatArg(v), Glibc(glibcFormat, width, precision, v));
                            }
                            break;
                        case Family::WideChar:
                            for (const FormatArg& v : values.wideChars) {
                                // Cuts to one 16-bit unit first, as the device does for "%c", then
                                // passes wint_t, the type glibc's "%lc" reads.
                                const auto ch = static_cast<std::wint_t>(static_cast<char16_t>(BitsOf(v)));
                                check(ours, width, precision, v, Glibc(glibcFormat, width, precision, ch));
                            }
                            break;
                        case Family::NarrowChar:
                            for (char v : values.narrowChars) {
                                check(ours, width, precision, FormatArg(v), Glibc(glibcFormat, width, precision, int{v}));
                            }
                            break;
                        case Family::WideText:
                            for (const std::u16string& v : values.wideTexts) {
                                const std::wstring w = Wide(v);
                                check(ours, width, precision, FormatArg(v), Glibc(glibcFormat, width, precision, w.c_str()));
                            }
                            break;
                        case Family::NarrowText:
                            for (const std::string& v : values.narrowTexts) {
                                check(ours, width, precision, FormatArg(v.c_str()),
                                      Glibc(glibcFormat, width, precision, v.c_str()));
                            }
                            break;
                    }
                }
            }
        }
    }
    // Also catches the mismatches that were counted but not printed.
    EXPECT_EQ(failures, 0) << "of " << compared << " conversions";
    // Without this the test would pass on an empty table. The floating family alone gives 15
    // spellings, 504 field combinations and 14 values, or 105840 comparisons.
    EXPECT_GT(compared, 100000);
}

// ---------------------------------------------------------------------------------------------
// What glibc does not share: the device's own rules.

struct Case {
    // Becomes part of the test's name through CaseName, so two names must differ in more than
    // punctuation or spaces.
    const char* name;
    std::u16string format;
    std::vector<FormatArg> args;
    std::u16string expected;
    // False where an argument is missing or of the wrong kind. An unknown letter or an unfinished
    // field still counts as clean.
    bool clean = true;
};

// Gives "%n" an int pointer to take, and serves as a pointer that is not text in the mismatch
// cases.
int g_count = 0;
// Null pointers with a type, so that null wide and null narrow text are tested apart from a bare
// nullptr.
const WCHAR* const kNullWide = nullptr;
const char* const kNullNarrow = nullptr;
const WCHAR kWideText[] = u"wide";

// Expected results for rules that glibc does not share. In "%p", a value that is a sign-extended
// negative 32-bit number prints as 8 digits: 0xFFFFFFFF80000000 gives 80000000, while
// 0xFFFFFFFF7FFFFFFF, one below that range, prints all 16. A mismatched conversion still uses up
// its arguments, so later ones stay in step: "%*d|%d" with 1.0, 5, 6 rejects the star, drops the 5
// and prints "|6".
std::vector<Case> DeviceCases() {
    return {
        // The system code page for 8-bit text and characters.
        {"narrow euro", u"%S", {"\x80"}, u"\u20AC"},
        {"narrow y diaeresis", u"%S", {"\x9F"}, u"\u0178"},
        {"narrow unassigned passes", u"%hs", {"\x81\x8D"}, u"\u0081\u008D"},
        {"narrow latin-1 straight", u"%S", {"\xA0\xE9\xFF"}, u"\u00A0\u00E9\u00FF"},
        {"narrow char euro", u"%C", {'\x80'}, u"\u20AC"},
        {"narrow char from int", u"%hc", {0x9F}, u"\u0178"},
        {"narrow char cut to 8 bits", u"%C", {0x141}, u"A"},
        {"narrow text width counts units", u"%5S|", {"\x80\x80"}, u"   \u20AC\u20AC|"},

        // Null text.
        {"null wide", u"%s", {kNullWide}, u"(null)"},
        {"null wide cut", u"%.3s", {kNullWide}, u"(nu"},
        {"null wide padded", u"%8s|%-8s|", {kNullWide, kNullWide}, u"  (null)|(null)  |"},
        {"null narrow", u"%S", {kNullNarrow}, u"(null)"},
        {"null narrow cut", u"%.1hs", {kNullNarrow}, u"("},
        {"nullptr as text", u"%s %S", {nullptr, nullptr}, u"(null) (null)"},

        // %p.
        {"pointer null", u"%p", {nullptr}, u"00000000"},
        {"pointer small", u"%p", {reinterpret_cast<void*>(0x1234)}, u"00001234"},
        {"pointer upper case", u"%p", {reinterpret_cast<void*>(0xabcdef)}, u"00ABCDEF"},
        {"pointer wide", u"%p", {reinterpret_cast<void*>(0x123456789AULL)}, u"123456789A"},
        {"pointer width", u"%12p|%-12p|", {reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234)},
         u"    00001234|00001234    |"},
        {"pointer from integer", u"%p", {0xBEEFu}, u"0000BEEF"},
        // The phone's pointers are 32 bits: negative 32-bit values print 8 digits, like %08X.
        {"pointer from negative integer", u"%p|%p", {-1, INT_MIN}, u"FFFFFFFF|80000000"},
        {"pointer from negative 64-bit integer", u"%p", {-2LL}, u"FFFFFFFE"},
        {"invalid handle", u"%p|%-10p|", {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE}, u"FFFFFFFF|FFFFFFFF  |"},
        {"pointer widened from negative 32 bits", u"%p",
         {reinterpret_cast<void*>(static_cast<std::intptr_t>(INT_MIN))}, u"80000000"},
        {"pointer just below the widened range", u"%p", {reinterpret_cast<void*>(0xFFFFFFFF7FFFFFFFULL)},
         u"FFFFFFFF7FFFFFFF"},

        // %n takes its argument and writes nothing.
        {"n consumes", u"a%nb%d", {&g_count, 5}, u"ab5"},
        {"n wrong kind", u"a%nb%d", {7, 5}, u"ab5", false},

        // "*" arguments.
        {"negative star width", u"%*d|", {-5, 42}, u"42   |"},
        {"negative star width with minus", u"%-*d|", {-5, 42}, u"42   |"},
        {"negative star width text", u"%*s|", {-5, u"ab"}, u"ab   |"},
        {"negative star precision", u"%.*f", {-1, 1.5}, u"1.500000"},
        {"star precision text", u"%.*s", {2, u"abc"}, u"ab"},
        {"star from unsigned", u"%*d", {3u, 1}, u"  1"},

        // Sizes.
        {"I64 signed", u"%I64d", {std::numeric_limits<long long>::min()}, u"-9223372036854775808"},
        {"I64 unsigned of -1", u"%I64u", {-1}, u"18446744073709551615"},
        {"I64 hex", u"%I64X", {0x123456789ABCDEFULL}, u"123456789ABCDEF"},
        {"no size reads 32 bits", u"%d", {0x100000001LL}, u"1"},
        {"l reads 32 bits", u"%ld", {std::numeric_limits<long long>::max()}, u"-1"},
        {"unsigned of negative", u"%u %x", {-1, -1}, u"4294967295 ffffffff"},
        {"h reads 16 bits", u"%hd %hu", {40000, -1}, u"-25536 65535"},
        {"bare I is 32 bits", u"%Iu", {-1}, u"4294967295"},
        {"L skipped for floats", u"%Lf %lf", {1.5, 2.5}, u"1.500000 2.500000"},
        {"pointer for hex", u"%08X", {reinterpret_cast<void*>(0xABCD)}, u"0000ABCD"},
        {"char is an integer", u"%d %d", {'A', '\xE9'}, u"65 233"},
        {"wide char from int", u"%c%c", {0x20AC, u'\u03A9'}, u"\u20AC\u03A9"},
        {"wide char cut to 16 bits", u"%c", {0x10041}, u"A"},

        // Choices where C leaves the meaning open.
        {"zero pads text", u"%05s|%-05s|", {u"ab", u"ab"}, u"000ab|ab   |"},
        {"zero pads char", u"%03c", {u'x'}, u"00x"},
        {"precision ignored for char", u"%.0c", {u'x'}, u"x"},
        {"unknown letter", u"%y|%d", {5}, u"y|5"},
        {"unknown letter drops its field", u"%-5.2y|", {}, u"y|"},
        {"percent ignores its field", u"%5%|%%", {}, u"%|%"},
        {"lone percent at end", u"abc%", {}, u"abc"},
        {"unfinished field at end", u"abc%-5", {}, u"abc"},
        {"no arguments", u"plain", {}, u"plain"},

        // Mismatches and missing arguments print nothing for that conversion.
        {"number for s", u"<%s>", {5}, u"<>", false},
        {"text for d", u"a%db", {u"x"}, u"ab", false},
        {"integer for f", u"%f", {1}, u"", false},
        {"double for d", u"%d", {1.0}, u"", false},
        {"wide for S", u"%S", {u"wide"}, u"", false},
        {"narrow for s", u"%s", {"narrow"}, u"", false},
        {"pointer for s", u"%s", {&g_count}, u"", false},
        {"double for c", u"%c", {1.0}, u"", false},
        {"double for p", u"%p", {1.0}, u"", false},
        {"bad star still takes the value", u"%*d|%d", {1.0, 5, 6}, u"|6", false},
        {"missing argument", u"%d %d", {1}, u"1 ", false},
        {"missing text", u"[%s]", {}, u"[]", false},
        {"missing value after star", u"%*d", {5}, u"", false},
        {"missing star", u"%.*f", {}, u"", false},
        {"bad star before percent", u"%*%", {u"x"}, u"%", false},
        {"later conversions still print", u"%s-%d", {1, 2}, u"-2", false},
    };
}

class FormatCase : public ::testing::TestWithParam<Case> {};

TEST_P(FormatCase, Prints) {
    const Case& c = GetParam();
    const FormatResult result = FormatChecked(c.format.c_str(), c.args);
    EXPECT_EQ(Show(result.text), Show(c.expected)) << Show(c.format);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.clean, c.clean) << Show(c.format);
}

// GoogleTest accepts just letters, digits and underscores here, so "narrow latin-1 straight"
// becomes "narrow_latin_1_straight". The cast is needed because isalnum is undefined for negative
// char values.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Device, FormatCase, ::testing::ValuesIn(DeviceCases()), CaseName);

TEST(Format, NullFormatIsNotClean) {
    // A null format yields empty text like an empty format does, so the clean flag is what tells
    // the two apart.
    const FormatResult result = FormatChecked(nullptr, {});
    EXPECT_EQ(result.text, u"");
    EXPECT_FALSE(result.clean);
}

// A precision bounds the read: the text need not be terminated (ASan watches the edge).
TEST(Format, PrecisionBoundsTheRead) {
    const WCHAR wide[3] = {u'a', u'b', u'c'};
    const char narrow[3] = {'x', 'y', 'z'};
    // "%.3s" uses up the whole array, so a look for a terminator at index 3 would already be out
    // of bounds. "%.2S" must stop one character before the end.
    EXPECT_EQ(Format(u"%.3s|%.2S", wide, narrow), u"abc|xy");
}

// The programs' string class goes in as it is.
class CamStringLike {
public:
    explicit CamStringLike(const WCHAR* text) : text_(text) {}
    // The sole public access to the text, so an argument built from this class has to go through
    // it. The pointer is good for as long as the object lives and is unchanged.
    const WCHAR* CStr() const { return text_.c_str(); }

private:
    std::u16string text_;
};

TEST(Format, StringClassesAreWideText) {
    const CamStringLike name(u"IMG");
    const std::u16string folder = u"\\My Documents";
    EXPECT_EQ(Format(u"%s\\%s_%04d.jpg", folder, name, 7), u"\\My Documents\\IMG_0007.jpg");
    EXPECT_EQ(Format(u"%-5s|", CamStringLike(u"ab")), u"ab   |");
    // Arrays decay to text, not to pointers.
    EXPECT_EQ(Format(u"%s", kWideText), u"wide");
    // Being wide text, the object is a mismatch for "%d", just as a plain wide string is.
    const FormatResult result = FormatChecked(u"%d", std::vector<FormatArg>{FormatArg(name)});
    EXPECT_FALSE(result.clean);
}

TEST(Format, ExactForHugeFields) {
    const std::u16string wide = Format(u"%100000d", 7);
    ASSERT_EQ(wide.size(), 100000u);
    // 99999 spaces come first, so the digit is at index 99999, the last one.
    EXPECT_EQ(wide.find_first_not_of(u' '), 99999u);
    EXPECT_EQ(wide.back(), u'7');

    const std::u16string left = Format(u"%-100000s|", u"x");
    ASSERT_EQ(left.size(), 100001u);
    EXPECT_EQ(left.front(), u'x');
    EXPECT_EQ(left.back(), u'|');

    // 1e300 written out in full: 301 digits, the point and two decimals.
    const std::u16string big = Format(u"%.2f", 1e300);
    std::vector<wchar_t> expected(512);
    const int n = std::swprintf(expected.data(), expected.size(), L"%.2f", 1e300);
    ASSERT_EQ(n, 304);
    EXPECT_EQ(Wide(big), std::wstring(expected.data(), static_cast<std::size_t>(n)));
    // The double nearest to 1e300 is not a round number. These digits go past the 17 that identify
    // a double, so a formatter that fills up with zeros after them would fail here.
    EXPECT_EQ(big.substr(0, 20), u"10000000000000000525");

    // One digit, the point, 400 decimals and the four characters "e+00" make 406.
    EXPECT_EQ(Format(u"%.400e", 1.0).size(), 406u);
}

// Widths and precisions beyond a million are clamped to it.
TEST(Format, ClampsFieldsBeyondAMillion) {
    EXPECT_EQ(Format(u"%2000000d", 1).size(), 1'000'000u);
    // The number is too large for a 64-bit integer, so reading the digits must not wrap round to a
    // small width.
    EXPECT_EQ(Format(u"%99999999999999999999d", 1).size(), 1'000'000u);
    // For an integer the precision is a minimum number of digits, so this prints 999999 zeros and
    // then the 1.
    EXPECT_EQ(Format(u"%.5000000d", 1).size(), 1'000'000u);
    // INT_MIN has no positive counterpart in int, so negating it there would overflow. The
    // expected result is left-justified in a million units, with the bar after them.
    const std::u16string left = Format(u"%*d|", INT_MIN, 1);
    ASSERT_EQ(left.size(), 1'000'001u);
    EXPECT_EQ(left.front(), u'1');
}

// A text precision only shortens, so one beyond the clamp leaves a longer text whole.
TEST(Format, TextPrecisionBeyondTheClampOnlyShortens) {
    // Longer than the million-unit clamp, so a precision wrongly clamped to a million would
    // visibly cut the text.
    const std::u16string wide(1'500'000, u'w');
    const std::string narrow(1'500'000, 'n');
    struct Case {
        const WCHAR* format;
        FormatArg text;
        // Set when the format has a "*" precision; it then goes in before the text.
        std::optional<int> star;
        std::size_t length;
    };
    // The third star-free format uses narrow text, and the first star case asks for 1200000, which
    // is above the clamp but below the text length: it must cut at exactly that point. INT_MAX
    // leaves the text whole.
    const Case cases[] = {
        {u"%.2000000s", FormatArg(wide), {}, 1'500'000},
        {u"%.99999999999999999999s", FormatArg(wide), {}, 1'500'000},
        {u"%.2000000S", FormatArg(narrow.c_str()), {}, 1'500'000},
        {u"%.*s", FormatArg(wide), 1'200'000, 1'200'000},
        {u"%.*hs", FormatArg(narrow.c_str()), INT_MAX, 1'500'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(std::u16string(c.format)));
        std::vector<FormatArg> args;
        if (c.star) args.emplace_back(*c.star);
        args.push_back(c.text);
        const FormatResult result = FormatChecked(c.format, args);
        EXPECT_TRUE(result.clean);
        EXPECT_EQ(result.text.size(), c.length);
    }
}

struct IntoCase {
    const char* name;
    // Counted in 16-bit units, with the terminator included.
    std::size_t size;
    const WCHAR* format;
    // The length without the terminator, or -1 if the text did not fit.
    int result;
    std::u16string written;  // what the buffer holds up to its terminator
};

class FormatIntoCase : public ::testing::TestWithParam<IntoCase> {};

TEST_P(FormatIntoCase, CutsAndTerminates) {
    const IntoCase& c = GetParam();
    constexpr WCHAR kGuard = 0xBEEF;
    // Four guard units follow the size passed to FormatInto, so a write just past the end shows up
    // as a changed guard. They also give the size-zero case a real buffer to point to.
    std::vector<WCHAR> buffer(c.size + 4, kGuard);
    // Shared by all the cases. A format may use fewer: "%d" takes the 12 and the empty format
    // takes neither.
    const FormatArg args[] = {FormatArg(12), FormatArg(u"xy")};
    EXPECT_EQ(FormatInto(buffer.data(), c.size, c.format, args), c.result);
    // Building the string relies on the terminator, which must be there even when the text was
    // cut. With size zero there is no room for one, so the first unit must stay untouched.
    if (c.size > 0) {
        EXPECT_EQ(std::u16string(buffer.data()), c.written);
    } else {
        EXPECT_EQ(buffer[0], kGuard);
    }
    for (std::size_t i = c.size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << "written past the size at " << i;
}

// "12-xy" is 5 units and needs 6 with its terminator. Size 5 therefore keeps "12-x", ends it and
// returns -1. At size 1, an empty result fits and returns 0, while "%d" leaves an empty string and
// returns -1.
INSTANTIATE_TEST_SUITE_P(
    Buffers, FormatIntoCase,
    ::testing::Values(IntoCase{"Fits", 16, u"%d-%s", 5, u"12-xy"}, IntoCase{"ExactFit", 6, u"%d-%s", 5, u"12-xy"},
                      IntoCase{"OneShort", 5, u"%d-%s", -1, u"12-x"}, IntoCase{"OnlyTerminator", 1, u"%d", -1, u""},
                      IntoCase{"EmptyResult", 1, u"", 0, u""}, IntoCase{"SizeZero", 0, u"%d", -1, u""}),
    [](const ::testing::TestParamInfo<IntoCase>& info) { return std::string(info.param.name); });

TEST(FormatInto, SwprintfTemplateAndNullBuffer) {
    WCHAR buffer[8];
    EXPECT_EQ(ce::swprintf(buffer, 8, u"%s=%I64u", u"n", 123ULL), 5);
    EXPECT_EQ(std::u16string(buffer), u"n=123");
    // Seven characters and the terminator fill the 8 units exactly.
    EXPECT_EQ(ce::swprintf(buffer, 8, u"no args"), 7);
    // A null buffer is an error even when the given size would be enough.
    EXPECT_EQ(ce::swprintf(nullptr, 8, u"x"), -1);
}

}  // namespace
}  // namespace ce
