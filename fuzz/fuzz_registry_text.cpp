// The settings store's file format on any bytes: a text that parses must come back the same
// after writing it, and the key operations must hold on whatever was read.

#include "FuzzSupport.h"
#include "platform/RegistryText.h"
#include "platform/TextCase.h"

using namespace mirvan;

namespace {
bool SameKeys(const TRegText& a, const TRegText& b) {
    if (a.Keys().size() != b.Keys().size()) return false;
    for (size_t k = 0; k < a.Keys().size(); ++k) {
        const TRegTextKey& x = a.Keys()[k];
        const TRegTextKey& y = b.Keys()[k];
        if (x.Path != y.Path || x.Values.size() != y.Values.size()) return false;
        for (size_t v = 0; v < x.Values.size(); ++v)
            if (x.Values[v].Name != y.Values[v].Name || !(x.Values[v].Value == y.Values[v].Value))
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    TRegText text;
    if (!text.Parse(std::string_view(reinterpret_cast<const char*>(aData), aSize))) {
        FUZZ_CHECK(text.Keys().empty());
        return 0;
    }
    for (const TRegTextKey& key : text.Keys()) {
        FUZZ_CHECK(TRegText::ValidPath(key.Path));
        FUZZ_CHECK(text.FindKey(key.Path) == &key);
        FUZZ_CHECK(text.KeyExists(key.Path));
        for (const TRegTextValue& v : key.Values)
            FUZZ_CHECK(key.FindValue(v.Name) == &v);
    }

    const std::string written = text.Serialize();
    TRegText again;
    FUZZ_CHECK(again.Parse(written));
    FUZZ_CHECK(SameKeys(text, again));
    FUZZ_CHECK(again.Serialize() == written);

    // Creating keys below every key read, as a save does, keeps what was there.
    TRegText changed = text;
    for (const TRegTextKey& key : text.Keys()) {
        TRegTextKey* created = changed.CreateKey(key.Path + u"\\Sub");
        FUZZ_CHECK(created != nullptr);
        created->SetValue(u"SH", {rtDword, {1, 0, 0, 0}});
    }
    TRegText reread;
    FUZZ_CHECK(reread.Parse(changed.Serialize()));
    for (const TRegTextKey& key : text.Keys()) {
        const TRegTextKey* kept = reread.FindKey(key.Path);
        FUZZ_CHECK(kept != nullptr);
        // A key that is itself some key's sub key got the new value too.
        const bool sub =
            key.Path.size() > 4 &&
            SameTextIgnoringCase(UStringView(key.Path).substr(key.Path.size() - 4), u"\\Sub");
        for (const TRegTextValue& v : key.Values) {
            const TRegTextValue* value = kept->FindValue(v.Name);
            FUZZ_CHECK(value != nullptr);
            FUZZ_CHECK(sub || value->Value == v.Value);
        }
        FUZZ_CHECK(reread.FindKey(key.Path + u"\\Sub") != nullptr);
    }
    return 0;
}
