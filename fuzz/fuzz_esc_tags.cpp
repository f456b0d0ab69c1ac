// The escape-tag transform of configuration texts on any text, with and without tags of its
// own: it returns a text or raises the one error it knows, and what it writes back comes back.

#include "FuzzSupport.h"
#include "util/EscTaggedString.h"
#include "util/Exception.h"

using namespace mirvan;

namespace {
// A tag whose argument runs up to a closing character.
class ArgumentTag : public TTagFunction {
public:
    ArgumentTag(const UString& aTag, UChar aEnd) : TTagFunction(aTag, aEnd) {}
};

bool IsTagError(const Exception& e) {
    return e.Message().rfind(u"Unknown tag in string \"", 0) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    const bool ownTags = input.ConsumeBool();
    TEscTaggedString tags;
    if (ownTags) {
        tags.SetTagMark(
            input.ConsumeBool() ? u'\\' : static_cast<UChar>(input.ConsumeIntegral<uint16_t>()));
        const UString tag = UString(1, tags.TagMark()) + fuzz::TakeText(input, 4);
        tags.Add(tag, fuzz::TakeText(input, 4));
        tags.Add(
            std::make_unique<ArgumentTag>(UString(1, tags.TagMark()) + fuzz::TakeText(input, 3),
                                          static_cast<UChar>(input.ConsumeIntegral<uint16_t>())));
    }
    const UChar mark = tags.TagMark();
    const uint8_t hexTag = input.ConsumeIntegral<uint8_t>();
    const UString text = input.ConsumeBool() ? fuzz::TakeText(input, 256)
                                             : fuzz::TakeTextFrom(input, 64, u"\\09AFaz \"x;");

    try {
        const UString out = tags.Process(text);
        if (text.find(mark) == UString::npos) FUZZ_CHECK(out == text);
    } catch (const Exception& e) {
        FUZZ_CHECK(IsTagError(e));
    }
    // The instance the configuration uses.
    try {
        (void)TEscTaggedString::Transform(text);
    } catch (const Exception& e) {
        FUZZ_CHECK(IsTagError(e));
    }
    (void)tags.ReplaceHexTag(text, hexTag);

    // Without tags of its own: doubled marks and hexadecimal tags read back as the text.
    if (!ownTags) {
        UString doubled, hex;
        for (const UChar c : text) {
            if (c == mark) doubled.push_back(mark);
            doubled.push_back(c);
            if (c < 256) {
                hex.push_back(mark);
                hex += IntToHex(c, 2);
            } else {
                hex.push_back(c);
            }
        }
        FUZZ_CHECK(tags.Process(doubled) == text);
        FUZZ_CHECK(tags.Process(hex) == text);
    }
    return 0;
}
