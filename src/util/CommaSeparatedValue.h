#pragma once
// Splits one line of text into values at a separator, with quotation marks protecting
// separators, and hands the values out by index.

#include <cstdint>
#include <vector>

#include "util/UString.h"

namespace mirvan {

class TCommaSeparatedValue {
public:
    TCommaSeparatedValue() = default;

    UChar QuotationMarks() const { return FQuotationMarks; }
    void SetQuotationMarks(UChar c) { FQuotationMarks = c; }
    UChar Separator() const { return FSeparator; }
    void SetSeparator(UChar c) { FSeparator = c; }

    const UString& StringLine() const { return FStringLine; }
    // Splits the text; text after the last separator outside quotation marks is no value.
    void SetStringLine(const UString& aLine);

    int ValueCount() const { return static_cast<int>(fValueList.size()); }
    UString GetValue(int iIndex) const;
    UString GetValueTrimmed(int iIndex) const;
    UString GetString(int iIndex) const;
    UString GetStringTrimmed(int iIndex) const;
    int32_t GetInteger(int iIndex) const;
    long double GetFloat(int iIndex) const;

private:
    std::vector<UString> fValueList;
    UChar FQuotationMarks = u'"';
    UChar FSeparator = u';';
    UString FStringLine;
};

// Reads a floating-point number written with the user's decimal separator.
long double StrToFloat(const UString& s);

} // namespace mirvan
