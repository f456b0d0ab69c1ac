// A time as the user types it into the Goto group, under any configured pattern and reference
// day. What reads as a time of day must be one and read back the same from its own text; what
// reads as a stamp must be a valid time; no text reads as both or leaves a time of day without
// a day.

#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "model/TimeStamp.h"
#include "table/TimeGoto.h"
#include "table/TimeHistogram.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    TTimePattern pattern;
    if (input.ConsumeBool()) pattern.Parse(input.ConsumeRandomLengthString(24));
    const TTimeValue reference = input.ConsumeBool() ? 0 : MillisTime(input.ConsumeIntegralInRange<int64_t>(0, 253402300799999));
    const std::string text = input.ConsumeRemainingBytesAsString();

    const TTypedTime typed = ReadTypedTime(text, pattern, reference);
    switch (typed.Kind) {
    case TTypedTime::EKind::Unreadable:
        FUZZ_CHECK(typed.On(reference) == 0);
        break;
    case TTypedTime::EKind::TimeOfDay: {
        const TTimeFields t = UnpackTime(typed.Time);
        FUZZ_CHECK(t.hour < 24 && t.minute < 60 && t.second < 60 && t.milli < 1000);
        FUZZ_CHECK((typed.On(reference) != 0) == (reference != 0));
        // Midnight packs as 0, which TimeText leaves empty: the fields are written here.
        char again[32];
        std::snprintf(again, sizeof again, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.milli);
        const TTypedTime back = ReadTypedTime(again, pattern, reference);
        FUZZ_CHECK(back.Kind == TTypedTime::EKind::TimeOfDay && back.Time == typed.Time);
        break;
    }
    case TTypedTime::EKind::Stamp: {
        FUZZ_CHECK(typed.Time != 0);
        const TTimeFields t = UnpackTime(typed.Time);
        FUZZ_CHECK(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour < 24);
        FUZZ_CHECK(typed.On(reference) == typed.Time);
        break;
    }
    }
    return 0;
}
