#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lineview/LineSorter.h"
#include "model/Line.h"
#include "model/LineModel.h"
#include "platform/CodePage.h"
#include "platform/Collation.h"

using namespace mirvan;

namespace {

// Lines over one text buffer, made of characters that make collation hard.
struct GeneratedLines {
    std::string text;
    std::vector<TLine> lines;

    GeneratedLines(std::mt19937& rng, size_t count, const UString& alphabet, int fields) {
        const TextCodec& cp = TextCodec::Windows1252();
        std::vector<size_t> starts;
        for (size_t i = 0; i < count; ++i) {
            starts.push_back(text.size());
            UString line;
            for (int f = 0; f < fields; ++f) {
                if (f > 0) line.push_back(u';');
                const int len = static_cast<int>(rng() % 7);
                for (int k = 0; k < len; ++k) line.push_back(alphabet[rng() % alphabet.size()]);
            }
            std::string bytes;
            EXPECT_TRUE(cp.Encode(line, bytes));
            text += bytes;
            text.push_back('\n');
        }
        for (size_t i = 0; i < count; ++i)
            lines.emplace_back(static_cast<UChar>(u"ABab"[rng() % 4]), static_cast<uint32_t>(1 + rng() % 300),
                               text.data() + starts[i]);
    }
};

const UString kAlphabet =
    u"aAbBcChHlLzZ09 -_.:'\u00B7\u00E9\u00C9\u00E8\u00EA\u00E0\u00E4\u00C4\u00F6\u00FC\u00DF\u00E6\u00C6"
    u"\u0153\u00E5\u00C5\u20AC\u2026\u2013\u00BB\u0001\u007F\u0081\u00F1";

void ExpectSortedLikeTheCollator(const char* locale, size_t count, int fields, std::vector<int32_t> ids,
                                 uint32_t seed) {
    SCOPED_TRACE(std::string("locale '") + locale + "'");
    std::mt19937 rng(seed);
    const TCollator collator(locale);
    const TLineModel model(3 + fields, u';', u" \u00BB ", TextCodec::Windows1252());
    GeneratedLines g(rng, count, kAlphabet, fields);
    const TSortKeys keys(model, ids);
    auto weights = collator.Weights(TextCodec::Windows1252(), KeyExtraChars(model, {u'A', u'B', u'a', u'b'}));
    BigVector<TLine*> lines;
    for (TLine& l : g.lines) lines.push_back(&l);
    SortLinesByKey(lines, keys, collator, weights.get());
    ASSERT_EQ(lines.size(), count);
    for (size_t i = 1; i < lines.size(); ++i) {
        const UString a = keys.KeyText(*lines[i - 1]), b = keys.KeyText(*lines[i]);
        ASSERT_LE(collator.Compare(a, b), 0) << "at " << i << ": '" << ToUtf8(a) << "' before '" << ToUtf8(b) << "'";
    }
}

} // namespace

TEST(Collation, IgnoresCaseButNotAccents) {
    const TCollator root("");
    EXPECT_EQ(root.Compare(u"abc", u"ABC"), 0);
    EXPECT_LT(root.Compare(u"abc", u"abd"), 0);
    EXPECT_NE(root.Compare(u"e", u"\u00E9"), 0);
    EXPECT_LT(root.Compare(u"9", u"a"), 0);
    EXPECT_GT(root.Compare(u"B.log", u"a.log"), 0);
}

TEST(Collation, LocaleFromTheEnvironment) {
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8@euro", 1);
    EXPECT_EQ(TCollator::LocaleFromEnvironment(), "de_DE");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(TCollator::LocaleFromEnvironment(), "");
    if (saved) setenv("LC_ALL", keep.c_str(), 1); else unsetenv("LC_ALL");
}

// The fast sort must order exactly as comparing whole key texts with the collator does.
TEST(Collation, FastSortEqualsTheCollator) {
    const char* locales[] = {"", "en_US", "de_DE", "sv_SE", "cs_CZ", "da_DK", "fr_CA", "es_ES", "tr_TR"};
    uint32_t seed = 1;
    for (const char* locale : locales) {
        ExpectSortedLikeTheCollator(locale, 3000, 3, {3}, seed++);
        ExpectSortedLikeTheCollator(locale, 3000, 3, {4, 3}, seed++);
        ExpectSortedLikeTheCollator(locale, 2000, 2, {1, 2, 4}, seed++);  // last column with the rest
        ExpectSortedLikeTheCollator(locale, 1000, 4, {}, seed++);
    }
}

TEST(Collation, FastSortOnManyLinesUsesBothCores) {
    ExpectSortedLikeTheCollator("", 250000, 2, {3, 4}, 99);
}

TEST(Collation, WeightsAreMadeOnlyWhereTheyReproduceTheOrder) {
    EXPECT_NE(TCollator("").Weights(TextCodec::Windows1252(), u"AB"), nullptr);
    EXPECT_EQ(TCollator("en@colNumeric=yes").Weights(TextCodec::Windows1252(), u"AB"), nullptr);
    EXPECT_EQ(TCollator("en@colAlternate=shifted").Weights(TextCodec::Windows1252(), u"AB"), nullptr);
}
