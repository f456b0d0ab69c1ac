// The stored texts of the highlighting rules: any stored value reads without harm, and any list
// of texts, written and read back through the store's text form, gives the same texts.

#include <vector>

#include "FuzzSupport.h"
#include "platform/Registry.h"
#include "settings/HighlightingTexts.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    const bool fromValue = input.ConsumeBool();
    std::vector<UString> texts;
    if (fromValue) {
        // A stored value as another program (or a damaged file) may have left it.
        texts = ParseHighlightingTexts(fuzz::TakeText(input, 512));
    } else {
        const bool plain = input.ConsumeBool();
        while (input.remaining_bytes() > 0 && texts.size() < 16)
            texts.push_back(plain ? fuzz::TakeTextFrom(input, 12, u" ;\"\\=xq0aA\t")
                                  : fuzz::TakeText(input, 24));
    }
    const UString value = HighlightingTextsValue(texts);
    FUZZ_CHECK(ParseHighlightingTexts(value) == texts);
    // The value is stored as a registry text, which ends at its first NUL.
    FUZZ_CHECK(ParseHighlightingTexts(RegBytesString(RegStringBytes(value))) == texts);
    return 0;
}
