// Patterns against lines: any pattern with any options compiles or carries a message, and
// matching it against any line, in either file form, one line at a time or through text of many
// lines, finishes without harm and agrees with itself.

#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "model/TextPattern.h"
#include "platform/CodePage.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    TMatchOptions options;
    options.MatchCase = input.ConsumeBool();
    options.Regex = input.ConsumeBool();
    const bool utf8 = input.ConsumeBool();
    const UString text = input.ConsumeBool() ? fuzz::TakeTextFrom(input, 24, u"()[]{}*+?|^$.\\-:wWbBsdAzQEpPx0aAéÉ\n;")
                                             : fuzz::TakeText(input, 24);
    const TTextPattern pattern(text, options, TextCodec::Windows1252());
    FUZZ_CHECK((pattern.Kind() == TTextPattern::EKind::Invalid) == !pattern.Error().empty());
    // Lines of the file's text: each ends with a line feed, and holds none.
    std::string lines = input.ConsumeRemainingBytesAsString();
    if (utf8 && !IsValidUtf8(lines)) lines = ToUtf8(FromUtf8(lines));
    lines.push_back('\n');
    size_t from = 0;
    const char* const stop = lines.data() + lines.size();
    while (from < lines.size()) {
        const size_t end = lines.find('\n', from);
        const std::string_view line(lines.data() + from, end - from);
        size_t b = 0, e = 0;
        const bool found = pattern.Find(line, utf8, b, e);
        FUZZ_CHECK(found == pattern.Contains(line, utf8));
        if (found) FUZZ_CHECK(b <= e && e <= line.size());
        if (pattern.ScansText()) {
            // Looked for from this line on, the first hit is in this line exactly when it matches.
            const char* hit = pattern.FindIn(line.data(), stop, utf8);
            const bool here = hit != nullptr && hit <= line.data() + line.size();
            FUZZ_CHECK(here == found);
        }
        from = end + 1;
    }
    return 0;
}
