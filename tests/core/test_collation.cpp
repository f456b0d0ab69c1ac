#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lineview/LineSorter.h"
#include "model/Line.h"
#include "model/LineModel.h"
#include "platform/CodePage.h"
#include "platform/Collation.h"
#include "support/TestUtil.h"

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

// Orders of the root collation (ICU) and of the Windows collation (CompareStringW of the user's
// locale, ignoring case) side by side: where they differ, the platforms sort lines differently.
TEST(Collation, OrderOfTheRootCollationAndOfWindows) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        int portable;
        int windows;
    } cases[] = {
        // Alike: letter case ignored, accents counted, no numeric order, soft hyphens ignored.
        {u"abc", u"ABC", 0, 0},
        {u"abc", u"abd", -1, -1},
        {u"e", u"\u00E9", -1, -1},
        {u"\u00E9", u"\u00E8", -1, -1},
        {u"Z\u00FCrich", u"zurich", 1, 1},
        {u"\u00FCber", u"zebra", -1, -1},
        {u"10", u"9", -1, -1},
        {u"9", u"a", -1, -1},
        {u"a b", u"ab", -1, -1},
        {u"\u20AC", u"0", -1, -1},
        {u"B.log", u"a.log", 1, 1},
        {u"a\u00ADb", u"ab", 0, 0},
        // Windows ignores hyphens, dashes and apostrophes in words (they only break ties).
        {u"co-op", u"coop", -1, 1},
        {u"a-z", u"ab", -1, 1},
        {u"it's", u"its", -1, 1},
        {u"x\u2013z", u"xb", -1, 1},
        // Punctuation: by kind in the root collation, mostly by code on Windows.
        {u"a_b", u"a.b", -1, 1},
        {u"a:b", u"a.b", -1, 1},
        {u"#1", u"(1", 1, -1},
        {u" a", u"\ta", 1, -1},
        // Accents: ring above and diaeresis in the other order.
        {u"b\u00E5", u"b\u00E4", -1, 1},
        // The ligature: after all accented "ae" in the root collation, equal to "ae" on Windows.
        {u"ae", u"\u00E6", -1, 0},
        {u"a\u00E9", u"\u00E6", -1, 1},
        // Sharp s: after "ss" in the root collation, equal to it on Windows.
        {u"stra\u00DFe", u"STRASSE", 1, 0},
        // Controls: ignored by the root collation, tie breakers on Windows.
        {u"a\u0001b", u"ab", 0, 1},
        // Superscripts, fractions, ordinal indicators, and letters outside A to Z.
        {u"1", u"\u00B9", 0, -1},
        {u"\u00BD", u"1", 1, -1},
        {u"a", u"\u00AA", 0, -1},
        {u"\u00B5", u"a", 1, -1},
        {u"\u00FE", u"u", 1, -1},
    };
    const TCollator collator("");
    for (const auto& c : cases) {
#ifdef _WIN32
        const int expected = c.windows;
#else
        const int expected = c.portable;
#endif
        EXPECT_EQ(collator.Compare(c.a, c.b), expected) << "'" << ToUtf8(c.a) << "' against '" << ToUtf8(c.b) << "'";
        EXPECT_EQ(collator.Compare(c.b, c.a), -expected) << "'" << ToUtf8(c.b) << "' against '" << ToUtf8(c.a) << "'";
    }
}

TEST(Collation, LocaleFromTheEnvironment) {
    const struct {
        const char* value;
        const char* locale;
    } cases[] = {{"de_DE.UTF-8@euro", "de_DE"}, {"sv_SE", "sv_SE"}, {"C", ""}, {"POSIX.UTF-8", ""}};
    for (const auto& c : cases) {
        test::ScopedEnv variable("LC_ALL", c.value);
        EXPECT_EQ(TCollator::LocaleFromEnvironment(), c.locale) << c.value;
    }
}

#ifdef _WIN32
// Windows has one collation, that of the user's locale; a locale name is not looked at.
const char* const kLocales[] = {""};
#else
const char* const kLocales[] = {"", "en_US", "de_DE", "sv_SE", "cs_CZ", "da_DK", "fr_CA", "es_ES", "tr_TR"};
#endif

// The fast sort must order exactly as comparing whole key texts with the collator does.
TEST(Collation, FastSortEqualsTheCollator) {
    uint32_t seed = 1;
    for (const char* locale : kLocales) {
        ExpectSortedLikeTheCollator(locale, 3000, 3, {3}, seed++);
        ExpectSortedLikeTheCollator(locale, 3000, 3, {4, 3}, seed++);
        ExpectSortedLikeTheCollator(locale, 2000, 2, {1, 2, 4}, seed++);  // last column with the rest
        ExpectSortedLikeTheCollator(locale, 1000, 4, {}, seed++);
    }
}

TEST(Collation, FastSortOnManyLinesUsesBothCores) {
    ExpectSortedLikeTheCollator("", 250000, 2, {3, 4}, 99);
}

#ifndef _WIN32
TEST(Collation, WeightsAreMadeOnlyWhereTheyReproduceTheOrder) {
    EXPECT_NE(TCollator("").Weights(TextCodec::Windows1252(), u"AB"), nullptr);
    EXPECT_EQ(TCollator("en@colNumeric=yes").Weights(TextCodec::Windows1252(), u"AB"), nullptr);
    EXPECT_EQ(TCollator("en@colAlternate=shifted").Weights(TextCodec::Windows1252(), u"AB"), nullptr);
}
#endif
