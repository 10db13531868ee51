// The registry's text form: the grammar, its parser and its writer.
#include "platform/registry/registry_text.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/text.h"

namespace ce::detail {

namespace {

bool IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Key names end up raw in the file's headers, so they hold no control characters and only
// paired surrogates.
bool IsValidKeyName(std::u16string_view name) {
    // The length is counted in UTF-16 units. Refusing the empty name is also what refuses doubled
    // backslashes in the middle of a path.
    if (name.empty() || name.size() > kMaxKeyNameLength) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const WCHAR ch = name[i];
        if (ch < 0x20 || ch == 0x7F) return false;
        if (IsHighSurrogate(ch)) {
            if (i + 1 >= name.size() || !IsLowSurrogate(name[i + 1])) return false;
            // Steps over the low half of the pair, which would otherwise be taken for a lone one
            // in the next round.
            ++i;
        } else if (IsLowSurrogate(ch)) {
            return false;
        }
    }
    return true;
}

}  // namespace

DWORD SplitKeyPath(std::u16string_view rest, std::vector<std::u16string_view>& parts) {
    parts.clear();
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
    return parts.size() > kMaxKeyDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

namespace {

// Writes the shortest UTF-8 form, with six bits in each trailing byte. U+20AC takes three bytes:
// E2, 82, AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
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

// Writes a fixed number of digits, highest first, with leading zeros: 0x1F with 4 digits gives
// 001f. Lower case throughout keeps the dump canonical.
void AppendHex(std::string& out, unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Paired surrogates become one UTF-8 sequence; a lone one is escaped.
void AppendUtf16(std::string& out, std::u16string_view text, bool escape) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const WCHAR ch = text[i];
        if (IsHighSurrogate(ch) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
            AppendUtf8(out, 0x10000 + ((char32_t(ch) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
            continue;
        }
        if (escape) {
            // Each continue in this switch goes on with the next character of the for loop;
            // default falls out to the test below.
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

// Puts unit i together from two bytes, low byte first. The caller must make sure that both exist.
WCHAR UnitAt(const std::vector<BYTE>& data, std::size_t i) {
    return static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
}

// A REG_SZ is shown as text when the text and its one terminator are all of its bytes.
bool IsPlainString(const std::vector<BYTE>& data) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    const std::size_t units = data.size() / 2;
    // Data without a final zero unit, or with a zero before it, is left to the hex form. A
    // terminator alone passes and is shown as empty quotes.
    if (UnitAt(data, units - 1) != 0) return false;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        if (UnitAt(data, i) == 0) return false;
    }
    return true;
}

// Picks the most readable form from which the parser rebuilds the same type and bytes. Data that
// does not suit its type, such as a REG_DWORD that is not 4 bytes long, falls through to hex with
// the type in brackets.
void AppendData(std::string& out, DWORD type, const std::vector<BYTE>& data) {
    if (type == REG_SZ && IsPlainString(data)) {
        std::u16string text;
        // Leaves out the terminator, which the parser adds back.
        for (std::size_t i = 0; i + 1 < data.size() / 2; ++i) text += UnitAt(data, i);
        AppendQuoted(out, text);
        return;
    }
    if (type == REG_DWORD && data.size() == 4) {
        out += "dword:";
        // The bytes are stored low first and shown as a number: 78 56 34 12 becomes
        // dword:12345678. The top byte is made unsigned because shifting 0x80 or more by 24 would
        // not fit in an int.
        AppendHex(out, data[0] | (data[1] << 8) | (data[2] << 16) | (unsigned(data[3]) << 24), 8);
        return;
    }
    if (type == REG_BINARY) {
        out += "hex:";
    } else {
        out += "hex(";
        char digits[16];
        std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(type));
        out += digits;
        out += "):";
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // After every 16 bytes the list goes on in a new line, marked by a backslash after the
        // comma. A list of 17 bytes has one such break, and one of 16 has none.
        if (i > 0) out += (i % 16 == 0) ? ",\\\n  " : ",";
        AppendHex(out, data[i], 2);
    }
}

// Does not return, so code after a failed check may rely on what was checked.
[[noreturn]] void ParseError(const std::string& source, int line, const std::string& message) {
    throw std::runtime_error(source + ":" + std::to_string(line) + ": " + message);
}

// One code point of strict UTF-8 at s[i]; moves i past it.
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t length;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        // The lead byte gives the length, its payload bits and the smallest code point that needs
        // that length.
        length = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, values past the Unicode range and encoded surrogates. The bytes C0
    // 80, for instance, decode to 0, which is below the minimum 0x80 for two bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
    return true;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<WCHAR>(cp);
    } else {
        // Splits the 20 bits above 0x10000 into two halves. U+1F600 leaves 0xF600, so the units
        // are D800 + 3D and DC00 + 200.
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
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char ch : text) {
        const int digit = HexDigit(ch);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// A carriage return is dropped at the end only, so files with CRLF line ends read the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Only s is folded, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

// Reads the text once, line by line, and throws at the first error. The position and line number
// are shared state: Bytes also moves them when a hex list continues on further lines. The text is
// only viewed and must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {
        // Skips a UTF-8 byte order mark, which would otherwise hide the first bracket.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    std::vector<RegistryTextKey> Run() {
        std::vector<RegistryTextKey> keys;
        std::string_view line;
        while (NextLine(line)) {
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                keys.push_back(Header(line));
            } else {
                if (keys.empty()) ParseError(source_, lineNo_, "a value before the first [key]");
                // A value belongs to the header read last. A header that comes twice gives two
                // entries, in the order of the text.
                keys.back().values.push_back(Value(line));
            }
        }
        return keys;
    }

private:
    bool NextLine(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = Trim(text_.substr(pos_, end - pos_));
        // Steps past the line feed. At the end of the text this lands beyond the size, which the
        // test at the top allows for. A last line without a line feed still counts.
        pos_ = end + 1;
        ++lineNo_;
        return true;
    }

    std::u16string Decode(std::string_view s) {
        std::u16string out;
        for (std::size_t i = 0; i < s.size();) {
            char32_t cp;
            if (!DecodeUtf8(s, i, cp)) ParseError(source_, lineNo_, "malformed UTF-8");
            AppendCodePoint(out, cp);
        }
        return out;
    }

    RegistryTextKey Header(std::string_view line) {
        // Only the final bracket closes the line, so a key name may itself contain ']'. Spaces
        // inside the brackets belong to the name.
        if (line.size() < 2 || line.back() != ']') ParseError(source_, lineNo_, "a key line must end in ']'");
        const std::u16string inner = Decode(line.substr(1, line.size() - 2));
        const std::size_t slash = inner.find(u'\\');
        // Without a backslash the position is npos, and substr then takes the whole text as the
        // hive name.
        const std::u16string_view hiveName = std::u16string_view(inner).substr(0, slash);
        RegistryTextKey key;
        if (EqualNoCase(hiveName, u"HKEY_LOCAL_MACHINE") || EqualNoCase(hiveName, u"HKLM")) {
            key.hive = HKEY_LOCAL_MACHINE;
        } else if (EqualNoCase(hiveName, u"HKEY_CURRENT_USER") || EqualNoCase(hiveName, u"HKCU")) {
            key.hive = HKEY_CURRENT_USER;
        } else {
            ParseError(source_, lineNo_, "unknown hive '" + WideToUtf8(hiveName) + "'");
        }
        if (slash != std::u16string::npos) {
            std::vector<std::u16string_view> parts;
            if (SplitKeyPath(std::u16string_view(inner).substr(slash + 1), parts) != ERROR_SUCCESS) {
                ParseError(source_, lineNo_, "invalid key name");
            }
            // The parts are views into inner, which ends with this call, so they are copied. A
            // header that names just the hive leaves the path empty.
            for (auto part : parts) key.path.emplace_back(part);
        }
        return key;
    }

    // Quoted text starting at line[i] == '"'; moves i past the closing quote.
    std::u16string Quoted(std::string_view line, std::size_t& i) {
        std::u16string out;
        ++i;
        for (;;) {
            if (i >= line.size()) ParseError(source_, lineNo_, "unterminated quoted text");
            const char ch = line[i];
            if (ch == '"') {
                ++i;
                return out;
            }
            if (ch != '\\') {
                char32_t cp;
                if (!DecodeUtf8(line, i, cp)) ParseError(source_, lineNo_, "malformed UTF-8");
                AppendCodePoint(out, cp);
                continue;
            }
            if (i + 1 >= line.size()) ParseError(source_, lineNo_, "unterminated quoted text");
            const char escape = line[i + 1];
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
                        ParseError(source_, lineNo_, "\\u needs four hex digits");
                    }
                    out += static_cast<WCHAR>(unit);
                    i += 4;
                    break;
                }
                default:
                    ParseError(source_, lineNo_, std::string("unknown escape \\") + escape);
            }
        }
    }

    // Reads a name, '=' and data in one of three forms: quoted text, dword: or hex. Run has
    // skipped empty lines, so the line has a first character. An @ leaves the name empty, which is
    // the key's default value.
    RegistryTextValue Value(std::string_view line) {
        RegistryTextValue value;
        std::size_t i = 0;
        if (line.front() == '@') {
            i = 1;
        } else if (line.front() == '"') {
            value.name = Quoted(line, i);
        } else {
            ParseError(source_, lineNo_, "expected a [key], a \"value\" or @");
        }
        std::string_view rest = Trim(line.substr(i));
        if (rest.empty() || rest.front() != '=') ParseError(source_, lineNo_, "expected '=' after the value name");
        rest = Trim(rest.substr(1));
        if (!rest.empty() && rest.front() == '"') {
            std::size_t j = 0;
            const std::u16string text = Quoted(rest, j);
            if (!Trim(rest.substr(j)).empty()) ParseError(source_, lineNo_, "text after the quoted value");
            value.type = REG_SZ;
            // Stores each unit low byte first and then a zero unit, as UnitAt and IsPlainString
            // expect. The text A becomes 41 00 00 00.
            for (WCHAR ch : text) {
                value.data.push_back(static_cast<BYTE>(ch & 0xFF));
                value.data.push_back(static_cast<BYTE>(ch >> 8));
            }
            value.data.push_back(0);
            value.data.push_back(0);
        } else if (StartsWithNoCase(rest, "dword:")) {
            std::uint32_t number;
            if (!ParseHex(rest.substr(6), 8, number)) ParseError(source_, lineNo_, "dword: needs 1 to 8 hex digits");
            value.type = REG_DWORD;
            // Low byte first again, so 12345678 is stored as 78 56 34 12, and shorter numbers are
            // filled up with zero bytes.
            for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<BYTE>(number >> (8 * k)));
        } else if (StartsWithNoCase(rest, "hex")) {
            rest.remove_prefix(3);
            value.type = REG_BINARY;
            // Plain hex means REG_BINARY; a number in brackets replaces that type. In hex(7):00
            // the bracket closes at position 2, so the one character between is parsed as the type
            // and the rest begins at the colon.
            if (!rest.empty() && rest.front() == '(') {
                const std::size_t close = rest.find(')');
                std::uint32_t type;
                if (close == std::string_view::npos || !ParseHex(rest.substr(1, close - 1), 8, type)) {
                    ParseError(source_, lineNo_, "hex( needs a type in hex and ')'");
                }
                value.type = type;
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':') ParseError(source_, lineNo_, "expected ':' after hex");
            // May read further lines, so one value can span several lines of the text.
            value.data = Bytes(rest.substr(1));
        } else {
            ParseError(source_, lineNo_, "expected \"text\", dword: or hex");
        }
        return value;
    }

    std::vector<BYTE> Bytes(std::string_view first) {
        std::string list(Trim(first));
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            std::string_view next;
            // NextLine trims the line, so the two spaces the writer indents with disappear here.
            // It is joined as it stands, comment marks included.
            if (!NextLine(next)) ParseError(source_, lineNo_, "a hex list continues past the end");
            list += next;
        }
        std::vector<BYTE> bytes;
        std::string_view rest = Trim(list);
        // No bytes at all is valid and gives an empty value, which is how AppendData writes one.
        if (rest.empty()) return bytes;
        // A comma may close the list.
        if (rest.back() == ',') rest.remove_suffix(1);
        for (;;) {
            const std::size_t comma = rest.find(',');
            std::uint32_t byte;
            // Spaces around a byte are allowed, but an empty place between two commas is an error.
            if (!ParseHex(Trim(rest.substr(0, comma)), 2, byte))
                ParseError(source_, lineNo_, "a byte must be 1 or 2 hex digits");
            bytes.push_back(static_cast<BYTE>(byte));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        return bytes;
    }

    std::string_view text_;
    std::string source_;
    std::size_t pos_ = 0;
    int lineNo_ = 0;
};

}  // namespace

// Returns the keys in the order of the text and changes nothing else, so a caller can check a
// whole text before using any of it.
std::vector<RegistryTextKey> ParseRegistryText(std::string_view text, const std::string& source) {
    return Parser(text, source).Run();
}

void AppendRegistryKey(std::string& out, std::u16string_view path) {
    // Puts an empty line between keys but none before the first, judged by whether anything was
    // written yet.
    if (!out.empty()) out += '\n';
    out += '[';
    // Written without escapes, as Header reads none. Names accepted by SplitKeyPath hold no
    // control characters or lone surrogates, so they stay on one line and decode again.
    AppendUtf16(out, path, false);
    out += "]\n";
}

void AppendRegistryValue(std::string& out, std::u16string_view name, DWORD type, const std::vector<BYTE>& data) {
    // The default value is written as @, the sign that Value reads back as the empty name.
    if (name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, name);
    }
    out += '=';
    AppendData(out, type, data);
    out += '\n';
}

}  // namespace ce::detail
