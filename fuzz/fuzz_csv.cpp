// The value-list splitter on any line, separator and quotation mark: the values are the
// stretches between the separators outside quotes, and every read either gives a value or
// raises the program's own error.

#include "FuzzSupport.h"
#include "util/CommaSeparatedValue.h"
#include "util/Exception.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    TCommaSeparatedValue csv;
    if (input.ConsumeBool()) {
        csv.SetSeparator(static_cast<UChar>(input.ConsumeIntegral<uint16_t>()));
        csv.SetQuotationMarks(static_cast<UChar>(input.ConsumeIntegral<uint16_t>()));
    }
    const UString line = input.ConsumeBool() ? fuzz::TakeText(input, 512)
                                             : fuzz::TakeTextFrom(input, 128, u";\" ,a1.-x\t0$");
    csv.SetStringLine(line);
    FUZZ_CHECK(csv.StringLine() == line);

    UString joined;
    for (int i = 0; i < csv.ValueCount(); ++i) {
        joined += csv.GetValue(i);
        joined.push_back(csv.Separator());
        (void)csv.GetValueTrimmed(i);
        (void)csv.GetString(i);
        (void)csv.GetStringTrimmed(i);
        try {
            (void)csv.GetInteger(i);
        } catch (const EConvertError&) {
        }
        // The number format comes from the user's locale, which takes long to look up: once.
        if (i == 0) {
            try {
                (void)csv.GetFloat(i);
            } catch (const EConvertError&) {
            }
        }
    }
    FUZZ_CHECK(line.compare(0, joined.size(), joined) == 0);
    // What follows the last value holds no separator outside quotes.
    TCommaSeparatedValue rest;
    rest.SetSeparator(csv.Separator());
    rest.SetQuotationMarks(csv.QuotationMarks());
    bool quoted = false;
    for (size_t i = 0; i < joined.size(); ++i)
        if (joined[i] == csv.QuotationMarks()) quoted = !quoted;
    if (!quoted) {
        rest.SetStringLine(line.substr(joined.size()));
        FUZZ_CHECK(rest.ValueCount() == 0);
    }

    for (const int bad : {-1, csv.ValueCount()}) {
        try {
            (void)csv.GetValue(bad);
            FUZZ_CHECK(false);
        } catch (const Exception&) {
        }
    }
    return 0;
}
