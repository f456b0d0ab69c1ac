// A log text of any bytes: its layout is decided from its lines, and each line is cut by that
// layout and by every other one. The fields must lie inside the line (or, for a built message,
// hold no line feed), a line that does not fit must be all Message, the level must be one of the
// canonical ones, and the level alone must be the level of the whole cut. Keyed times must read
// without a fault whatever the value.

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "model/LogLayout.h"
#include "model/TimeStamp.h"

using namespace mirvan;

namespace {

bool Inside(std::string_view aPart, std::string_view aLine) {
    if (aPart.empty()) return true;
    const std::less_equal<const char*> le;
    return le(aLine.data(), aPart.data()) && le(aPart.data() + aPart.size(), aLine.data() + aLine.size());
}

void Check(const TLogLayout& aLayout, std::string_view aLine, bool aUtf8) {
    TLineFields f;
    SplitFields(aLayout, aLine, aUtf8, f);
    FUZZ_CHECK(static_cast<int>(f.level) < kLevelCount);
    FUZZ_CHECK(Inside(f.source, aLine));
    if (!f.fits) {
        FUZZ_CHECK(f.message == aLine);
        FUZZ_CHECK(f.level == ELevel::None && f.source.empty());
    } else if (aLayout.kind == ELayout::Json || aLayout.kind == ELayout::Logfmt) {
        FUZZ_CHECK(f.message.data() == f.built.data() || f.message.empty());
        FUZZ_CHECK(f.built.find('\n') == std::string::npos);
    } else {
        FUZZ_CHECK(Inside(f.message, aLine));
    }
    FUZZ_CHECK(LineLevel(aLayout, aLine) == f.level);
    const std::string_view time = KeyedTimeText(aLayout, aLine);
    FUZZ_CHECK(Inside(time, aLine));
    static const TTimeReader reader(TTimePattern(), 1700000000);
    TLocalZone zone;
    (void)KeyedTime(time, reader, zone);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    const bool utf8 = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();
    const TLogLayout decided = DecideLayout(text, 50);
    static constexpr ELayout kKinds[] = {ELayout::None,   ELayout::Syslog, ELayout::Syslog5424, ELayout::Json,
                                         ELayout::Logfmt, ELayout::Access, ELayout::Logcat,     ELayout::Glog,
                                         ELayout::Pipe,   ELayout::Leveled};
    size_t pos = 0;
    for (int n = 0; n < 64 && pos <= text.size(); ++n) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // The line in a buffer of its own, so that reading past it is a fault.
        const std::string line = text.substr(pos, end - pos);
        Check(decided, line, utf8);
        for (const ELayout kind : kKinds) {
            TLogLayout other = decided;
            other.kind = kind;
            Check(other, line, utf8);
        }
        pos = end + 1;
    }
    return 0;
}
