#pragma once
// printf-like formatting of program texts: %s (text), %d (signed), %u (unsigned), %x (unsigned
// hexadecimal, upper-case digits), %% (a percent sign); optional "-" flag, width and ".precision"
// (minimum digits for numbers, maximum characters for texts).

#include <cstdint>
#include <initializer_list>
#include <variant>

#include "util/UString.h"

namespace mirvan {

class FormatArg {
public:
    FormatArg(int v) : fValue(static_cast<int64_t>(v)) {}
    FormatArg(long v) : fValue(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : fValue(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : fValue(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long v) : fValue(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : fValue(static_cast<int64_t>(v)) {}
    FormatArg(const UString& v) : fValue(v) {}
    FormatArg(UStringView v) : fValue(UString(v)) {}
    FormatArg(const char16_t* v) : fValue(UString(v)) {}

    const std::variant<int64_t, UString>& Value() const { return fValue; }

private:
    std::variant<int64_t, UString> fValue;
};

// A list of format arguments as one value, for interfaces that take it beside numbers.
class FormatArgs {
public:
    FormatArgs(std::initializer_list<FormatArg> a) : fArgs(a) {}
    std::initializer_list<FormatArg> List() const { return fArgs; }

private:
    std::initializer_list<FormatArg> fArgs;
};

UString Format(UStringView aFormat, std::initializer_list<FormatArg> aArgs);

} // namespace mirvan
