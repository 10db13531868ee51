// The platform's wide printf rules, behind a type-checked argument list.
//
// Conversions: %s/%ls/%ws wide text, %S/%hs 8-bit text (Windows-1252), %c/%lc wide character,
// %C/%hc 8-bit character, %d %i %u %x %X %o with the h (16 bits), l and I32 (32 bits), ll and
// I64 (64 bits) sizes, %p, %e %E %f %g %G, %% and %n; flags "- + 0 # blank", widths and
// precisions as digits or "*" (a negative "*" width left-justifies, a negative "*" precision
// means none).
//
// - An integer conversion without a size reads 32 bits; the value's bits are cut to the size
//   and read as signed (%d %i) or unsigned. An integer, character or pointer argument fits
//   (the programs print handles with %08X); %c and %C take any integer. A plain char is taken
//   as unsigned whatever the host's char is: '\xE9' prints 233 with %d.
// - %p prints upper-case hex of at least 8 digits; only "-" and the width apply. It takes any
//   pointer, text or integer. Like %X it reads an integer at 32 bits, so -1 prints FFFFFFFF; a
//   pointer prints in full, except one that is a negative 32-bit value widened
//   (INVALID_HANDLE_VALUE), which prints its 32 bits.
// - A null text (or nullptr) prints "(null)", cut by a precision like any text. Text widths
//   and precisions count UTF-16 units; the "0" flag pads text with zeros, as the platform does.
// - %n takes a pointer argument and writes nothing.
// - An unknown conversion letter prints the letter alone and takes no argument; "%%" prints
//   "%" whatever its flags; a "%" at the end of the format prints nothing. hh (8 bits) is
//   accepted; L is skipped.
// - Widths, and the precisions of numbers, above 1,000,000 are clamped to it; a text precision
//   only shortens, so it is taken as given.
//
// The result is always exact: the output grows as needed. An argument that is missing, or whose
// kind does not fit its conversion (a number for %s, text for %d, an integer for %f), prints
// nothing for that conversion and marks the result as not clean.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <type_traits>

#include "platform/types.h"

namespace ce {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, WideText, NarrowText, Pointer };

    FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
    FormatArg(char v) : kind_(Kind::Signed), i_(static_cast<unsigned char>(v)) {}
    FormatArg(signed char v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned char v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(char16_t v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(short v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned short v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(int v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned int v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(float v) : kind_(Kind::Double), d_(v) {}
    FormatArg(double v) : kind_(Kind::Double), d_(v) {}
    FormatArg(long double v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
    FormatArg(const WCHAR* v) : kind_(Kind::WideText), w_(v) {}
    FormatArg(WCHAR* v) : kind_(Kind::WideText), w_(v) {}
    FormatArg(const char* v) : kind_(Kind::NarrowText), n_(v) {}
    FormatArg(char* v) : kind_(Kind::NarrowText), n_(v) {}
    FormatArg(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}
    FormatArg(const std::u16string& v) : kind_(Kind::WideText), w_(v.c_str()) {}
    // Any other pointer prints with %p (and counts as the target of %n).
    template <class T>
        requires(!std::same_as<std::remove_cv_t<T>, WCHAR> && !std::same_as<std::remove_cv_t<T>, char>)
    FormatArg(T* v) : kind_(Kind::Pointer), p_(v) {}
    // A string class of the programs (one with CStr() giving wide text) is accepted as it is.
    template <class S>
        requires requires(const S& s) {
            { s.CStr() } -> std::convertible_to<const WCHAR*>;
        }
    FormatArg(const S& s) : kind_(Kind::WideText), w_(s.CStr()) {}

    Kind kind() const { return kind_; }
    long long asSigned() const { return i_; }
    unsigned long long asUnsigned() const { return u_; }
    double asDouble() const { return d_; }
    const WCHAR* asWide() const { return w_; }
    const char* asNarrow() const { return n_; }
    const void* asPointer() const { return p_; }

private:
    Kind kind_;
    union {
        long long i_;
        unsigned long long u_;
        double d_;
        const WCHAR* w_;
        const char* n_;
        const void* p_;
    };
};

using FormatArgs = std::span<const FormatArg>;

struct FormatResult {
    std::u16string text;
    bool clean = true;  // every conversion found an argument of its kind
};

// A null format gives an empty text, not clean.
FormatResult FormatChecked(const WCHAR* format, FormatArgs args);

// Appends the result to out (whose room is reused); false when not clean.
bool FormatAppend(std::u16string& out, const WCHAR* format, FormatArgs args);

inline std::u16string FormatV(const WCHAR* format, FormatArgs args) {
    return FormatChecked(format, args).text;
}

// The arguments of one call, as the list the formatter takes; lives for the full expression.
template <class... Args>
class FormatArgList {
public:
    explicit FormatArgList(const Args&... args) : items_{FormatArg(args)...} {}
    operator FormatArgs() const { return FormatArgs(items_.data(), items_.size()); }

private:
    std::array<FormatArg, sizeof...(Args)> items_;
};

template <class... Args>
std::u16string Format(const WCHAR* format, const Args&... args) {
    return FormatV(format, FormatArgList<Args...>(args...));
}

// Formats into a fixed buffer: the exact result cut to size - 1 characters and terminated.
// Returns the characters written, or -1 when the result was cut (or size is 0).
int FormatInto(WCHAR* buffer, std::size_t size, const WCHAR* format, FormatArgs args);

template <class... Args>
int swprintf(WCHAR* buffer, std::size_t size, const WCHAR* format, const Args&... args) {
    return FormatInto(buffer, size, format, FormatArgList<Args...>(args...));
}

}  // namespace ce
