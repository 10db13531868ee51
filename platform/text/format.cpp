/*
 * Expands a printf-style UTF-16 format against a list of typed arguments, using the device's rules
 * for integer sizes and text widths. Formatter walks the format once: literal runs are copied as
 * they stand, and each directive is parsed into a Directive, paired with the next arguments in
 * order and handed to the writer for its letter. Writers append to the caller's string, so what it
 * already held stays in front. A missing or mistyped argument prints nothing, clears one shared
 * flag and lets the walk continue. FormatChecked and FormatInto both reach the walk through
 * FormatAppend.
 */
#include "platform/format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/text.h"

namespace ce {

namespace {

// Bounds what a width or precision can ask for, so a typo cannot exhaust memory.
constexpr int kMaxField = 1'000'000;

enum class TextSize { Default, Narrow, Wide };

// What one directive asked for. A negative "*" width is stored as left plus its magnitude, so a
// width below zero can only mean that none was given.
struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alt = false;
    int width = -1;      // -1: none; at most kMaxField
    int precision = -1;  // -1: none; as given, since for text it only shortens
    // A single "l" leaves this at 32, because long has 32 bits on the platform.
    int intBits = 32;
    // Default leaves the choice between narrow and wide to the case of the conversion letter.
    TextSize text = TextSize::Default;
};

// Serves one pass: Run uses up p_ and the argument index. The output string is held by reference
// and must outlive the object.
class Formatter {
public:
    Formatter(const WCHAR* format, FormatArgs args, std::u16string& out) : p_(format), args_(args), out_(out) {}

    // Appends the result; false when not clean.
    bool Run() {
        // A null format counts as not clean and leaves the output untouched.
        if (!p_) return false;
        while (*p_) {
            const WCHAR* run = p_;
            while (*p_ && *p_ != u'%') ++p_;
            out_.append(run, p_);
            // The scan stopped at a percent sign or at the terminator. Conversion leaves p_ on the
            // first unit it did not use, which is where the next literal run begins.
            if (*p_ == u'%') {
                ++p_;
                Conversion();
            }
        }
        return clean_;
    }

private:
    // Hands out arguments strictly in order. Once they run out it returns null, which the writers
    // treat as a mismatch.
    const FormatArg* Next() {
        if (next_ >= args_.size()) return nullptr;
        return &args_[next_++];
    }

    // Accepts null, so a result of Next can be tested without a separate check.
    static bool IsInteger(const FormatArg* a) {
        return a && (a->kind() == FormatArg::Kind::Signed || a->kind() == FormatArg::Kind::Unsigned);
    }

    // The argument's bits as the platform's registers would hold them.
    static unsigned long long Bits(const FormatArg& a) {
        switch (a.kind()) {
            case FormatArg::Kind::Signed:
                // Negative values widen with their sign: -1 becomes 64 one bits, and cutting that
                // back to 8, 16 or 32 bits gives -1 again.
                return static_cast<unsigned long long>(a.asSigned());
            case FormatArg::Kind::Unsigned:
                return a.asUnsigned();
            case FormatArg::Kind::Pointer:
                return reinterpret_cast<std::uintptr_t>(a.asPointer());
            case FormatArg::Kind::WideText:
                return reinterpret_cast<std::uintptr_t>(a.asWide());
            case FormatArg::Kind::NarrowText:
                return reinterpret_cast<std::uintptr_t>(a.asNarrow());
            // Callers turn doubles away before asking for bits, so the 0 below is not printed for
            // one.
            case FormatArg::Kind::Double:
                break;
        }
        return 0;
    }

    // A "*" argument is read as a C int.
    bool StarValue(long long& value) {
        const FormatArg* a = Next();
        if (!IsInteger(a)) return false;
        value = static_cast<std::int32_t>(Bits(*a));
        return true;
    }

    // Digits as a C int would hold them, saturated.
    int ParseNumber() {
        long long n = 0;
        while (*p_ >= u'0' && *p_ <= u'9') {
            n = std::min<long long>(n * 10 + (*p_ - u'0'), INT_MAX);
            ++p_;
        }
        return static_cast<int>(n);
    }

    // Entered with p_ just past the percent sign. The parts are read in the fixed order flags,
    // width, precision, size, letter, and "*" arguments are taken before the converted one.
    void Conversion() {
        Directive s;
        bool argsOk = true;
        // Flags may come in any order and may repeat. Leading zeros are taken here, so a literal
        // width starts with 1 to 9.
        for (;; ++p_) {
            if (*p_ == u'-') s.left = true;
            else if (*p_ == u'+') s.plus = true;
            else if (*p_ == u' ') s.space = true;
            else if (*p_ == u'0') s.zero = true;
            else if (*p_ == u'#') s.alt = true;
            else break;
        }
        if (*p_ == u'*') {
            ++p_;
            long long w = 0;
            if (StarValue(w)) {
                // A negative width means left alignment: -8 gives left and 8. Negating in long
                // long also copes with INT_MIN, whose magnitude does not fit an int.
                if (w < 0) {
                    s.left = true;
                    w = -w;
                }
                s.width = static_cast<int>(std::min<long long>(w, kMaxField));
            } else {
                // Parsing goes on after a bad width, so the rest of the directive is not printed
                // as literal text and its own argument is still used up.
                argsOk = false;
                clean_ = false;
            }
        } else if (*p_ >= u'1' && *p_ <= u'9') {
            s.width = std::min(ParseNumber(), kMaxField);
        }
        if (*p_ == u'.') {
            ++p_;
            if (*p_ == u'*') {
                ++p_;
                long long prec = 0;
                if (StarValue(prec)) {
                    // A negative precision counts as none given, so the field keeps its -1.
                    if (prec >= 0) s.precision = static_cast<int>(prec);
                } else {
                    argsOk = false;
                    clean_ = false;
                }
            } else {
                s.precision = ParseNumber();
            }
        }
        ParseSize(s);

        // The step past the letter waits until after the test for zero. Stepping over the
        // terminator would send Run's loop beyond the end of the format.
        const WCHAR conv = *p_;
        if (conv == 0) return;  // a lone "%" at the end prints nothing
        ++p_;
        switch (conv) {
            case u'%':
                // Takes no argument and ignores any flags or width before it.
                out_.push_back(u'%');
                return;
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o':
                Integer(s, static_cast<char>(conv), Take(argsOk));
                return;
            case u'e':
            case u'E':
            case u'f':
            case u'g':
            case u'G':
                Floating(s, static_cast<char>(conv), Take(argsOk));
                return;
            case u'c':
            case u'C':
                // In this wide format the capital letters mean narrow text, unless a size prefix
                // says otherwise.
                Character(s, Narrow(s, conv == u'C'), Take(argsOk));
                return;
            case u's':
            case u'S':
                Text(s, Narrow(s, conv == u'S'), Take(argsOk));
                return;
            case u'p':
                Pointer(s, Take(argsOk));
                return;
            // Uses up its pointer argument but stores nothing through it. An argument of another
            // kind, or none, makes the result not clean.
            case u'n': {
                const FormatArg* a = Take(argsOk);
                if (!a || a->kind() != FormatArg::Kind::Pointer) clean_ = false;
                return;
            }
            default:
                // The platform prints an unknown letter as itself and takes no argument.
                out_.push_back(conv);
                return;
        }
    }

    // The conversion's own argument, or null when it (or a "*" before it) is missing or wrong.
    const FormatArg* Take(bool argsOk) {
        // Taken even after a bad "*", so the conversions that follow still meet their own
        // arguments.
        const FormatArg* a = Next();
        if (!argsOk) {
            clean_ = false;
            return nullptr;
        }
        return a;
    }

    // A size prefix wins over the letter: "%hs" and "%S" are narrow, "%ls", "%lS" and "%s" are
    // wide.
    static bool Narrow(const Directive& s, bool upper) {
        if (s.text == TextSize::Narrow) return true;
        if (s.text == TextSize::Wide) return false;
        return upper;
    }

    // Sets both the text width and the integer width where a prefix implies both, since the letter
    // that decides which one matters has not been read yet. Without a prefix p_ stays put and the
    // defaults hold.
    void ParseSize(Directive& s) {
        switch (*p_) {
            case u'h':
                ++p_;
                s.text = TextSize::Narrow;
                s.intBits = 16;
                if (*p_ == u'h') {
                    ++p_;
                    s.intBits = 8;
                }
                break;
            case u'l':
                ++p_;
                s.text = TextSize::Wide;
                if (*p_ == u'l') {
                    ++p_;
                    s.intBits = 64;
                }
                break;
            case u'w':
                ++p_;
                s.text = TextSize::Wide;
                break;
            case u'L':  // long double is double here
                ++p_;
                break;
            case u'I':
                ++p_;
                // Both digits must match or neither is consumed: "%I6d" prints "6" as an unknown
                // letter and then a literal "d". The second unit is read only after the first
                // matched, so the look-ahead stops at the terminator.
                if (p_[0] == u'6' && p_[1] == u'4') {
                    p_ += 2;
                    s.intBits = 64;
                } else if (p_[0] == u'3' && p_[1] == u'2') {
                    p_ += 2;
                }
                // A bare "I" is pointer-sized, 32 bits on the device.
                break;
            default:
                break;
        }
    }

    // Nothing sets the flag back, so one mismatch marks the whole result.
    void Mismatch() { clean_ = false; }

    // Appends the narrow format's ASCII result, widened.
    template <class T>
    void AppendNumber(const Directive& s, const char* fmt, T value) {
        // A first try on the stack avoids an allocation for short results; a longer one is printed
        // a second time into a buffer of the exact size.
        char small[128];
        int n = Print(small, sizeof small, s, fmt, value);
        if (n < 0) {
            Mismatch();
            return;
        }
        // snprintf returns the full length without the terminator, so 127 characters fit here,
        // while at 128 the last one would have been cut.
        if (static_cast<std::size_t>(n) < sizeof small) {
            out_.append(small, small + n);
            return;
        }
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        n = Print(big.data(), big.size(), s, fmt, value);
        if (n < 0) {
            Mismatch();
            return;
        }
        out_.append(big.data(), big.data() + n);
    }

    template <class T>
    static int Print(char* buffer, std::size_t size, const Directive& s, const char* fmt, T value) {
        // The values passed must match, in number and order, the stars that NarrowFormat wrote
        // from the same Directive: width first, then precision.
        if (s.width >= 0 && s.precision >= 0) return std::snprintf(buffer, size, fmt, s.width, s.precision, value);
        if (s.width >= 0) return std::snprintf(buffer, size, fmt, s.width, value);
        if (s.precision >= 0) return std::snprintf(buffer, size, fmt, s.precision, value);
        return std::snprintf(buffer, size, fmt, value);
    }

    // "%", the flags, "*" and ".*" where given, then the tail ("ll" and the letter).
    static void NarrowFormat(char* fmt, const Directive& s, const char* tail) {
        char* f = fmt;
        *f++ = '%';
        if (s.left) *f++ = '-';
        if (s.plus) *f++ = '+';
        if (s.space) *f++ = ' ';
        if (s.zero) *f++ = '0';
        if (s.alt) *f++ = '#';
        if (s.width >= 0) *f++ = '*';
        if (s.precision >= 0) {
            *f++ = '.';
            *f++ = '*';
        }
        std::strcpy(f, tail);
    }

    // Cuts the argument to the requested width before printing, whatever width it was passed with.
    // Pointers are accepted as numbers; text and doubles are not.
    void Integer(const Directive& s, char conv, const FormatArg* a) {
        if (!a || a->kind() == FormatArg::Kind::Double || a->kind() == FormatArg::Kind::WideText ||
            a->kind() == FormatArg::Kind::NarrowText) {
            Mismatch();
            return;
        }
        const unsigned long long bits = Bits(*a);
        if (conv == 'd' || conv == 'i') {
            long long v;
            switch (s.intBits) {
                // "%hhd" with 200 keeps the bits 0xC8 and prints -56.
                case 8: v = static_cast<std::int8_t>(bits); break;
                case 16: v = static_cast<std::int16_t>(bits); break;
                case 32: v = static_cast<std::int32_t>(bits); break;
                default: v = static_cast<long long>(bits); break;
            }
            // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
            // magnitude of 2^63 does not fit a long long.
            const unsigned long long magnitude = v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            // Plus takes precedence over space, and 0 means no sign at all.
            const char sign = v < 0 ? '-' : s.plus ? '+' : s.space ? ' ' : 0;
            Digits(s, magnitude, conv, sign);
        } else {
            unsigned long long v;
            switch (s.intBits) {
                // A -1 prints as 255 at 8 bits, 65535 at 16 and 4294967295 at 32.
                case 8: v = static_cast<std::uint8_t>(bits); break;
                case 16: v = static_cast<std::uint16_t>(bits); break;
                case 32: v = static_cast<std::uint32_t>(bits); break;
                default: v = bits; break;
            }
            // Unsigned conversions pass no sign, so the plus and space flags have no effect on
            // them.
            Digits(s, v, conv, 0);
        }
    }

    // An integer conversion by C's rules, written here rather than through snprintf, which
    // would cost more than the rest of a typical file-name format together: the precision is
    // the least number of digits (0 with a value of 0 prints none), "0" pads to the width only
    // without a precision, "#" gives octal a leading 0 and non-zero hex its "0x".
    void Digits(const Directive& s, unsigned long long value, char conv, char sign) {
        // The longest case is a 64-bit value in octal, which takes 22 digits. They are filled in
        // from the end, lowest digit first.
        char digits[24];
        char* end = digits + sizeof digits;
        char* first = end;
        const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
        const char* names = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        for (unsigned long long v = value; v != 0; v /= base) *--first = names[v % base];
        const std::size_t count = static_cast<std::size_t>(end - first);
        std::size_t zeros = 0;
        // A value of 0 yields no digits in the loop above; the default precision of 1 then
        // supplies its single "0".
        const std::size_t precision = s.precision >= 0 ? static_cast<std::size_t>(std::min(s.precision, kMaxField)) : 1;
        if (precision > count) zeros = precision - count;
        // Adds a zero only where the precision has not already put one in front: 8 becomes "010",
        // and 0 with a precision of 0 still prints "0".
        if (conv == 'o' && s.alt && zeros == 0 && (count == 0 || *first != '0')) zeros = 1;
        char prefix[3];
        std::size_t prefixLength = 0;
        if (sign) prefix[prefixLength++] = sign;
        if (base == 16 && s.alt && value != 0) {
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = conv;
        }
        std::size_t length = prefixLength + zeros + count;
        const std::size_t width = s.width >= 0 ? static_cast<std::size_t>(s.width) : 0;
        // Zeros go between the prefix and the digits. For "%+06d" with 42 the length is 3, so
        // three zeros are added and the result is "+00042".
        if (s.zero && !s.left && s.precision < 0 && width > length) {
            zeros += width - length;
            length = width;
        }
        if (!s.left && width > length) out_.append(width - length, u' ');
        out_.append(prefix, prefix + prefixLength);
        out_.append(zeros, u'0');
        out_.append(first, end);
        if (s.left && width > length) out_.append(width - length, u' ');
    }

    // Integers are not converted to double here; passing one is a mismatch.
    void Floating(const Directive& s, char conv, const FormatArg* a) {
        if (!a || a->kind() != FormatArg::Kind::Double) {
            Mismatch();
            return;
        }
        Directive clamped = s;
        // The minimum leaves -1 alone, so an absent precision stays absent.
        clamped.precision = std::min(s.precision, kMaxField);
        const char tail[] = {conv, 0};
        // The longest format is the percent sign, five flags, "*", ".*", the letter and the
        // terminator: 11 characters.
        char fmt[16];
        NarrowFormat(fmt, clamped, tail);
        AppendNumber(clamped, fmt, a->asDouble());
    }

    // The phone's pointers are 32 bits. An integer is read at 32 bits; a host pointer that is a
    // negative 32-bit value widened (a handle made from -1, as INVALID_HANDLE_VALUE is; no host
    // address lies that high) prints those 32 bits, and other host pointers print in full.
    void Pointer(const Directive& s, const FormatArg* a) {
        if (!a || a->kind() == FormatArg::Kind::Double) {
            Mismatch();
            return;
        }
        unsigned long long bits = Bits(*a);
        // The limit is -2^31 sign-extended to 64 bits. A handle of -1 lies above it and prints as
        // FFFFFFFF.
        if (IsInteger(a) || bits >= 0xFFFF'FFFF'8000'0000ULL) bits &= 0xFFFF'FFFFULL;
        // Only alignment and width carry over from the directive. The precision of 8 gives at
        // least eight digits, so 0x1234 prints as 00001234.
        Directive p;
        p.left = s.left;
        p.width = s.width;
        p.precision = 8;
        Digits(p, bits, 'X', 0);
    }

    // Zero padding applies to text as well when it is on the left: "%05s" with "ab" gives "000ab".
    void Pad(const Directive& s, std::size_t length) {
        if (s.width < 0 || static_cast<std::size_t>(s.width) <= length) return;
        out_.append(static_cast<std::size_t>(s.width) - length, !s.left && s.zero ? u'0' : u' ');
    }

    // Copies exactly the given length, so the text needs no terminator and may contain zero units.
    void Field(const Directive& s, const WCHAR* text, std::size_t length) {
        if (!s.left) Pad(s, length);
        out_.append(text, length);
        if (s.left) Pad(s, length);
    }

    // Writes one unit whatever the precision, and a character of 0 is appended like any other.
    void Character(const Directive& s, bool narrow, const FormatArg* a) {
        if (!IsInteger(a)) {
            Mismatch();
            return;
        }
        WCHAR ch = static_cast<WCHAR>(Bits(*a));
        if (narrow) {
            const char byte = static_cast<char>(Bits(*a));
            // Set beforehand so that the plain byte value remains if the conversion fails.
            ch = static_cast<unsigned char>(byte);
            MultiByteToWideChar(CP_ACP, 0, &byte, 1, &ch, 1);
        }
        Field(s, &ch, 1);
    }

    // The argument's kind must match the chosen width: narrow text given to a wide conversion is a
    // mismatch, not converted.
    void Text(const Directive& s, bool narrow, const FormatArg* a) {
        static constexpr WCHAR kNull[] = u"(null)";
        const std::size_t limit =
            s.precision >= 0 ? static_cast<std::size_t>(s.precision) : std::numeric_limits<std::size_t>::max();
        // The precision shortens this too, so "%.3s" prints "(nu".
        auto nullText = [&] { Field(s, kNull, std::min<std::size_t>(6, limit)); };
        if (!a) {
            Mismatch();
            return;
        }
        // An untyped null pointer stands for null text of either width. Other untyped pointers
        // fall through to a mismatch.
        if (a->kind() == FormatArg::Kind::Pointer && !a->asPointer()) {
            nullText();
            return;
        }
        if (!narrow) {
            if (a->kind() != FormatArg::Kind::WideText) {
                Mismatch();
                return;
            }
            const WCHAR* w = a->asWide();
            if (!w) {
                nullText();
                return;
            }
            // Stops at the precision: the text need not be terminated beyond it.
            std::size_t n = 0;
            while (n < limit && w[n]) ++n;
            Field(s, w, n);
            return;
        }
        if (a->kind() != FormatArg::Kind::NarrowText) {
            Mismatch();
            return;
        }
        const char* t = a->asNarrow();
        if (!t) {
            nullText();
            return;
        }
        // The limit is tested before the byte is read, for the same reason as in the wide case.
        std::size_t n = 0;
        while (n < limit && t[n]) ++n;
        // The system code page maps each byte to one UTF-16 unit.
        scratch_.resize(n);
        // The conversion takes its length as an int, so longer text goes through in pieces.
        for (std::size_t done = 0; done < n;) {
            const int count = static_cast<int>(std::min<std::size_t>(n - done, INT_MAX));
            // If a piece does not convert in full, its bytes are widened by value, which keeps the
            // length at n.
            if (MultiByteToWideChar(CP_ACP, 0, t + done, count, scratch_.data() + done, count) != count) {
                for (int i = 0; i < count; ++i) scratch_[done + i] = static_cast<unsigned char>(t[done + i]);
            }
            done += static_cast<std::size_t>(count);
        }
        Field(s, scratch_.data(), n);
    }

    const WCHAR* p_;
    FormatArgs args_;
    std::size_t next_ = 0;
    std::u16string& out_;
    // Kept between conversions, so several narrow arguments can reuse its storage.
    std::u16string scratch_;
    bool clean_ = true;
};

}  // namespace

// The text is returned even when not clean, holding whatever could be printed.
FormatResult FormatChecked(const WCHAR* format, FormatArgs args) {
    FormatResult result;
    result.clean = FormatAppend(result.text, format, args);
    return result;
}

bool FormatAppend(std::u16string& out, const WCHAR* format, FormatArgs args) {
    return Formatter(format, args, out).Run();
}

// Returns the length without the terminator, or -1 when there is no room for the text. Whether the
// arguments matched is not reported.
int FormatInto(WCHAR* buffer, std::size_t size, const WCHAR* format, FormatArgs args) {
    if (!buffer || size == 0) return -1;
    // Formatting finishes before the buffer is written, so an argument may point into that buffer.
    const std::u16string text = FormatChecked(format, args).text;
    // The strict comparison leaves room for the terminator: "hello" fits a size of 6 and returns
    // 5, while a size of 5 gets "hell" and -1.
    if (text.size() < size && text.size() <= static_cast<std::size_t>(INT_MAX)) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return static_cast<int>(text.size());
    }
    std::copy_n(text.begin(), size - 1, buffer);
    buffer[size - 1] = 0;
    return -1;
}

}  // namespace ce
