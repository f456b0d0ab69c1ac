#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "table/LineSorter.h"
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

// The order of two keys by the collator: the texts of their columns (the sort columns, then the
// line id) compared in turn by their base letters, and where all agree, in turn by the full
// collation. The collator orders a text before those it begins and an empty one first.
int ModelOrder(const TCollator& collator, const TKeyText& a, const TKeyText& b) {
    EXPECT_EQ(a.ColumnCount(), b.ColumnCount());
    for (size_t i = 0; i < a.ColumnCount(); ++i)
        if (const int c = collator.ComparePrimary(a.Column(i), b.Column(i)); c != 0) return c;
    for (size_t i = 0; i < a.ColumnCount(); ++i)
        if (const int c = collator.Compare(a.Column(i), b.Column(i)); c != 0) return c;
    return 0;
}

// Whether line x may stand before line y: its key comes first by the collator, or the keys are
// equal and its line id comes first.
testing::AssertionResult InCollatorOrder(const TSortKeys& keys, const TCollator& collator, const TLine& x,
                                         const TLine& y) {
    const TKeyText a = keys.KeyText(x), b = keys.KeyText(y);
    const int order = ModelOrder(collator, a, b);
    if (order < 0 || (order == 0 && LineIdLess(x, y))) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "'" << ToUtf8(a.Joined(u"|")) << "' before '" << ToUtf8(b.Joined(u"|")) << "'";
}

// Sorts the lines by pointers and checks the order against the collator.
void ExpectPointedSortedLikeTheCollator(std::vector<TLine>& lines, const TSortKeys& keys, const TCollator& collator,
                                        const TCollationWeights* weights) {
    BigVector<TLine*> sorted;
    for (TLine& l : lines) sorted.push_back(&l);
    SortLinesByKey(sorted, keys, collator, weights);
    ASSERT_EQ(sorted.size(), lines.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_TRUE(InCollatorOrder(keys, collator, *sorted[i - 1], *sorted[i])) << "at " << i;
}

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
        const TKeyText a = keys.KeyText(*lines[i - 1]), b = keys.KeyText(*lines[i]);
        ASSERT_LE(ModelOrder(collator, a, b), 0)
            << "at " << i << ": '" << ToUtf8(a.Joined(u"|")) << "' before '" << ToUtf8(b.Joined(u"|")) << "'";
    }
}


// Files of lines whose sort column holds few distinct texts, named by references as the line
// table names them: each file's range begins at a multiple of 64, some references are left out
// (deleted lines), and the rest come shuffled.
struct FewKeysCase {
    const char* name;
    std::vector<const char16_t*> texts;  // of the sort column
    const char16_t* fileIds;
    std::vector<int32_t> columns;
    bool numbersAscend;
};

void ExpectFewKeysSortedLikeTheCollator(const char* locale, const FewKeysCase& c, size_t perFile, uint32_t seed) {
    SCOPED_TRACE(std::string("locale '") + locale + "', " + c.name);
    std::mt19937 rng(seed);
    const TCollator collator(locale);
    const TextCodec& cp = TextCodec::Windows1252();
    // Fields: a running number, the text, then one more field and a rest with separators.
    const TLineModel model(6, u';', u" \u00BB ", cp);
    const UString fileIds(c.fileIds);
    std::vector<std::string> texts(fileIds.size());
    std::vector<std::vector<TLine>> files(fileIds.size());
    std::vector<uint32_t> bases;
    std::vector<TLine*> starts;
    std::vector<uint32_t> refs;
    uint32_t base = 0;
    for (size_t f = 0; f < fileIds.size(); ++f) {
        std::vector<size_t> at;
        for (size_t i = 0; i < perFile; ++i) {
            at.push_back(texts[f].size());
            UString line = UString(u"n") + static_cast<UChar>(u'a' + rng() % 26) + u";" + c.texts[rng() % c.texts.size()];
            if (rng() % 2 == 0) line += UString(u";") + c.texts[rng() % c.texts.size()];
            if (rng() % 3 == 0) line += u";x;y";
            std::string bytes;
            EXPECT_TRUE(cp.Encode(line, bytes));
            texts[f] += bytes + "\n";
        }
        for (size_t i = 0; i < perFile; ++i) {
            const auto no = static_cast<uint32_t>(c.numbersAscend ? i + 1 : perFile - i);
            files[f].emplace_back(fileIds[f], no, texts[f].data() + at[i]);
        }
        bases.push_back(base);
        starts.push_back(files[f].data());
        for (size_t i = 0; i < perFile; ++i)
            if (rng() % 50 != 0) refs.push_back(base + static_cast<uint32_t>(i));
        base = (base + static_cast<uint32_t>(perFile) + 64 + 63) & ~uint32_t{63};
    }
    std::shuffle(refs.begin(), refs.end(), rng);
    const TSortKeys keys(model, c.columns);
    auto weights = collator.Weights(cp, KeyExtraChars(model, std::vector<UChar>(fileIds.begin(), fileIds.end())));
    const TLineRefs lines(bases, starts);
    BigVector<uint32_t> sorted(refs.begin(), refs.end());
    SortLinesByKey(sorted, lines, keys, collator, weights.get());
    ASSERT_EQ(sorted.size(), refs.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_TRUE(InCollatorOrder(keys, collator, lines[sorted[i - 1]], lines[sorted[i]])) << "at " << i;
    // The same order as lines given by pointers, which are sorted window by window.
    BigVector<TLine*> pointed;
    for (const uint32_t ref : refs) pointed.push_back(&lines[ref]);
    SortLinesByKey(pointed, keys, collator, weights.get());
    for (size_t i = 0; i < sorted.size(); ++i)
        ASSERT_EQ(&lines[sorted[i]], pointed[i]) << "at " << i;
}

// Keys that agree far into their texts and differ late, so that runs of equal windows are long
// and each line is weighed again and again from where the last weighing ended: long stems with
// expansions (æ, ß) and characters of each case, in several columns, in 8-bit files beside UTF-8
// ones, separators that may come in runs and, in UTF-8, take two bytes.
struct LongKeysCase {
    const char* name;
    UChar separator;
    bool merge;
    std::vector<int32_t> columns;
};

void ExpectLongKeysSortedLikeTheCollator(const char* locale, const LongKeysCase& c, size_t count, uint32_t seed) {
    SCOPED_TRACE(std::string("locale '") + locale + "', " + c.name);
    std::mt19937 rng(seed);
    const TCollator collator(locale);
    const TextCodec& cp = TextCodec::Windows1252();
    // Four fields: the last column (5) holds the third and the rest.
    TLineModel model(6, c.separator, u" \u00BB ", cp);
    model.SetMergeSeparators(c.merge);
    // Files a and b hold UTF-8.
    model.SetUtf8File(u'a', true);
    model.SetUtf8File(u'b', true);
    const std::vector<UString> stems = {u"Stra\u00DFenbahn-Haltestelle Nord \u00C6rger ", u"STRASSENBAHN-haltestelle nord aerger ",
                                        u"Stra\u00DFenbahn-Haltestelle Nord \u00C6rger x", u"", u"caf\u00E9 cr\u00E8me "};
    std::string text;
    std::vector<size_t> starts;
    std::vector<UChar> ids;
    for (size_t i = 0; i < count; ++i) {
        const UChar id = u"ABab"[rng() % 4];
        UString line;
        for (int f = 0; f < 4; ++f) {
            if (f > 0) line += UString(c.merge ? 1 + rng() % 2 : 1, c.separator);
            line += stems[rng() % stems.size()];
            const int len = static_cast<int>(rng() % 4);
            for (int k = 0; k < len; ++k) line.push_back(kAlphabet[rng() % kAlphabet.size()]);
        }
        if (rng() % 4 == 0) line.push_back(c.separator);
        std::string bytes;
        EXPECT_TRUE((id == u'a' || id == u'b' ? TextCodec::Utf8() : cp).Encode(line, bytes));
        starts.push_back(text.size());
        ids.push_back(id);
        text += bytes + "\n";
    }
    // Line ids are unique: numbers are a shuffle of 1 to count.
    std::vector<uint32_t> numbers(count);
    for (size_t i = 0; i < count; ++i) numbers[i] = static_cast<uint32_t>(i + 1);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<TLine> lines;
    for (size_t i = 0; i < count; ++i) lines.emplace_back(ids[i], numbers[i], text.data() + starts[i]);
    const TSortKeys keys(model, c.columns);
    auto weights = collator.Weights(cp, KeyExtraChars(model, {u'A', u'B', u'a', u'b'}));
    ExpectPointedSortedLikeTheCollator(lines, keys, collator, weights.get());
}

const LongKeysCase kLongKeysCases[] = {
    {"one field", u';', false, {4}},
    {"the last column with the rest", u';', false, {5}},
    {"two fields and the line number", u';', false, {4, 3, 2}},
    {"merged separators, the last column", u';', true, {3, 5}},
    {"a separator of two bytes in UTF-8", u'\u00A7', false, {5, 4}},
    {"merged separators of two bytes in UTF-8", u'\u00A7', true, {5}},
};

// Keys that begin with a time stamp: digits of one width between constant characters. Lines that
// break the pattern of the others (placed where the sort's sample does not look) must sort as
// the collator has them too.
struct DigitKeysCase {
    const char* name;
    // Lines put among the others, second and fifth.
    std::vector<UString> odd;
    std::vector<int32_t> columns;
    bool oneDay;
    // Milliseconds in two digits (hundredths), so that no constant digit ends the stamps.
    bool hundredths = false;
    // Four stamps only, so that many lines tie on each.
    bool fourStamps = false;
};

void ExpectDigitKeysSortedLikeTheCollator(const char* locale, const DigitKeysCase& c, size_t count, uint32_t seed) {
    SCOPED_TRACE(std::string("locale '") + locale + "', " + c.name);
    std::mt19937 rng(seed);
    const TCollator collator(locale);
    const TextCodec& cp = TextCodec::Windows1252();
    // Three fields: the stamp (3), the level (4) and the rest (5).
    TLineModel model(6, u';', u" \u00BB ", cp);
    model.SetUtf8File(u'a', true);
    std::vector<UString> texts;
    for (size_t i = 0; i < count; ++i) {
        // Few distinct times, so that many lines tie on them and go on to the next fields.
        char stamp[64];
        const unsigned quarter = static_cast<unsigned>(rng() % 4);
        std::snprintf(stamp, sizeof stamp, c.hundredths ? "2026-12-%02u %02u:%02u:%02u.%02u" : "2026-12-%02u %02u:%02u:%02u.%03u",
                      c.oneDay ? 14u : 9u + static_cast<unsigned>(rng() % 3),
                      static_cast<unsigned>(rng() % (c.fourStamps ? 2 : 3)) * 7, c.fourStamps ? 0u : static_cast<unsigned>(rng() % 60),
                      c.fourStamps ? 0u : static_cast<unsigned>(rng() % 3),
                      c.fourStamps ? quarter % 2 : c.hundredths ? quarter * 25 : quarter * 250);
        static const char16_t* const kLevels[] = {u"INFO", u"info", u"WARN", u"ERROR"};
        UString line = FromUtf8(stamp) + u";" + kLevels[rng() % 4] + u";";
        const int len = static_cast<int>(rng() % 5);
        for (int k = 0; k < len; ++k) line.push_back(kAlphabet[rng() % kAlphabet.size()]);
        texts.push_back(line);
    }
    for (size_t i = 0; i < c.odd.size(); ++i) texts[1 + 3 * i] = c.odd[i];
    std::string text;
    std::vector<size_t> starts;
    std::vector<UChar> ids;
    for (const UString& line : texts) {
        const UChar id = u"ABa"[rng() % 3];
        std::string bytes;
        EXPECT_TRUE((id == u'a' ? TextCodec::Utf8() : cp).Encode(line, bytes));
        starts.push_back(text.size());
        ids.push_back(id);
        text += bytes + "\n";
    }
    std::vector<uint32_t> numbers(count);
    for (size_t i = 0; i < count; ++i) numbers[i] = static_cast<uint32_t>(i + 1);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<TLine> lines;
    for (size_t i = 0; i < count; ++i) lines.emplace_back(ids[i], numbers[i], text.data() + starts[i]);
    const TSortKeys keys(model, c.columns);
    // On Windows the weights cannot reproduce the collation of these characters: the sort then
    // compares with the collator.
    auto weights = collator.Weights(cp, KeyExtraChars(model, {u'A', u'B', u'a'}) + u"\u00B2\u00B3\u00BD");
#ifndef _WIN32
    ASSERT_NE(weights, nullptr);
#endif
    ExpectPointedSortedLikeTheCollator(lines, keys, collator, weights.get());
}

const DigitKeysCase kDigitKeysCases[] = {
    {"time stamps of one day", {}, {3}, true},
    {"time stamps of three days, then the level", {}, {3, 4}, false},
    {"the stamp, then the last column with the rest", {}, {3, 5}, true},
    // Digits that weigh as others do: the superscripts tie with 2 and 3 on primary weights.
    {"superscript digits", {u"2026-12-14 \u00B2\u00B3:00:01.250;INFO;x", u"2026-12-14 07:\u00B3\u00B2:00.000;info;"}, {3}, true},
    {"a letter for a digit", {u"2026-12-14 07:0x:00.000;INFO;a", u"2026-12-14 0A:00:00.000;INFO;"}, {3}, true},
    {"a shorter stamp", {u"2026-12-14 7:00:00.000;INFO;", u"2026-12-14 07:00;INFO;"}, {3}, true},
    {"other characters between the digits", {u"2026-12-14 07-59-02,750;INFO;"}, {3}, true},
    {"another character before the digits", {u"2026-12-14T00:00:00.000;INFO;"}, {3}, true},
    {"another day", {u"2026-12-15 07:00:00.000;INFO;"}, {3}, true},
    {"no stamp", {u";INFO;", u"x"}, {3, 4}, true},
    // One half weighs as 1/2: its first weight is that of a digit, the others follow the stamp.
    {"a digit that weighs as three", {u"2026-12-14 07:00:00.2\u00BD;INFO;", u"2026-12-14 07:00:00.21;INFO;"}, {3}, true, true},
};

const FewKeysCase kFewKeysCases[] = {
    {"levels in either case", {u"INFO", u"info", u"Info", u"WARN", u"ERROR", u"DEBUG", u"debug"}, u"ABC", {4}, true},
    {"accents tie on primary weights", {u"cafe", u"caf\u00E9", u"CAF\u00C9", u"CAFE", u"tea"}, u"AB", {4}, true},
    {"empty fields and texts that begin others", {u"", u"IN", u"INFO", u"D", u"DEBUG", u"E"}, u"ADB", {4}, true},
    {"file ids that differ in case", {u"INFO", u"info", u"WARN"}, u"AaB", {4}, true},
    {"contractions", {u"ch", u"CH", u"c", u"h", u"cz", u"\u00C5", u"aa", u"ll"}, u"AHC", {4}, true},
    {"two columns", {u"a", u"A", u"ab", u"b", u""}, u"ABC", {5, 4}, true},
    {"the last column", {u"x", u"X", u"x;y", u"X;Y"}, u"AB", {5}, true},
    {"line numbers descending", {u"INFO", u"info", u"WARN"}, u"AB", {4}, false},
};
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

// The fast sort must order exactly as comparing the keys' texts column by column with the collator
// does.
TEST(Collation, FastSortEqualsTheCollator) {
    uint32_t seed = 1;
    for (const char* locale : kLocales) {
        ExpectSortedLikeTheCollator(locale, 3000, 3, {3}, seed++);
        ExpectSortedLikeTheCollator(locale, 3000, 3, {4, 3}, seed++);
        ExpectSortedLikeTheCollator(locale, 2000, 2, {1, 2, 4}, seed++);  // last column with the rest
        ExpectSortedLikeTheCollator(locale, 1000, 4, {}, seed++);
    }
}

// Sort columns of few distinct texts (such as a level column) must order exactly as comparing
// the keys' texts with the collator does, and as the window-by-window sort does.
TEST(Collation, FewDistinctKeysSortLikeTheCollator) {
    uint32_t seed = 500;
    for (const char* locale : kLocales)
        for (const FewKeysCase& c : kFewKeysCases) ExpectFewKeysSortedLikeTheCollator(locale, c, 700, seed++);
}

TEST(Collation, FewDistinctKeysOnManyLinesUseBothCores) {
    // More lines in one file than a thread takes at a time.
    ExpectFewKeysSortedLikeTheCollator("", kFewKeysCases[0], 70000, 7);
    ExpectFewKeysSortedLikeTheCollator("", kFewKeysCases[1], 40000, 8);
}

TEST(Collation, KeysThatDifferLateSortLikeTheCollator) {
    uint32_t seed = 900;
    for (const char* locale : {"", "de_DE", "da_DK", "cs_CZ"})
        for (const LongKeysCase& c : kLongKeysCases) ExpectLongKeysSortedLikeTheCollator(locale, c, 1500, seed++);
}

// More lines of equal first windows than one batch of runs takes: the run is split first.
TEST(Collation, KeysThatDifferLateOnManyLines) {
    ExpectLongKeysSortedLikeTheCollator("", kLongKeysCases[1], 60000, 31);
    ExpectLongKeysSortedLikeTheCollator("", kLongKeysCases[3], 40000, 32);
}

TEST(Collation, TimeStampsSortLikeTheCollator) {
    uint32_t seed = 1200;
    for (const char* locale : {"", "de_DE", "sv_SE"})
        for (const DigitKeysCase& c : kDigitKeysCases) ExpectDigitKeysSortedLikeTheCollator(locale, c, 3000, seed++);
}

// More lines of one stamp than a batch of runs takes: the run is split by the line ids first.
TEST(Collation, TimeStampsOfManyLines) {
    const DigitKeysCase c{"four stamps", {}, {3}, true, false, true};
    ExpectDigitKeysSortedLikeTheCollator("", c, 40000, 77);
}

// The digits that keys share in their places could run on into the line id: with one file id and
// line numbers of few hexadecimal digits, "12" followed by its line id looks like "12A0000003"
// followed by its own. The end of the column between them tells them apart: "12" comes first, as
// a text comes before those it begins.
TEST(Collation, DigitsThatRunIntoTheLineId) {
    const TCollator collator("");
    const TextCodec& cp = TextCodec::Windows1252();
    const TLineModel model(6, u';', u" \u00BB ", cp);
    const struct {
        const char* text;
        uint32_t number;
    } rows[] = {{"12;x", 0x3C}, {"12A0000003;x", 0x50}, {"17;x", 0x41}, {"15A0000008;x", 0x51}};
    std::string text;
    for (const auto& row : rows) text += std::string(row.text) + "\n";
    std::vector<TLine> lines;
    size_t start = 0;
    for (const auto& row : rows) {
        lines.emplace_back(u'A', row.number, text.data() + start);
        start += std::strlen(row.text) + 1;
    }
    const TSortKeys keys(model, {3});
    auto weights = collator.Weights(cp, KeyExtraChars(model, {u'A'}));
#ifndef _WIN32
    ASSERT_NE(weights, nullptr);
#endif
    BigVector<TLine*> sorted;
    for (TLine& l : lines) sorted.push_back(&l);
    SortLinesByKey(sorted, keys, collator, weights.get());
    std::vector<std::string> order;
    for (const TLine* l : sorted) order.push_back(ToUtf8(keys.KeyText(*l).Joined(u"|")));
    EXPECT_EQ(order, (std::vector<std::string>{"12|A0000003C", "12A0000003|A00000050", "15A0000008|A00000051",
                                               "17|A00000041"}));
}

// The sort columns compare in turn, whichever way the sort goes: by the few texts of the columns,
// window by window, or with the collator alone; in 8-bit and in UTF-8 files.
TEST(Collation, SortColumnsCompareInTurn) {
    const struct {
        const char* name;
        std::vector<std::string> lines;  // UTF-8, fields between tabs
        std::vector<int32_t> columns;
        std::vector<uint32_t> order;     // line numbers
    } cases[] = {
        {"(a, bd) before (ab, c)", {"ab\tc\tx", "a\tbd\ty"}, {3, 4}, {2, 1}},
        {"a text before those it begins", {"a1\tx", "a\ty", "A\tz"}, {3}, {2, 3, 1}},
        {"an empty field first",
         {"2026-12-15 10:00:01\tINFO\tstart", "\tat Foo.bar(Foo.java:12)", "java.lang.Exception: boom\tERROR",
          "2026-12-15 10:00:02\tINFO\tdone"},
         {3},
         {2, 1, 4, 3}},
        {"an empty field in the second column", {"a\tb", "a", "a\t\tz", "a\ta"}, {3, 4}, {2, 3, 4, 1}},
        {"a stamp before a longer one",
         {"2026-12-15 10:11:12.345\tA", "2026-12-15 10:11:12.345\t", "2026-12-15 09:59:59.999\tB",
          "2026-12-15 10:11:12.34\tZ"},
         {3, 4},
         {3, 4, 2, 1}},
        {"characters outside ASCII", {"\xC3\xA4" "b\tc", "\xC3\xA4\tbd", "\xC3\x84\t"}, {3, 4}, {3, 2, 1}},
        {"the line number after a column", {"ab\t1", "a\t2", "ab\t3"}, {3, 2}, {2, 1, 3}},
        {"the last column with the rest", {"a\tz\tb\tc", "a\tz\tb", "a\ty\tb\tc"}, {5, 4}, {2, 3, 1}},
    };
    const TCollator collator("");
    for (const bool utf8 : {false, true}) {
        const TextCodec& cp = utf8 ? TextCodec::Utf8() : TextCodec::Windows1252();
        TLineModel model(6, u'\t', u" \u00BB ", TextCodec::Windows1252());
        model.SetUtf8File(u'A', utf8);
        auto weights = collator.Weights(TextCodec::Windows1252(), KeyExtraChars(model, {u'A'}));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8" : ", 8-bit"));
            std::string text;
            std::vector<size_t> starts;
            for (const std::string& line : c.lines) {
                std::string bytes;
                ASSERT_TRUE(cp.Encode(FromUtf8(line), bytes));
                starts.push_back(text.size());
                text += bytes + "\n";
            }
            std::vector<TLine> lines;
            for (size_t i = 0; i < starts.size(); ++i)
                lines.emplace_back(u'A', static_cast<uint32_t>(i + 1), text.data() + starts[i]);
            const TSortKeys keys(model, c.columns);
            const TLineRefs refs({0}, {lines.data()});
            for (const TCollationWeights* w : {static_cast<const TCollationWeights*>(weights.get()), static_cast<const TCollationWeights*>(nullptr)}) {
                SCOPED_TRACE(w != nullptr ? "with the weights" : "with the collator");
                BigVector<uint32_t> byRef;
                for (uint32_t i = static_cast<uint32_t>(lines.size()); i-- > 0;) byRef.push_back(i);
                SortLinesByKey(byRef, refs, keys, collator, w);
                BigVector<TLine*> pointed;
                for (TLine& l : lines) pointed.push_back(&l);
                SortLinesByKey(pointed, keys, collator, w);
                std::vector<uint32_t> a, b;
                for (const uint32_t ref : byRef) a.push_back(refs[ref].LineNo());
                for (const TLine* l : pointed) b.push_back(l->LineNo());
                EXPECT_EQ(a, c.order) << "by references";
                EXPECT_EQ(b, c.order) << "by pointers";
            }
            // The order of the keys' texts agrees.
            for (size_t i = 1; i < c.order.size(); ++i)
                EXPECT_LT(CompareKeyTexts(collator, keys.KeyText(lines[c.order[i - 1] - 1]), keys.KeyText(lines[c.order[i] - 1])), 0)
                    << "at " << i;
        }
    }
}

#ifndef _WIN32
// Accents decide only between keys whose base letters agree in every column and in the line id
// (files whose ids differ in case); then the first column with other accents decides, even where
// the accents count from the end of a text, as in French of Canada.
TEST(Collation, AccentsDecideInTheFirstColumnThatHasOthers) {
    const std::string text = "\xE9;e\ne;\xE9\n";  // (é, e) and (e, é)
    for (const char* locale : {"", "fr_CA"}) {
        SCOPED_TRACE(locale);
        const TCollator collator(locale);
        const TLineModel model(5, u';', u" \u00BB ", TextCodec::Windows1252());
        auto weights = collator.Weights(TextCodec::Windows1252(), KeyExtraChars(model, {u'A', u'a'}));
        ASSERT_NE(weights, nullptr);
        std::vector<TLine> lines{TLine(u'A', 1, text.data()), TLine(u'a', 1, text.data() + 4)};
        const TSortKeys keys(model, {3, 4});
        for (const TCollationWeights* w : {static_cast<const TCollationWeights*>(weights.get()), static_cast<const TCollationWeights*>(nullptr)}) {
            SCOPED_TRACE(w != nullptr ? "with the weights" : "with the collator");
            BigVector<TLine*> sorted{&lines[0], &lines[1]};
            SortLinesByKey(sorted, keys, collator, w);
            EXPECT_EQ(sorted[0], &lines[1]);
        }
    }
}
#endif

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
