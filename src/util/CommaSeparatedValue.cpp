/*
 * Cuts a line of text into values and converts each to text or a number when asked. SetStringLine
 * does all the splitting, so the separator and the quotation mark have to be set before it; the
 * getters read the stored list. Each getter goes through GetValue and its index check, then trims,
 * unquotes or converts. StrToFloat stands apart from the class and serves GetFloat.
 */
#include "util/CommaSeparatedValue.h"

#include <charconv>
#include <locale>

#include "util/Exception.h"
#include "util/Format.h"

namespace mirvan {

void TCommaSeparatedValue::SetStringLine(const UString& aLine) {
    FStringLine = aLine;
    fValueList.clear();
    UString current;
    bool quoted = false;
    for (UChar c : aLine) {
        // The marks only switch the state and stay in the stored value; GetString removes them
        // later. A doubled mark switches twice and so leaves the state as it was.
        if (c == FQuotationMarks) quoted = !quoted;
        if (c != FSeparator || quoted) {
            current.push_back(c);
        } else {
            fValueList.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // value is collected.
            current.clear();
        }
    }
}

UString TCommaSeparatedValue::GetValue(int iIndex) const {
    if (iIndex < 0)
        throw Exception(Format(u"List index out of bounds (%d)", {iIndex}));
    if (iIndex >= ValueCount())
        throw Exception(Format(u"Invalid csv index %d to list count %d!", {iIndex, ValueCount()}));
    return fValueList[iIndex];
}

UString TCommaSeparatedValue::GetValueTrimmed(int iIndex) const { return Trim(GetValue(iIndex)); }

UString TCommaSeparatedValue::GetString(int iIndex) const {
    UString s = GetValueTrimmed(iIndex);
    const size_t first = s.find(FQuotationMarks);
    if (first == UString::npos) return s;
    const size_t next = s.find(FQuotationMarks, first + 1);
    // Without a closing mark, everything after the opening one counts as the text.
    if (next == UString::npos) return s.substr(first + 1);
    return s.substr(first + 1, next - first - 1);
}

UString TCommaSeparatedValue::GetStringTrimmed(int iIndex) const { return Trim(GetString(iIndex)); }

int32_t TCommaSeparatedValue::GetInteger(int iIndex) const {
    const UString s = GetValueTrimmed(iIndex);
    int32_t v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(Format(u"'%s' is not a valid integer value", {s}));
    return v;
}

long double TCommaSeparatedValue::GetFloat(int iIndex) const {
    return StrToFloat(GetValueTrimmed(iIndex));
}

long double StrToFloat(const UString& s) {
    char decimalPoint = '.';
    try {
        decimalPoint = std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::exception&) {
        // An unknown locale in the environment: the C decimal point.
    }
    std::string ascii;
    bool ok = !s.empty();
    for (UChar c : s) {
        // Only the user's own separator becomes a point. With a decimal comma, "1,5" is read as
        // 1.5, while "1.5" is refused.
        if (c == static_cast<unsigned char>(decimalPoint)) {
            ascii.push_back('.');
        } else if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'e' || c == u'E') {
            ascii.push_back(static_cast<char>(c));
        } else {
            ok = false;
            break;
        }
    }
    long double v = 0;
    if (ok) {
        // from_chars is independent of the C locale that the GUI toolkit may have set.
        const char* b = ascii.data();
        const char* e = b + ascii.size();
        // from_chars accepts a leading minus but no leading plus.
        if (b != e && *b == '+') ++b;
        const auto r = std::from_chars(b, e, v);
        // The whole text must be used up: "1-2" stops after the 1 and is an error.
        ok = r.ec == std::errc() && r.ptr == e;
    }
    if (!ok) throw EConvertError(Format(u"'%s' is not a valid floating point value", {s}));
    return v;
}

} // namespace mirvan
