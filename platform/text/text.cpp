/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, and compares and case-maps UTF-16 strings
 * by fixed tables, independent of any locale. The two platform-style converters check their
 * arguments, build the whole result in memory and pass it to Deliver, which answers size queries
 * and refuses buffers that are too small. The string helpers share the same codecs but replace
 * what they cannot convert and report no error. Case-blind comparisons and mappings read one
 * table, built on first use.
 */
#include "platform/text.h"

#include <array>

#include "platform/kernel.h"

namespace ce {

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes pass through as C1 controls, as the
// platform's conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80 to 0x9F the byte is its own code point: 0xE9 stays U+00E9, while 0x80 becomes
// U+20AC.
char16_t FromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

// Leaves out untouched when it returns false, so callers must supply their own replacement.
bool ToCp1252(char16_t ch, char& out) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        out = static_cast<char>(ch);
        return true;
    }
    // The position in the table gives the byte: U+2122 is at index 25, hence 0x99. U+0081 is found
    // as itself, but U+0080 is not in the table and fails.
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == ch) {
            out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

// Has an entry for every 16-bit unit, so a lookup needs no range check. Surrogates map to
// themselves, which leaves characters above U+FFFF without case folding.
struct CaseTable {
    std::array<char16_t, 0x10000> lower{};
    std::array<char16_t, 0x10000> upper{};

    void Pair(char32_t up, char32_t low) {
        lower[up] = static_cast<char16_t>(low);
        upper[low] = static_cast<char16_t>(up);
    }

    CaseTable() {
        // Must come first: units without a pair keep this identity mapping, and the pairs below
        // overwrite it.
        for (std::size_t i = 0; i < lower.size(); ++i) lower[i] = upper[i] = static_cast<char16_t>(i);
        for (char32_t c = u'A'; c <= u'Z'; ++c) Pair(c, c + 0x20);
        for (char32_t c = 0xC0; c <= 0xDE; ++c) {
            // U+00D7 and U+00F7 are the multiplication and division signs, not a letter pair.
            if (c != 0xD7) Pair(c, c + 0x20);
        }
        // The capital of U+00FF lies outside Latin-1, so the fixed distance does not reach it.
        Pair(0x178, 0xFF);
        // Latin Extended-A: mostly upper at even, lower at the following odd code point.
        for (char32_t c = 0x100; c <= 0x12F; c += 2) Pair(c, c + 1);
        // U+0130 and U+0131, the dotted capital and dotless small I, are skipped and map to
        // themselves.
        for (char32_t c = 0x132; c <= 0x137; c += 2) Pair(c, c + 1);
        // In this stretch and in the one from U+0179 the capitals sit at odd code points, so the
        // loops start on an odd one.
        for (char32_t c = 0x139; c <= 0x148; c += 2) Pair(c, c + 1);
        for (char32_t c = 0x14A; c <= 0x177; c += 2) Pair(c, c + 1);
        for (char32_t c = 0x179; c <= 0x17E; c += 2) Pair(c, c + 1);
        // Greek and Cyrillic basic letters.
        for (char32_t c = 0x391; c <= 0x3A9; ++c) {
            // U+03A2 is unassigned. Skipping it also keeps the final sigma, U+03C2, mapped to
            // itself.
            if (c != 0x3A2) Pair(c, c + 0x20);
        }
        for (char32_t c = 0x410; c <= 0x42F; ++c) Pair(c, c + 0x20);
        for (char32_t c = 0x400; c <= 0x40F; ++c) Pair(c, c + 0x50);
    }
};

// The local static is built on the first call, and the language makes that initialization happen
// once even with several threads.
const CaseTable& Cases() {
    static const CaseTable table;
    return table;
}

}  // namespace

std::size_t wcslen(const WCHAR* text) {
    return std::char_traits<char16_t>::length(text);
}

// The extra unit carries the terminator. The destination must have room for it and must not
// overlap the source.
WCHAR* wcscpy(WCHAR* dest, const WCHAR* source) {
    std::char_traits<char16_t>::copy(dest, source, wcslen(source) + 1);
    return dest;
}

// Orders by code unit value. The difference is tested before the end, so a string that is a prefix
// of the other meets its 0 against a larger unit and sorts first.
int wcscmp(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// A count of 0 compares equal without reading either string.
int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t count) {
    for (; count > 0; --count, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
    return 0;
}

// Folding to lower case affects the order too: "_" sorts before "A", because 0x5F is below 0x61.
int wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count) {
    for (; count > 0; --count, ++a, ++b) {
        const WCHAR la = towlower(*a);
        const WCHAR lb = towlower(*b);
        if (la != lb) return la < lb ? -1 : 1;
        if (la == 0) return 0;
    }
    return 0;
}

// The largest count leaves the terminator as the effective end.
int wcsicmp(const WCHAR* a, const WCHAR* b) { return wcsnicmp(a, b, static_cast<std::size_t>(-1)); }

WCHAR towlower(WCHAR ch) { return Cases().lower[ch]; }
WCHAR towupper(WCHAR ch) { return Cases().upper[ch]; }

// Works in place; each unit maps to one unit, so the length cannot change.
WCHAR* wcslwr(WCHAR* text) {
    for (WCHAR* p = text; *p; ++p) *p = towlower(*p);
    return text;
}

WCHAR* wcsupr(WCHAR* text) {
    for (WCHAR* p = text; *p; ++p) *p = towupper(*p);
    return text;
}

// Length comes from the views, so embedded zeros take part in the comparison and no terminator is
// needed.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    // Registry and file lookups compare names on every step of a path: equal characters
    // skip the table, and the table is fetched once.
    const auto& lower = Cases().lower;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const WCHAR la = lower[a[i]];
        const WCHAR lb = lower[b[i]];
        if (la != lb) return la < lb ? -1 : 1;
    }
    // With an equal common part the shorter string sorts first: "abc" against "ABCD" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    // Folding keeps the length, so different sizes settle the answer without reading the text.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool iswspace(WCHAR ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\v' || ch == u'\f';
}

namespace {

bool IsAnsi(UINT codePage) { return codePage == CP_ACP || codePage == CP_1252; }

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u16string DecodeUtf8(const unsigned char* s, std::size_t n) {
    std::u16string out;
    for (std::size_t i = 0; i < n;) {
        // A stray continuation byte, or a lead of 0xF8 and above, keeps these defaults: one
        // replacement for one byte.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        const unsigned char b = s[i];
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end of the input fails here, before its absent bytes would
            // be read.
            bool ok = i + len <= n;
            // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths
            // 2, 3 and 4.
            char32_t v = b & (0x7F >> len);
            for (std::size_t k = 1; ok && k < len; ++k) {
                ok = (s[i + k] & 0xC0) == 0x80;
                v = (v << 6) | (s[i + k] & 0x3F);
            }
            // Rejects overlong forms: C0 80 decodes to 0, which is below the two-byte minimum of
            // 0x80.
            const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (ok && v >= minimum && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
            } else {
                // Gives up only the lead byte and resumes at the next one, so a cut-off E2 82
                // becomes two replacement characters.
                len = 1;
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper and lower ten bits give the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string EncodeUtf8(const char16_t* s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A pair is joined only when the low half lies within the input; a surrogate on its own
        // becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// A size of 0 asks for the needed length and ignores dest. A buffer that is too small is left
// unwritten. No terminator is added beyond what the source length included.
template <class Out>
int Deliver(const Out& converted, typename Out::value_type* dest, int destSize) {
    const int needed = static_cast<int>(converted.size());
    if (destSize == 0) return needed;
    if (!dest || destSize < needed) return detail::Fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::copy(converted.begin(), converted.end(), dest);
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* source, int sourceLength, WCHAR* dest,
                        int destSize) {
    // A length of 0 is an error, while -1 means that the source is terminated.
    if (!source || sourceLength < -1 || sourceLength == 0 || destSize < 0 ||
        (!IsAnsi(codePage) && codePage != CP_UTF8)) {
        return detail::Fail(ERROR_INVALID_PARAMETER, 0);
    }
    // With -1 the terminator is converted and counted too: "abc" gives 4.
    const std::size_t n = sourceLength == -1 ? std::char_traits<char>::length(source) + 1
                                             : static_cast<std::size_t>(sourceLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    std::u16string converted;
    if (IsAnsi(codePage)) {
        converted.reserve(n);
        for (std::size_t i = 0; i < n; ++i) converted.push_back(FromCp1252(bytes[i]));
    } else {
        converted = DecodeUtf8(bytes, n);
    }
    return Deliver(converted, dest, destSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* source, int sourceLength, char* dest,
                        int destSize, const char* defaultChar, BOOL* usedDefault) {
    // Cleared before the argument checks, so it is set on the failure path as well.
    if (usedDefault) *usedDefault = FALSE;
    if (!source || sourceLength < -1 || sourceLength == 0 || destSize < 0 ||
        (!IsAnsi(codePage) && codePage != CP_UTF8)) {
        return detail::Fail(ERROR_INVALID_PARAMETER, 0);
    }
    const std::size_t n =
        sourceLength == -1 ? wcslen(source) + 1 : static_cast<std::size_t>(sourceLength);
    std::string converted;
    if (IsAnsi(codePage)) {
        for (std::size_t i = 0; i < n; ++i) {
            char byte;
            // Works unit by unit, so a surrogate pair turns into two default characters.
            if (!ToCp1252(source[i], byte)) {
                byte = defaultChar ? *defaultChar : '?';
                if (usedDefault) *usedDefault = TRUE;
            }
            converted.push_back(byte);
        }
    } else {
        // The default character plays no part in UTF-8, and usedDefault stays FALSE even when a
        // lone surrogate is replaced.
        converted = EncodeUtf8(source, n);
    }
    return Deliver(converted, dest, destSize);
}

std::u16string ToWide(std::string_view ansi) {
    std::u16string out;
    // Reading as unsigned char keeps bytes from 0x80 up from turning negative.
    for (unsigned char byte : ansi) out.push_back(FromCp1252(byte));
    return out;
}

std::string ToAnsi(std::u16string_view wide) {
    std::string out;
    for (char16_t ch : wide) {
        char byte;
        out.push_back(ToCp1252(ch, byte) ? byte : '?');
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
    return DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

std::string WideToUtf8(std::u16string_view wide) { return EncodeUtf8(wide.data(), wide.size()); }

}  // namespace ce
