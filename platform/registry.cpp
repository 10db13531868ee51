/*
 * Keeps a tree of keys and values, compared without case, under two hive roots, answers the Reg*
 * calls from it and stores it as a text file. A call reaches the current device's Registry, which
 * splits the path, takes mutex_, resolves the handle to a Node and reads or changes that node.
 * Changes are noted under the lock and handed to the change hook once it is released. Loading
 * parses the whole text into ParsedKey records before merging them. Save dumps the tree and
 * replaces the file only when the generation differs from the last one saved.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/device.h"
#include "platform/text.h"

// The text of the registry, one line at a time (UTF-8; blank lines and lines starting with ';'
// are skipped; leading and trailing blanks do not count):
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Orlix\Camera]   a key; every missing level is created
//   "Name"="text"             REG_SZ, stored with one terminator
//   "Name"=dword:0000000a     REG_DWORD (1 to 8 hex digits)
//   "Name"=hex:01,ff          REG_BINARY (no bytes after the colon: an empty value)
//   "Name"=hex(2):41,00       any other type, given in hex; also any value the forms above
//                             cannot show exactly (a REG_SZ without its terminator, a
//                             REG_DWORD of 3 bytes)
//   @=...                     the unnamed value
//
// A hex list continues on the next line when a line ends in a backslash. In quoted text \\, \",
// \n, \r, \t and \uXXXX (one UTF-16 unit) are escapes. HKLM and HKCU may stand for the hive
// names. The dump writes each key that has values or no sub-keys (so empty keys persist), in a
// walk of the tree with names sorted without case, a blank line between keys, 16 bytes a line.

namespace ce {

namespace {

// The deepest level below a hive. SplitPath limits the path and CreateKey limits the node's depth
// plus the path, which bounds the recursion in DumpNode and MarkDeleted.
constexpr std::size_t kMaxDepth = 512;

bool IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Key names end up raw in the file's headers, so they hold no control characters and only
// paired surrogates.
bool IsValidKeyName(std::u16string_view name) {
    // Refusing the empty name is also what makes a doubled backslash inside a path fail.
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const WCHAR ch = name[i];
        if (ch < 0x20 || ch == 0x7F) return false;
        if (IsHighSurrogate(ch)) {
            if (i + 1 >= name.size() || !IsLowSurrogate(name[i + 1])) return false;
            // Steps over the low half, which the next round would otherwise take for a lone
            // surrogate.
            ++i;
        } else if (IsLowSurrogate(ch)) {
            return false;
        }
    }
    return true;
}

// The names of a sub-key path; one leading and one trailing backslash are ignored.
DWORD SplitPath(std::u16string_view rest, std::vector<std::u16string_view>& parts) {
    // The parts are views into the caller's text, which has to outlive them.
    parts.clear();
    // "\A\B\" gives A and B. A path of one backslash gives no parts and succeeds, meaning the key
    // itself. "A\\B" has an empty name in the middle and is refused below.
    if (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
    if (rest.empty()) return ERROR_SUCCESS;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find(u'\\', start);
        const std::u16string_view part =
            rest.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        if (!IsValidKeyName(part)) return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (end == std::u16string_view::npos) break;
        start = end + 1;
    }
    return parts.size() > kMaxDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// A null name means the same as an empty one: the unnamed value, or as a sub-key path the key of
// the handle itself.
std::u16string_view NameOf(const WCHAR* name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// ---- text helpers

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC shows the split: 0x20AC >> 12 is 2, giving E2, the middle six bits are 0x02,
        // giving 82, and the low six are 0x2C, giving AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendHex(std::string& out, unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    // Goes from the highest digit down, so 0x1f with 4 digits becomes "001f". Bits above the
    // requested digits are dropped.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Paired surrogates become one UTF-8 sequence; a lone one is escaped.
void AppendUtf16(std::string& out, std::u16string_view text, bool escape) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const WCHAR ch = text[i];
        if (IsHighSurrogate(ch) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // D83D DE00, for example: 0x3D << 10 is 0xF400, plus 0x10000 is 0x1F400, plus 0x200
            // gives U+1F600.
            AppendUtf8(out, 0x10000 + ((char32_t(ch) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
            continue;
        }
        // DumpNode writes key paths with escape off because Parser::Header reads them without
        // escapes. That works only because IsValidKeyName keeps control characters and lone
        // surrogates out of key names.
        if (escape) {
            switch (ch) {
                case u'\\':
                    out += "\\\\";
                    continue;
                case u'"':
                    out += "\\\"";
                    continue;
                case u'\n':
                    out += "\\n";
                    continue;
                case u'\r':
                    out += "\\r";
                    continue;
                case u'\t':
                    out += "\\t";
                    continue;
                default:
                    break;
            }
            if (ch < 0x20 || ch == 0x7F || IsHighSurrogate(ch) || IsLowSurrogate(ch)) {
                out += "\\u";
                AppendHex(out, ch, 4);
                continue;
            }
        }
        AppendUtf8(out, ch);
    }
}

void AppendQuoted(std::string& out, std::u16string_view text) {
    out += '"';
    AppendUtf16(out, text, true);
    out += '"';
}

// The low byte comes first: 41 00 is 0x0041. The caller keeps 2 * i + 1 inside data.
WCHAR UnitAt(const std::vector<BYTE>& data, std::size_t i) {
    return static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
}

// A REG_SZ is shown as text when the text and its one terminator are all of its bytes.
bool IsPlainString(const std::vector<BYTE>& data) {
    // The bytes 00 00 count as an empty string, but no bytes at all do not. That value goes out as
    // hex, so that loading does not add a terminator to it.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::size_t units = data.size() / 2;
    if (UnitAt(data, units - 1) != 0) return false;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        // A zero before the last unit means embedded or extra terminators, which are left to the
        // hex form.
        if (UnitAt(data, i) == 0) return false;
    }
    return true;
}

// Picks the most readable form that Parser::Value turns back into the same type and bytes. Hex is
// the fallback for the rest.
void AppendData(std::string& out, DWORD type, const std::vector<BYTE>& data) {
    if (type == REG_SZ && IsPlainString(data)) {
        std::u16string text;
        for (std::size_t i = 0; i + 1 < data.size() / 2; ++i) text += UnitAt(data, i);
        AppendQuoted(out, text);
        return;
    }
    if (type == REG_DWORD && data.size() == 4) {
        out += "dword:";
        // The bytes 0a 00 00 00 become 0000000a. The top byte is made unsigned before the shift
        // because 0x80 or more moved up by 24 does not fit an int.
        AppendHex(out, data[0] | (data[1] << 8) | (data[2] << 16) | (unsigned(data[3]) << 24), 8);
        return;
    }
    if (type == REG_BINARY) {
        out += "hex:";
    } else {
        // A REG_DWORD of 3 bytes comes here and is written with "hex(4):", so its type survives
        // although its size is unusual.
        out += "hex(";
        char digits[16];
        std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(type));
        out += digits;
        out += "):";
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // After 16 bytes the comma is followed by a backslash, a newline and two blanks.
        // Parser::Bytes removes the backslash and the blanks, and the comma still separates the
        // bytes.
        if (i > 0) out += (i % 16 == 0) ? ",\\\n  " : ",";
        AppendHex(out, data[i], 2);
    }
}

// Since this does not return, the parser may leave results such as ParsedKey::hive unset on a
// branch that ends here.
[[noreturn]] void Fail(const std::string& source, int line, const std::string& message) {
    throw std::runtime_error(source + ":" + std::to_string(line) + ": " + message);
}

// One code point of strict UTF-8 at s[i]; moves i past it.
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& cp) {
    // Goes through unsigned char because a plain char may be signed, which would spoil the
    // comparisons and shifts below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t length;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length. The check at the end uses it to
        // refuse longer spellings of smaller code points.
        length = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
        return false;
    }
    // Must come before the loop, which reads length - 1 bytes past the first.
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // C0 80 decodes to 0, which is below 0x80, and is refused. Values past U+10FFFF and encoded
    // surrogates fail too. Because i moves only after this test, a failed call leaves it at the
    // bad byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
    return true;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<WCHAR>(cp);
    } else {
        // The reverse of the joining in AppendUtf16: for U+1F600 the rest is 0xF600, whose upper
        // part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
        out += static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits, the whole of text.
bool ParseHex(std::string_view text, std::size_t maxDigits, std::uint32_t& value) {
    // The length limit also prevents overflow, as 8 digits fill the 32 bits. After a false result
    // value may hold part of a number, so callers use it only on success.
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char ch : text) {
        const int digit = HexDigit(ch);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// A carriage return is removed at the end only, which lets files with CR LF line ends be read like
// the others.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Only s is folded, so prefix has to be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

// One value line after parsing. data is already in stored form: numbers and UTF-16 units low byte
// first, with the terminator of quoted text included.
struct ParsedValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

// One header with the values under it. path lists the names below the hive from the outermost down
// and is empty for the hive itself.
struct ParsedKey {
    HKEY hive;
    std::vector<std::u16string> path;
    std::vector<ParsedValue> values;
};

// Turns the text into records without touching the tree. The first error throws with the source
// and line number, so a caller gets either all keys or none. The text is only viewed and has to
// outlive the parser.
class Parser {
public:
    Parser(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {
        // Skips a UTF-8 byte order mark, which would otherwise become part of the first line and
        // hide its '['.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    std::vector<ParsedKey> Run() {
        std::vector<ParsedKey> keys;
        std::string_view line;
        while (NextLine(line)) {
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                // A header that appears twice gives two records. LoadText applies them in order,
                // so they merge there.
                keys.push_back(Header(line));
            } else {
                if (keys.empty()) Fail(source_, lineNo_, "a value before the first [key]");
                // Value may read further lines through Bytes when a hex list continues, so the
                // loop goes on after the last line of that list.
                keys.back().values.push_back(Value(line));
            }
        }
        return keys;
    }

private:
    // The view points into text_ and is trimmed. A last line without a newline is still returned:
    // pos_ then ends one past the size, and the test on entry stops the next call.
    bool NextLine(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = Trim(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        ++lineNo_;
        return true;
    }

    // Converts raw text without looking for escapes, as key headers need it. Quoted handles the
    // text that has them.
    std::u16string Decode(std::string_view s) {
        std::u16string out;
        for (std::size_t i = 0; i < s.size();) {
            char32_t cp;
            if (!DecodeUtf8(s, i, cp)) Fail(source_, lineNo_, "malformed UTF-8");
            AppendCodePoint(out, cp);
        }
        return out;
    }

    ParsedKey Header(std::string_view line) {
        if (line.size() < 2 || line.back() != ']') Fail(source_, lineNo_, "a key line must end in ']'");
        // Only the first and last characters of the line are cut off, so a key name may itself
        // contain ']'. Blanks inside the brackets stay part of the name.
        const std::u16string inner = Decode(line.substr(1, line.size() - 2));
        const std::size_t slash = inner.find(u'\\');
        // Without a backslash slash is npos, and the whole inner text is taken as the hive name.
        const std::u16string_view hiveName = std::u16string_view(inner).substr(0, slash);
        ParsedKey key;
        if (EqualNoCase(hiveName, u"HKEY_LOCAL_MACHINE") || EqualNoCase(hiveName, u"HKLM")) {
            key.hive = HKEY_LOCAL_MACHINE;
        } else if (EqualNoCase(hiveName, u"HKEY_CURRENT_USER") || EqualNoCase(hiveName, u"HKCU")) {
            key.hive = HKEY_CURRENT_USER;
        } else {
            Fail(source_, lineNo_, "unknown hive '" + WideToUtf8(hiveName) + "'");
        }
        if (slash != std::u16string::npos) {
            std::vector<std::u16string_view> parts;
            // Uses the same splitter as OpenKey and CreateKey, so a file cannot bring in a key
            // name that those calls would refuse.
            if (SplitPath(std::u16string_view(inner).substr(slash + 1), parts) != ERROR_SUCCESS) {
                Fail(source_, lineNo_, "invalid key name");
            }
            // The parts point into inner, which ends with this method, so each is copied into its
            // own string.
            for (auto part : parts) key.path.emplace_back(part);
        }
        return key;
    }

    // Quoted text starting at line[i] == '"'; moves i past the closing quote.
    std::u16string Quoted(std::string_view line, std::size_t& i) {
        std::u16string out;
        ++i;
        for (;;) {
            // Checked on each round because escapes and multi-byte characters move i by different
            // amounts. A quoted text cannot run on to the next line.
            if (i >= line.size()) Fail(source_, lineNo_, "unterminated quoted text");
            const char ch = line[i];
            if (ch == '"') {
                ++i;
                return out;
            }
            if (ch != '\\') {
                char32_t cp;
                // i still stands on ch here. DecodeUtf8 reads the whole character from there and
                // moves i past it.
                if (!DecodeUtf8(line, i, cp)) Fail(source_, lineNo_, "malformed UTF-8");
                AppendCodePoint(out, cp);
                continue;
            }
            if (i + 1 >= line.size()) Fail(source_, lineNo_, "unterminated quoted text");
            const char escape = line[i + 1];
            // Skips the backslash and its letter, so for 'u' i stands on the first of the four
            // digits.
            i += 2;
            switch (escape) {
                case '\\':
                    out += u'\\';
                    break;
                case '"':
                    out += u'"';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u': {
                    std::uint32_t unit;
                    if (i + 4 > line.size() || !ParseHex(line.substr(i, 4), 4, unit)) {
                        Fail(source_, lineNo_, "\\u needs four hex digits");
                    }
                    // Each escape adds one unit, so a character above U+FFFF takes two of them. A
                    // lone surrogate is accepted, since that is how AppendQuoted writes one.
                    out += static_cast<WCHAR>(unit);
                    i += 4;
                    break;
                }
                default:
                    Fail(source_, lineNo_, std::string("unknown escape \\") + escape);
            }
        }
    }

    ParsedValue Value(std::string_view line) {
        ParsedValue value;
        std::size_t i = 0;
        if (line.front() == '@') {
            // The name stays empty, which makes @ the same value as one written with an empty
            // quoted name.
            i = 1;
        } else if (line.front() == '"') {
            value.name = Quoted(line, i);
        } else {
            Fail(source_, lineNo_, "expected a [key], a \"value\" or @");
        }
        // Blanks around '=' are allowed, since both sides of it are trimmed.
        std::string_view rest = Trim(line.substr(i));
        if (rest.empty() || rest.front() != '=') Fail(source_, lineNo_, "expected '=' after the value name");
        rest = Trim(rest.substr(1));
        if (!rest.empty() && rest.front() == '"') {
            std::size_t j = 0;
            const std::u16string text = Quoted(rest, j);
            if (!Trim(rest.substr(j)).empty()) Fail(source_, lineNo_, "text after the quoted value");
            value.type = REG_SZ;
            for (WCHAR ch : text) {
                // Stores each unit low byte first and then one zero unit: "A" becomes 41 00 00 00.
                value.data.push_back(static_cast<BYTE>(ch & 0xFF));
                value.data.push_back(static_cast<BYTE>(ch >> 8));
            }
            value.data.push_back(0);
            value.data.push_back(0);
        } else if (StartsWithNoCase(rest, "dword:")) {
            std::uint32_t number;
            if (!ParseHex(rest.substr(6), 8, number)) Fail(source_, lineNo_, "dword: needs 1 to 8 hex digits");
            value.type = REG_DWORD;
            // The four bytes are stored from the lowest up, so dword:a becomes 0a 00 00 00.
            for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<BYTE>(number >> (8 * k)));
        } else if (StartsWithNoCase(rest, "hex")) {
            rest.remove_prefix(3);
            value.type = REG_BINARY;
            if (!rest.empty() && rest.front() == '(') {
                const std::size_t close = rest.find(')');
                std::uint32_t type;
                // In "(2):41,00" close is 2, so one character from position 1 is read as the type.
                // An empty "()" fails because ParseHex needs at least one digit.
                if (close == std::string_view::npos || !ParseHex(rest.substr(1, close - 1), 8, type)) {
                    Fail(source_, lineNo_, "hex( needs a type in hex and ')'");
                }
                // The type is not checked against the bytes: hex(1):41,00 is a REG_SZ without
                // terminator and is kept just so.
                value.type = type;
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':') Fail(source_, lineNo_, "expected ':' after hex");
            value.data = Bytes(rest.substr(1));
        } else {
            Fail(source_, lineNo_, "expected \"text\", dword: or hex");
        }
        return value;
    }

    // Joins the continued lines into one list first and splits it at the commas afterwards.
    std::vector<BYTE> Bytes(std::string_view first) {
        std::string list(Trim(first));
        // "01,\" followed by "  02" becomes "01,02". If the comma is missing the join gives
        // "0102", which fails as a byte of more than two digits. Lines read here are taken as part
        // of the list, even one that starts with ';'.
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            std::string_view next;
            if (!NextLine(next)) Fail(source_, lineNo_, "a hex list continues past the end");
            list += next;
        }
        std::vector<BYTE> bytes;
        std::string_view rest = Trim(list);
        // Nothing after the colon is an empty value, not an error.
        if (rest.empty()) return bytes;
        // A comma may close the list.
        if (rest.back() == ',') rest.remove_suffix(1);
        for (;;) {
            const std::size_t comma = rest.find(',');
            std::uint32_t byte;
            // For the last byte comma is npos and the rest is taken. An empty place, as in
            // "01,,02", has no digit and is refused.
            if (!ParseHex(Trim(rest.substr(0, comma)), 2, byte))
                Fail(source_, lineNo_, "a byte must be 1 or 2 hex digits");
            bytes.push_back(static_cast<BYTE>(byte));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        return bytes;
    }

    // A view of the caller's text. The lines handed out by NextLine point into it as well.
    std::string_view text_;
    std::string source_;
    std::size_t pos_ = 0;
    // Counts the lines read so far, so the first is 1. An error in a continued hex list names the
    // last line read for it.
    int lineNo_ = 0;
};

// Opens in binary mode so that the parser gets the bytes unchanged. An empty file gives an empty
// string: it makes the insertion into buffer fail but does not set the bad bit on in.
std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    return buffer.str();
}

// One write may take only part of the text or be interrupted by a signal. done keeps the position,
// so the loop goes on from the first byte not yet written.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// ---- the tree

struct Registry::Node {
    // Orders names without case, so "Camera" and "CAMERA" are one entry. Being transparent, it
    // lets find take a view without building a string.
    struct Less {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareNoCase(a, b) < 0; }
    };
    // The name is kept beside the data to report and dump it in the case it was created with.
    // Setting the value later under another case does not change it.
    struct Value {
        std::u16string name;  // stored case
        DWORD type;
        std::vector<BYTE> data;
    };

    // A root has depth 0 and each level adds 1. CreateKey relies on this to check the limit
    // without walking up the tree.
    Node(std::u16string name_, HKEY hive_, Node* parent_)
        : name(std::move(name_)), hive(hive_), parent(parent_), depth(parent_ ? parent_->depth + 1 : 0) {}

    std::u16string name;  // stored case; the hive's own name for a root
    HKEY hive;
    // Does not own the parent. An open handle can keep this node alive after its parent is freed,
    // so MarkDeleted has to clear the pointer.
    Node* parent;  // null for a root, and once deleted
    std::size_t depth;
    // Set for nodes taken out of the tree. Handles may still hold them, and Resolve uses the flag
    // to answer ERROR_KEY_DELETED.
    bool deleted = false;
    // Owns the sub-keys. The order of this map is also the order of EnumKey and of the dump.
    std::map<std::u16string, std::shared_ptr<Node>, Less> keys;
    std::map<std::u16string, Value, Less> values;
};

namespace {

using Node = Registry::Node;

// Collects names while going up and joins them in reverse. The root has no parent and is left out,
// so a key reads like "SOFTWARE\Orlix\Camera" and a hive gives an empty path.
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

// Goes through the whole subtree because a handle may refer to a node at any level of it. The
// caller removes the top node from its parent afterwards.
void MarkDeleted(Node& node) {
    node.deleted = true;
    node.parent = nullptr;
    for (auto& [name, child] : node.keys) MarkDeleted(*child);
}

void DumpNode(const Node& node, std::u16string& path, std::string& out) {
    // A key that has sub-keys but no values needs no header, since loading a sub-key creates the
    // levels above it. A hive root gets one only when it has values.
    if (!node.values.empty() || (node.parent && node.keys.empty())) {
        if (!out.empty()) out += '\n';
        out += '[';
        AppendUtf16(out, path, false);
        out += "]\n";
        for (const auto& [key, value] : node.values) {
            if (value.name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, value.name);
            }
            out += '=';
            AppendData(out, value.type, value.data);
            out += '\n';
        }
    }
    for (const auto& [key, child] : node.keys) {
        // path is one buffer shared by the whole walk. Each child adds its name and cuts it off
        // again, so the next child starts from the same parent path.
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
    // Callers must have released mutex_ before this, so that the hook can call the registry
    // itself. It gets the changes in the order they were made.
    if (!hook) return;
    for (const RegistryChange& change : changes) (*hook)(change);
}

}  // namespace

Registry::Registry(std::filesystem::path folder)
    : folder_(std::move(folder)), localMachine_(NewRoot(HKEY_LOCAL_MACHINE)), currentUser_(NewRoot(HKEY_CURRENT_USER)) {
    // Without a folder the registry lives in memory only, and Save succeeds without writing.
    if (folder_.empty()) return;
    std::error_code error;
    const std::filesystem::path file = FilePath();
    if (std::filesystem::exists(file, error)) {
        // An unreadable or malformed file throws out of the constructor. The destructor then does
        // not run, so the file is not overwritten with an empty tree.
        LoadFile(file);
        // What was just read equals the file, so it counts as saved. Otherwise a registry nobody
        // changed would be written again on destruction.
        savedGeneration_ = generation_;
    }
}

Registry::~Registry() {
    // A destructor has no result to return, so a failed last save is only reported on stderr.
    if (!Save()) std::fprintf(stderr, "ce::Registry: cannot write %s\n", FilePath().string().c_str());
}

std::filesystem::path Registry::FilePath() const { return folder_.empty() ? folder_ : folder_ / kFileName; }

// Under the lock.
LONG Registry::Resolve(HKEY key, Node** node) const {
    // The two hive constants are not in handles_. They lead to the present roots, so they keep
    // working after Clear has replaced the trees.
    if (key == HKEY_LOCAL_MACHINE) {
        *node = localMachine_.get();
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CURRENT_USER) {
        *node = currentUser_.get();
        return ERROR_SUCCESS;
    }
    const auto it = handles_.find(reinterpret_cast<std::uintptr_t>(key));
    // A closed or unknown handle is invalid, while an open one whose key was removed gets
    // ERROR_KEY_DELETED. This test also guarantees that callers receive only nodes still in the
    // tree.
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if (it->second->deleted) return ERROR_KEY_DELETED;
    *node = it->second.get();
    return ERROR_SUCCESS;
}

// Both outputs are optional. The path is relative to the hive and empty for a root.
LONG Registry::KeyPath(HKEY key, HKEY* hive, std::u16string* path) const {
    std::lock_guard lock(mutex_);
    Node* node = nullptr;
    if (const LONG rc = Resolve(key, &node)) return rc;
    if (hive) *hive = node->hive;
    if (path) *path = PathOf(node);
    return ERROR_SUCCESS;
}

// Under the lock.
HKEY Registry::NewHandle(const std::shared_ptr<Node>& node) {
    const std::uintptr_t value = nextHandle_;
    // CloseKey does not give numbers back, so a closed handle does not become valid again when
    // another key is opened.
    nextHandle_ += 4;
    // The table shares ownership of the node, which keeps it in memory after its key is deleted,
    // until the handle is closed.
    handles_.emplace(value, node);
    return reinterpret_cast<HKEY>(value);
}

namespace {

// The shared pointer that owns node, for a handle to it.
std::shared_ptr<Node> Owner(Node* node, const std::shared_ptr<Node>& lm, const std::shared_ptr<Node>& cu) {
    // The node must be a live one. A deleted node has no parent either and would be mistaken for a
    // root here.
    if (!node->parent) return node == lm.get() ? lm : cu;
    return node->parent->keys.find(node->name)->second;
}

}  // namespace

LONG Registry::OpenKey(HKEY key, const WCHAR* subKey, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string_view> parts;
    // The path is checked before the lock is taken or the handle looked at, so a bad path is
    // reported even for a bad handle. An empty path yields a second handle to the same key.
    if (const DWORD rc = SplitPath(NameOf(subKey), parts)) return rc;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = Resolve(key, &node)) return rc;
    for (auto part : parts) {
        const auto it = node->keys.find(part);
        // A missing level ends the call with *result unchanged and no handle made.
        if (it == node->keys.end()) return ERROR_FILE_NOT_FOUND;
        node = it->second.get();
    }
    *result = NewHandle(Owner(node, localMachine_, currentUser_));
    return ERROR_SUCCESS;
}

LONG Registry::CreateKey(HKEY key, const WCHAR* subKey, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string_view> parts;
    if (const DWORD rc = SplitPath(NameOf(subKey), parts)) return rc;
    std::vector<RegistryChange> changes;
    std::shared_ptr<const ChangeHook> hook;
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
        // Checked before the first level is made, so a path that is too deep leaves nothing half
        // created. A key at depth 510 with 3 more names would reach 513 and is refused.
        if (node->depth + parts.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
        hook = hook_;
        bool created = false;
        for (auto part : parts) {
            auto it = node->keys.find(part);
            // Overwritten for each name, so at the end it tells about the last one. With A present
            // and B missing, "A\B" reports a new key. An empty path reports an existing one.
            created = it == node->keys.end();
            if (created) {
                it = node->keys
                         .emplace(std::u16string(part), std::make_shared<Node>(std::u16string(part), node->hive, node))
                         .first;
                Touch();
                // The path has to be built while the lock is held. Each created level gives its
                // own change, the outermost first.
                if (hook)
                    changes.push_back({RegistryChange::Kind::KeyCreated, node->hive, PathOf(it->second.get()), {}});
            }
            node = it->second.get();
        }
        *result = NewHandle(Owner(node, localMachine_, currentUser_));
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    // Outside the block above, so mutex_ is free while the hook runs.
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

LONG Registry::QueryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* size) {
    // A buffer is useless without its size. Leaving out data is fine and asks only for the type
    // and the size.
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    Node* node;
    if (const LONG rc = Resolve(key, &node)) return rc;
    const auto it = node->values.find(NameOf(name));
    if (it == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const Node::Value& value = it->second;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (type) *type = value.type;
    if (data) {
        // With a short buffer nothing is copied, and *size tells how many bytes to bring. The type
        // has already been set by then.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) std::memcpy(data, value.data.data(), needed);
    }
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LONG Registry::SetValue(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    // Null data is accepted with size 0 and stores an empty value.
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
            // A new value takes its spelling from this call. An existing one keeps its first
            // spelling, and only type and data are replaced.
            it =
                node->values.emplace(std::u16string(valueName), Node::Value{std::u16string(valueName), type, {}}).first;
        }
        it->second.type = type;
        it->second.data.assign(data, data + size);
        Touch();
        hook = hook_;
        // Reports the stored spelling of the name, which may differ in case from the one passed
        // in.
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
        // Recorded before the erase, which destroys the name that is copied here.
        if (hook) changes.push_back({RegistryChange::Kind::ValueDeleted, node->hive, PathOf(node), it->second.name});
        node->values.erase(it);
        Touch();
    }
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

LONG Registry::DeleteKey(HKEY key, const WCHAR* subKey) {
    std::vector<std::u16string_view> parts;
    if (const DWORD rc = SplitPath(NameOf(subKey), parts)) return rc;
    // A hive, or the key of the handle itself, is not deleted this way.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<RegistryChange> changes;
    std::shared_ptr<const ChangeHook> hook;
    {
        std::lock_guard lock(mutex_);
        Node* node;
        if (const LONG rc = Resolve(key, &node)) return rc;
        // Walks to the parent of the last name, because the entry has to be erased from the
        // parent's map.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const auto it = node->keys.find(parts[i]);
            if (it == node->keys.end()) return ERROR_FILE_NOT_FOUND;
            node = it->second.get();
        }
        const auto it = node->keys.find(parts.back());
        if (it == node->keys.end()) return ERROR_FILE_NOT_FOUND;
        hook = hook_;
        // The path must be taken before MarkDeleted clears the parent pointers. The whole subtree
        // goes, but the hook hears of its top key only.
        if (hook) changes.push_back({RegistryChange::Kind::KeyDeleted, node->hive, PathOf(it->second.get()), {}});
        MarkDeleted(*it->second);
        node->keys.erase(it);
        Touch();
    }
    Deliver(hook, changes);
    return ERROR_SUCCESS;
}

namespace {

// Copies name and its terminator when *nameSize characters hold them.
bool NameFits(std::u16string_view stored, const DWORD* nameSize) { return stored.size() < *nameSize; }

// The size given back leaves out the terminator, while the size asked for includes it: "Camera"
// needs room for 7 and returns 6. A caller has to reset *nameSize before each enumeration call.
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
    // The index counts in sorted order, so creating or deleting a key between calls shifts the
    // entries behind it. Each call steps from the beginning of the map.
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
    // Without a data buffer the data cannot be too small, and only its size is reported.
    const bool dataFits = !data || *size >= needed;
    // Name and data are copied both or not at all. *size gets the needed bytes even when only the
    // name was short, but *nameSize is left alone when only the data was.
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
    // The hive constants were not opened, so closing them succeeds and does nothing.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard lock(mutex_);
    // Does not go through Resolve, which would refuse a deleted key. Its handle must still be
    // closable, as that is what frees the node.
    return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG Registry::FlushKey(HKEY key) {
    {
        std::lock_guard lock(mutex_);
        Node* node;
        // The key only has to be valid. What gets written is the whole registry, not just this
        // key.
        if (const LONG rc = Resolve(key, &node)) return rc;
    }
    // Runs after the block has released mutex_, because Save takes it again.
    return Save() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

std::string Registry::Dump() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const Node* root : {currentUser_.get(), localMachine_.get()}) {
        std::u16string path = root->name;
        // DumpNode adds names to this copy of the root's name, so headers carry the full hive
        // name, unlike the paths from PathOf.
        DumpNode(*root, path, out);
    }
    return out;
}

void Registry::Load(std::string_view text) { LoadText(text, "registry text"); }

void Registry::LoadFile(const std::filesystem::path& file) { LoadText(ReadWholeFile(file), file.string()); }

void Registry::LoadText(std::string_view text, const std::string& source) {
    // The whole text is checked before anything changes.
    const std::vector<ParsedKey> keys = Parser(text, source).Run();
    std::lock_guard lock(mutex_);
    // Merges into the present tree: keys and values the text does not mention stay. No change hook
    // is called for anything loaded.
    for (const ParsedKey& parsed : keys) {
        Node* node = parsed.hive == HKEY_LOCAL_MACHINE ? localMachine_.get() : currentUser_.get();
        for (const std::u16string& part : parsed.path) {
            auto it = node->keys.find(part);
            if (it == node->keys.end())
                it = node->keys.emplace(part, std::make_shared<Node>(part, node->hive, node)).first;
            node = it->second.get();
        }
        for (const ParsedValue& value : parsed.values) {
            auto it = node->values.find(value.name);
            if (it == node->values.end()) {
                node->values.emplace(value.name, Node::Value{value.name, value.type, value.data});
            } else {
                // When a value appears twice the later one wins, but the spelling of the first is
                // kept.
                it->second.type = value.type;
                it->second.data = value.data;
            }
        }
    }
    Touch();
}

void Registry::Clear() {
    std::lock_guard lock(mutex_);
    // Marking comes before the roots are replaced, so that a handle into an old tree reports a
    // deleted key instead of working on a detached one. The change hook is not called.
    MarkDeleted(*localMachine_);
    MarkDeleted(*currentUser_);
    // Handles of the old trees keep them alive, marked deleted.
    localMachine_ = NewRoot(HKEY_LOCAL_MACHINE);
    currentUser_ = NewRoot(HKEY_CURRENT_USER);
    Touch();
}

bool Registry::Save() {
    if (folder_.empty()) return true;
    // Lets one save run at a time, as all of them write the same temporary file. It is taken
    // before mutex_, and that order has to be kept.
    std::lock_guard saveLock(saveMutex_);
    std::string text;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (generation_ == savedGeneration_) return true;
        // Read before the dump on purpose. A change made in between may get into the text, but the
        // older number is recorded as saved, so the next Save writes again instead of missing it.
        generation = generation_;
    }
    // Dump takes mutex_ itself, so the block above has to end first. The slow file work below then
    // runs without blocking other registry calls.
    text = Dump();
    std::error_code error;
    // The error is not looked at, because a folder that could not be made shows up as a failing
    // open below.
    std::filesystem::create_directories(folder_, error);
    const std::filesystem::path file = FilePath();
    const std::filesystem::path temporary = folder_ / (std::string(kFileName) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The data is forced to disk before the rename, so that the new name does not come to stand
    // for a file whose contents were not yet written.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands first so that it runs after a failed write too, and its own failure counts as a
    // failed save.
    ok = (::close(fd) == 0) && ok;
    // The temporary file is in the same folder, so the rename replaces the old file in one step. A
    // failure before this leaves the old file as it was.
    if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::lock_guard lock(mutex_);
    // Reached only on success. After a failed save the generations still differ, and the next Save
    // tries again.
    if (generation > savedGeneration_) savedGeneration_ = generation;
    return true;
}

// Counts handles not yet closed, those of deleted keys included. The hive constants are not among
// them.
std::size_t Registry::OpenHandleCount() const {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

void Registry::SetChangeHook(ChangeHook hook) {
    std::lock_guard lock(mutex_);
    // An empty function is stored as null, which spares the callers from gathering changes. Calls
    // already under way hold their own share of the old hook, so it may still be called shortly
    // after this returns.
    hook_ = hook ? std::make_shared<const ChangeHook>(std::move(hook)) : nullptr;
}

// ---- the platform's calls

namespace {
// Looked up on each call, so the functions below work on the registry of the device that is
// current at that moment.
Registry& Current() { return Device::Current().registry(); }
}  // namespace

// The options and the access mask are ignored: a handle opened for reading can also write.
LONG RegOpenKeyEx(HKEY key, const WCHAR* subKey, DWORD, REGSAM, PHKEY result) {
    return Current().OpenKey(key, subKey, result);
}

// The class, options, access mask and security argument are ignored and not stored.
LONG RegCreateKeyEx(HKEY key, const WCHAR* subKey, DWORD, WCHAR*, DWORD, REGSAM, void*, PHKEY result,
                    DWORD* disposition) {
    return Current().CreateKey(key, subKey, result, disposition);
}

LONG RegQueryValueEx(HKEY key, const WCHAR* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    return Current().QueryValue(key, name, type, data, size);
}

LONG RegSetValueEx(HKEY key, const WCHAR* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return Current().SetValue(key, name, type, data, size);
}

LONG RegDeleteValue(HKEY key, const WCHAR* name) { return Current().DeleteValue(key, name); }

LONG RegDeleteKey(HKEY key, const WCHAR* subKey) { return Current().DeleteKey(key, subKey); }

LONG RegEnumKeyEx(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD*, WCHAR* keyClass, DWORD* classSize,
                  void*) {
    const LONG rc = Current().EnumKey(key, index, name, nameSize);
    // CreateKey stores no class, so an empty one is reported, and only when the buffer has room
    // for the terminator. The time argument is left unset.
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
