#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/Highlighting.h"
#include "model/LineMatcher.h"
#include "model/LogFileInfo.h"
#include "model/TextPattern.h"
#include "platform/CodePage.h"
#include "settings/IniFileIo.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "table/LineTable.h"
#include "util/Parallel.h"

using namespace mirvan;

namespace {
constexpr TMatchOptions kPlain{};
constexpr TMatchOptions kNoCase{false, false};
constexpr TMatchOptions kRegex{true, true};
constexpr TMatchOptions kRegexNoCase{false, true};
} // namespace

// One pattern, one text in the form of its file: whether and where it matches.
TEST(TextPattern, MatchesByOptionsAndFileForm) {
    const struct Case {
        const char16_t* pattern;
        TMatchOptions options;
        std::string text; // UTF-8, or Windows-1252 bytes where utf8 is false
        bool utf8;
        bool match;
        size_t begin, end;
    } cases[] = {
        {u"error", kPlain, "ERROR: x", true, false, 0, 0},
        {u"error", kNoCase, "1 ERROR: x", true, true, 2, 7},
        {u"error", kNoCase, "1 ERROR: x", false, true, 2, 7},
        {u"ErRoR", kNoCase, "no errors", true, true, 3, 8},
        {u"[x]", kNoCase, "a [X] b", true, true, 2, 5},         // no pattern without the option
        {u"@", kNoCase, "a ` b", true, false, 0, 0},            // '@' and '`' differ by the bit that folds letters
        // Non-ASCII letters fold in UTF-8 and in an 8-bit code page.
        {u"café", kNoCase, "CAFÉ au lait", true, true, 0, 5},
        {u"café", kNoCase, "CAF\xC9 au lait", false, true, 0, 4},
        {u"café", kPlain, "CAF\xC9", false, false, 0, 0},
        {u"привет", kNoCase, "ПРИВЕТ мир", true, true, 0, 12},
        {u"σοφία", kNoCase, "ΣΟΦΊΑ", true, true, 0, 10},
        {u"straße", kNoCase, "STRAẞE", true, true, 0, 8},
        {u"→", kNoCase, "a \xE2\x86\x92 b", true, true, 2, 5},
        {u"→", kNoCase, "a \x1A b", false, false, 0, 0},         // the code page has no arrow
        // Regular expressions.
        {u"timeout after [0-9]+ ms", kRegex, "x timeout after 250 ms y", true, true, 2, 22},
        {u"user=(root|admin)", kRegex, "user=guest user=admin", true, true, 11, 21},
        {u"ERROR|FATAL", kRegex, "a FATAL b", false, true, 2, 7},
        {u"error|fatal", kRegexNoCase, "a FATAL b", false, true, 2, 7},
        {u"^ERROR", kRegex, "x ERROR", true, false, 0, 0},
        {u"ERROR$", kRegex, "x ERROR", true, true, 2, 7},
        {u"^.$", kRegex, "é", true, true, 0, 2},                 // one character, two bytes
        {u"^.$", kRegex, "\xE9", false, true, 0, 1},
        {u"^\\w+$", kRegex, "Grüße", true, true, 0, 7},
        {u"^\\w+$", kRegex, "Gr\xFC\xDF" "e", false, true, 0, 5},
        {u"^[\\w-]+$", kRegex, "été-x", true, true, 0, 7},
        {u"\\W", kRegex, "été x", true, true, 5, 6},
        {u"É", kRegexNoCase, "\xE9t\xE9", false, true, 0, 1},
        {u"[а-я]+", kRegexNoCase, "ОК", true, true, 0, 4},
        {u"x\\sy", kRegex, "x\ny", true, false, 0, 0},           // never across a line feed
        {u"a.*", kRegex, "", true, false, 0, 0},
        {u"a*", kRegex, "", true, true, 0, 0},                    // matches the empty text
        {u"б", kRegex, "\xE1", false, false, 0, 0},               // not in the code page: matches no byte
        {u"[бá]", kRegex, "\xE1", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.pattern) + " in " + c.text);
        const TTextPattern p(c.pattern, c.options, TextCodec::Windows1252());
        size_t b = 99, e = 99;
        ASSERT_EQ(p.Find(c.text, c.utf8, b, e), c.match);
        EXPECT_EQ(p.Contains(c.text, c.utf8), c.match);
        if (c.match) {
            EXPECT_EQ(b, c.begin);
            EXPECT_EQ(e, c.end);
        }
        // Looked for in text of many lines, the pattern finds the same line.
        const std::string lines = "zz\n" + c.text + "\nzz\n";
        const char* hit = p.FindIn(lines.data() + 3, lines.data() + lines.size(), c.utf8);
        if (p.ScansText() && c.match) {
            EXPECT_EQ(hit, lines.data() + 3 + c.begin);
        }
    }
}

TEST(TextPattern, BadPatternsCarryTheEnginesMessage) {
    const struct {
        const char16_t* pattern;
        const char* message;
    } cases[] = {
        {u"(abc", "missing )"},
        {u"[a-", "missing ]"},
        {u"a\\", "trailing \\"},
        {u"\\8", "invalid escape"},
        {u"x**", "bad repetition"},
        {u"(?P<n", "invalid named capture group"},
        {u"\\pL{1000}", "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.pattern));
        const TTextPattern p(c.pattern, kRegex, TextCodec::Windows1252());
        EXPECT_EQ(p.Kind(), TTextPattern::EKind::Invalid);
        EXPECT_NE(ToUtf8(p.Error()).find(c.message), std::string::npos) << ToUtf8(p.Error());
        EXPECT_FALSE(p.Contains("abc", true));
        EXPECT_FALSE(p.Contains("abc", false));
        // The same text as plain text is valid.
        EXPECT_TRUE(TTextPattern(c.pattern, kNoCase, TextCodec::Windows1252()).Error().empty());
    }
}

// Patterns that take exponential time in a backtracking engine finish here in time linear in the
// line (the test's time limit would stop a stall).
TEST(TextPattern, BacktrackingPatternsFinish) {
    const std::string as(100000, 'a');
    const struct {
        const char16_t* pattern;
        std::string text;
        bool match;
    } cases[] = {
        {u"(a+)+$", as + "b", false},
        {u"(a|aa)*c", as, false},
        {u"(x+x+)+y", std::string(50000, 'x'), false},
        {u"^(\\w+\\s?)*$", std::string(50000, 'w') + "!", false},
        {u"(a*)*b", as + "b", true},
        {u"(.*a){20}", as, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.pattern));
        for (const bool utf8 : {true, false}) {
            const TTextPattern p(c.pattern, kRegex, TextCodec::Windows1252());
            ASSERT_TRUE(p.Error().empty()) << ToUtf8(p.Error());
            EXPECT_EQ(p.Contains(c.text, utf8), c.match);
        }
    }
}

TEST(TextPattern, OptionsAsStored) {
    const struct {
        TMatchOptions options;
        const char16_t* text;
    } cases[] = {{kPlain, u""}, {kNoCase, u"i"}, {kRegex, u"r"}, {kRegexNoCase, u"ir"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MatchOptionsText(c.options), c.text);
        EXPECT_EQ(MatchOptionsFromText(c.text), c.options);
    }
    // A configuration key gives a rule its options after the text.
    EXPECT_EQ(THighlighting(u"\"ERROR|FATAL\"/ri", u"0000FF").Options(), kRegexNoCase);
    EXPECT_EQ(THighlighting(u"\"ERROR|FATAL\"/r", u"0000FF").Text(), u"ERROR|FATAL");
    EXPECT_EQ(THighlighting(u"\"a\"", u"0000FF").Options(), kPlain);
    EXPECT_EQ(THighlighting(u"\"a\"ri", u"0000FF").Options(), kPlain);
}

namespace {

// A line table over files in a temporary folder.
class PatternTableTest : public test::TableFixture {
protected:
    std::vector<std::unique_ptr<THighlighting>> owned;

    void Configure(const std::string& config) { TableFixture::Configure("[LineView]\n" + config); }
    void Add(const std::string& name, const std::string& bytes) { AddFile(name, bytes); }
    struct Rule {
        const char16_t* text;
        TMatchOptions options;
        int state;
    };
    std::vector<THighlighting*> Rules(const std::vector<Rule>& aRules) {
        owned.clear();
        std::vector<THighlighting*> list;
        for (const Rule& r : aRules) {
            owned.push_back(std::make_unique<THighlighting>(u"\"" + UString(r.text) + u"\"", u"0000FF"));
            owned.back()->SetOptions(r.options);
            owned.back()->ChangeState(r.state);
            owned.back()->UpdateState();
            list.push_back(owned.back().get());
        }
        return list;
    }
    // The shown lines as file id and line number.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < table->VisibleLines(); ++i) {
            const TLine& l = table->Entry(i);
            out.push_back(ToUtf8(UString(1, l.FileId())) + std::to_string(l.LineNo()));
        }
        return out;
    }
};

const char* const kLog = "09:00;INFO;user=root login\n"
                         "09:01;error;Timeout after 250 ms;retry\n"
                         "09:02;WARN;user=guest;x;y\n"
                         "09:03;FATAL;disk full\n";

} // namespace

// Each rule with its options, in column mode and in the line as written, as the only rule that
// hides, and as the only rule in filter mode; the counts are the same in both.
TEST_F(PatternTableTest, OptionsInEachMode) {
    const struct Case {
        Rule rule;
        std::vector<std::string> inColumns, inLine;
    } cases[] = {
        {{u"ERROR", kPlain, 0}, {}, {}},
        {{u"ERROR", kNoCase, 0}, {"A2"}, {"A2"}},
        {{u"timeout after", kNoCase, 0}, {"A2"}, {"A2"}},
        {{u"ERROR|FATAL", kRegex, 0}, {"A4"}, {"A4"}},
        {{u"error|fatal", kRegexNoCase, 0}, {"A2", "A4"}, {"A2", "A4"}},
        {{u"^user=[a-z]+", kRegex, 0}, {"A1", "A3"}, {}},     // a column begins with it, no line does
        {{u"^09:0[12];", kRegex, 0}, {}, {"A2", "A3"}},       // the separator lies between columns
        {{u"root login$", kRegex, 0}, {"A1"}, {"A1"}},
        {{u"[0-9]+ ms", kRegex, 0}, {"A2"}, {"A2"}},
        {{u"ms / retry", kRegex, 0}, {"A2"}, {}},             // the last column as shown
        {{u"^3$", kRegex, 0}, {"A3"}, {}},                     // the line number column
        {{u"^A$", kRegexNoCase, 0}, {"A1", "A2", "A3", "A4"}, {}}, // the file id column
        {{u"x*", kRegex, 0}, {"A1", "A2", "A3", "A4"}, {"A1", "A2", "A3", "A4"}},
        {{u"(bad", kRegex, 0}, {}, {}},
    };
    for (const bool inLine : {false, true}) {
        Configure("ColumnCount=5\nSeparator=;\nSeparatorSubstitute=\" / \"\nFindInLine=" + std::to_string(inLine) + "\n");
        Add("a.log", kLog);
        table->Complete();
        table->SetSortColCount(0);
        for (const Case& c : cases) {
            SCOPED_TRACE(ToUtf8(c.rule.text) + (inLine ? " in the line" : " in columns"));
            const std::vector<std::string>& want = inLine ? c.inLine : c.inColumns;
            Rule rule = c.rule;
            rule.state = 1;
            table->SetFilterMode(true);
            table->UpdateHighlighting(Rules({rule}), true);
            EXPECT_EQ(Shown(), want);
            EXPECT_EQ(owned[0]->Counter(), static_cast<int32_t>(want.size()));
            table->SetFilterMode(false);
            rule.state = 2;
            table->UpdateHighlighting(Rules({rule}), true);
            EXPECT_EQ(Shown().size(), 4 - want.size());
            std::vector<TLine*> hits;
            table->Search(c.rule.text, hits, c.rule.options);
            EXPECT_TRUE(hits.empty()); // the hidden lines are not searched
            table->UpdateHighlighting(Rules({}), true);
            table->Search(c.rule.text, hits, c.rule.options);
            EXPECT_EQ(hits.size(), want.size());
        }
    }
}

// A bad pattern matches nothing and keeps its message; the other rules work as before.
TEST_F(PatternTableTest, ABadPatternLeavesTheOtherRules) {
    Configure("ColumnCount=4\nSeparator=;\n");
    Add("a.log", kLog);
    table->Complete();
    table->SetSortColCount(0);
    table->UpdateHighlighting(Rules({{u"user=(", kRegex, 2}, {u"[", kRegex, 2}, {u"FATAL", kPlain, 1},
                                     {u"user=", kNoCase, 2}}),
                              true);
    EXPECT_EQ(owned[0]->Counter(), 0);
    EXPECT_EQ(owned[2]->Counter(), 1);
    EXPECT_EQ(owned[3]->Counter(), 2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"A2", "A4"}));
    const TLineMatcher bad(u"user=(", table->Model(), kRegex);
    EXPECT_TRUE(bad.Invalid());
    EXPECT_NE(ToUtf8(bad.Error()).find("missing )"), std::string::npos);
}

// The files' texts looked through as a whole find the lines that one line at a time finds, in
// both modes, for 8-bit and UTF-8 files.
TEST_F(PatternTableTest, ScanningFindsWhatEachLineFinds) {
    std::mt19937 rng(27);
    const std::vector<std::string> alphabet = {"a", "B", "b", ";", "\n", " ", "x", "\xC3\xA9", "\xC3\x89", "1"};
    const std::vector<std::pair<UString, TMatchOptions>> patterns = {
        {u"ab", kNoCase},     {u"é", kNoCase},      {u"a;b", kNoCase},   {u"b+", kRegex},
        {u"^a", kRegex},      {u"b$", kRegexNoCase}, {u"a.b", kRegex},    {u"\\w \\w", kRegex},
        {u"[^;]x", kRegex},   {u"\\bB", kRegex},    {u"É", kRegexNoCase}, {u"x*", kRegex},
        {u"(?s:a.b)", kRegex}, {u"\\Ab", kRegex},    {u"1", kRegex},       {u"^$", kRegex},
    };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        Configure("ColumnCount=" + std::to_string(3 + rng() % 4) + "\nSeparator=;\nMergeSeparators=" +
                  std::to_string(rng() % 2) + "\nFindInLine=" + std::to_string(rng() % 2) + "\n");
        for (int f = 0; f < 2; ++f) {
            std::string text;
            for (int i = 0, n = static_cast<int>(rng() % 300); i < n; ++i) text += alphabet[rng() % alphabet.size()];
            // The second file is 8-bit text.
            if (f == 1) text += "\xFF\n";
            Add(f == 0 ? "a.log" : "b.log", text);
        }
        table->Complete();
        table->SetSortColCount(1);
        for (const auto& [pattern, options] : patterns) {
            std::vector<TLine*> hits;
            table->Search(pattern, hits, options);
            const TLineMatcher matcher(pattern, table->Model(), options);
            std::vector<TLine*> want;
            for (size_t i = 0; i < table->VisibleLines(); ++i)
                if (matcher.Matches(table->Entry(i))) want.push_back(&table->Entry(i));
            ASSERT_EQ(hits, want) << ToUtf8(pattern);
        }
    }
}

namespace {
// Words whose cases, folds and code pages trip a look by bytes: the Kelvin sign and the long s
// match 'k' and 's' without case, İ is no 'i', and some lack a place in the 8-bit code page.
const std::vector<UString> kWords = {
    u"ERROR", u"error", u"Error", u"FATAL", u"fatal", u"timeout after 250 ms", u"timeout after ms",
    u"user=root", u"user=admin", u"user=", u"session", u"SESSION", u"\u017Fession", u"se\u017F\u017Fion",
    u"key", u"KEY", u"\u212Aey", u"café", u"CAFÉ", u"straße", u"STRASSE", u"user bob login",
    u"user  login", u"accepted", u"cache", u"ca.he", u"İstanbul", u"istanbul", u";", u" ", u"x"};

// Patterns with texts to look for by bytes (and a few without), with their options.
const std::vector<std::pair<UString, TMatchOptions>> kNeedlePatterns = {
    {u"ERROR|FATAL", kRegex},          {u"error|fatal", kRegexNoCase},     {u"timeout after [0-9]+ ms", kRegex},
    {u"user=(root|admin)", kRegex},    {u"SESSION", kRegexNoCase},          {u"session", kRegex},
    {u"key", kRegexNoCase},            {u"(?i)key", kRegex},                {u"\\x{212A}ey", kRegex},
    {u"\u017Fession", kRegex},        {u"\u017Fession", kRegexNoCase},    {u"café", kNoCase},
    {u"CAFÉ", kRegexNoCase},           {u"user [a-z]+ (login|accepted)", kRegex}, {u"stra(ß|ss)e", kRegexNoCase},
    {u"^ERROR", kRegex},               {u"ERROR$", kRegex},                 {u"ca[a-z]he", kRegex},
    {u"x*", kRegex},                   {u"\\bkey\\b", kRegexNoCase},    {u"[Ee]rror", kRegex},
    {u"ERROR|error", kRegex},          {u"İstanbul", kRegexNoCase},         {u"ses+ion", kRegexNoCase},
    {u"ca\\.he", kRegex},            {u"Error", kPlain},                  {u"user=", kNoCase},
    {u"(?i:user) [a-z]+ login", kRegex}, {u"er{2}or", kRegexNoCase},       {u"\\Qca.he\\E", kRegex},
    {u"1999|2000|1500", kRegex},       {u"(1999|2000)x?", kRegex},          {u"^(1999|x)$", kRegex},
    // Matches that all begin with one text.
    {u"user [a-z]+", kRegex},          {u"cache?", kRegex},                 {u"user\\b", kRegex},
    {u"user [a-z]+ login", kRegexNoCase}, {u"acc[a-z]+", kRegexNoCase},     {u"timeout after [0-9]* ms|user", kRegex},
};

// Lines of random words in the form of a file (UTF-8, or Windows-1252 without the words it lacks).
std::string RandomLines(std::mt19937& aRng, size_t aLines, bool aUtf8) {
    std::string text;
    for (size_t i = 0; i < aLines; ++i) {
        for (int w = 0, n = static_cast<int>(aRng() % 6); w < n; ++w) {
            const UString& word = kWords[aRng() % kWords.size()];
            std::string bytes;
            if (aUtf8) bytes = ToUtf8(word);
            else if (!TextCodec::Windows1252().Encode(word, bytes)) continue;
            text += bytes;
            if (aRng() % 2 != 0) text += ' ';
        }
        text += '\n';
    }
    return text;
}
} // namespace

// A pattern is looked for by the text its matches begin with only where every match begins with
// it: not where an alternative at the outer level may begin otherwise, nor with the character
// that a repetition follows; without case in lower case, and in UTF-8 up to a 'k' or an 's' (the
// Kelvin sign and the long s match them).
TEST(TextPattern, TheLeadIsTheTextEveryMatchBeginsWith) {
    struct Case {
        const char16_t* pattern;
        TMatchOptions options;
        const char* utf8;
        const char* latin1;
    };
    const Case cases[] = {
        {u"user [a-z]+ (login|accepted)", kRegex, "user ", "user "},
        {u"timeout after [0-9]+ ms", kRegex, "timeout after ", "timeout after "},
        {u"order|user [a-z]+", kRegex, "", ""},
        {u"job (done|failed)|user [a-z]+", kRegex, "", ""},
        {u"(job|item) done", kRegex, "", ""},
        {u"cache?d", kRegex, "cach", "cach"},
        {u"cac+he", kRegex, "", ""},
        {u"x{2}yz", kRegex, "", ""},
        {u"item[|]x", kRegex, "item", "item"},
        {u"item[]|]x", kRegex, "item", "item"},
        {u"item\\|x", kRegex, "item", "item"},
        {u"abc\\Q|\\Ex", kRegex, "", ""},
        {u"user\\b", kRegex, "user", "user"},
        {u"^user [a-z]+", kRegex, "", ""},
        {u"(?i)user [a-z]+", kRegex, "", ""},
        {u"café [a-z]+", kRegex, "caf", "caf"},
        {u"Connection [a-z]+", kRegexNoCase, "connection ", "connection "},
        {u"Worker [0-9]+", kRegexNoCase, "wor", "worker "},
        {u"Session id [0-9]+", kRegexNoCase, "", "session id "},
        {u"user [a-z]+", kPlain, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.pattern));
        const TTextPattern p(c.pattern, c.options, TextCodec::Windows1252());
        ASSERT_TRUE(p.Error().empty());
        EXPECT_EQ(p.Prefilter(true).Lead.Bytes, c.utf8);
        EXPECT_EQ(p.Prefilter(false).Lead.Bytes, c.latin1);
        if (*c.utf8 != 0) {
            EXPECT_EQ(p.Prefilter(true).Lead.Folded, !c.options.MatchCase);
        }
    }
}

// A pattern looked for by its needles finds the lines that FindIn finds, in both forms, whether
// the text is looked through at once or moved on a part at a time.
TEST(TextPattern, LookingByNeedlesFindsTheLinesOfTheEngine) {
    std::mt19937 rng(27);
    for (const bool utf8 : {true, false}) {
        const std::string text = RandomLines(rng, 3000, utf8);
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        for (const auto& [pattern, options] : kNeedlePatterns) {
            SCOPED_TRACE(ToUtf8(pattern) + (utf8 ? " in UTF-8" : " in 8 bits"));
            const TTextPattern p(pattern, options, TextCodec::Windows1252());
            ASSERT_TRUE(p.Error().empty());
            if (!p.ScansText()) continue;
            // The lines (by their offsets) where FindIn finds the pattern.
            const auto lineOf = [&](const char* aAt) {
                const char* s = aAt;
                while (s > begin && s[-1] != '\n') --s;
                return static_cast<size_t>(s - begin);
            };
            const auto nextLine = [&](const char* aAt) {
                const void* nl = std::memchr(aAt, '\n', static_cast<size_t>(end - aAt));
                return nl != nullptr ? static_cast<const char*>(nl) + 1 : end;
            };
            std::vector<size_t> want;
            for (const char* from = begin; from < end;) {
                const char* hit = p.FindIn(from, end, utf8);
                if (hit == nullptr) break;
                want.push_back(lineOf(hit));
                from = nextLine(hit);
            }
            for (const size_t part : {text.size(), size_t{64}, size_t{700}}) {
                SCOPED_TRACE(part);
                TTextScan scan(p, utf8, begin, end);
                std::vector<size_t> got;
                const char* from = begin;
                for (const char* stop = begin; stop < end;) {
                    stop = nextLine(std::min(end, stop + part) - 1);
                    scan.SetStop(stop);
                    while (from < stop) {
                        const char* hit = scan.Next(from);
                        if (hit == nullptr) {
                            from = stop;
                            break;
                        }
                        ASSERT_LT(hit, stop);
                        got.push_back(lineOf(hit));
                        from = nextLine(hit);
                    }
                }
                EXPECT_EQ(got, want);
            }
        }
    }
}

// The parts of a parallel run match with engines of their own (more parts than there are
// copies share some): every part finds in every line what the calling thread finds, with the
// same bounds, and scanning through the text finds the same lines.
TEST(TextPattern, EveryPartOfAParallelRunMatchesAlike) {
    std::mt19937 rng(12);
    constexpr unsigned kParts = 11;
    for (const bool utf8 : {true, false}) {
        const std::string text = RandomLines(rng, 400, utf8);
        std::vector<std::string_view> lines;
        for (size_t b = 0, e; (e = text.find('\n', b)) != std::string::npos; b = e + 1)
            lines.push_back(std::string_view(text).substr(b, e - b));
        for (const auto& [pattern, options] : kNeedlePatterns) {
            SCOPED_TRACE(ToUtf8(pattern) + (utf8 ? " in UTF-8" : " in 8 bits"));
            const TTextPattern p(pattern, options, TextCodec::Windows1252());
            // What a line gives: no match, or where the match begins and ends; then what FindIn
            // finds from each line on.
            const auto look = [&] {
                std::vector<std::pair<size_t, size_t>> out;
                for (const std::string_view line : lines) {
                    size_t b = 0, e = 0;
                    out.push_back(p.Find(line, utf8, b, e) ? std::pair(b, e) : std::pair(SIZE_MAX, SIZE_MAX));
                    const char* hit = p.FindIn(line.data(), text.data() + text.size(), utf8);
                    out.push_back({hit != nullptr ? static_cast<size_t>(hit - text.data()) : SIZE_MAX, 0});
                }
                return out;
            };
            const auto want = look();
            std::vector<std::vector<std::pair<size_t, size_t>>> got(kParts);
            std::vector<unsigned> partSeen(kParts, 99);
            ParallelRanges(kParts, kParts, [&](unsigned part, size_t, size_t) {
                partSeen[part] = CurrentPart();
                got[part] = look();
            });
            EXPECT_EQ(CurrentPart(), 0u);
            for (unsigned part = 0; part < kParts; ++part) {
                EXPECT_EQ(partSeen[part], part);
                EXPECT_EQ(got[part], want) << "part " << part;
            }
        }
    }
}

// Several rules applied together give each line the rule and the filter mark that matching it
// line by line gives, and count the lines each rule matches: in columns and in the line as
// written, in UTF-8 and 8-bit files.
TEST_F(PatternTableTest, RulesTogetherMatchAsLineByLine) {
    std::mt19937 rng(2027);
    constexpr size_t kRulesEach = 6;
    // Every pattern in both modes, among others.
    const int rounds = static_cast<int>(2 * ((kNeedlePatterns.size() + kRulesEach - 1) / kRulesEach));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        Configure("ColumnCount=" + std::to_string(3 + rng() % 4) + "\nSeparator=;\nFindInLine=" +
                  std::to_string(round % 2) + "\n");
        Add("a.log", RandomLines(rng, 2000, true));
        Add("b.log", RandomLines(rng, 2000, false) + "\xFF\n");
        table->Complete();
        table->SetSortColCount(0);
        std::vector<Rule> rules;
        for (size_t r = 0; r < kRulesEach; ++r) {
            const auto& [pattern, options] = kNeedlePatterns[(round / 2 * kRulesEach + r) % kNeedlePatterns.size()];
            rules.push_back({pattern.c_str(), options, static_cast<int>(rng() % 3)});
        }
        const std::vector<THighlighting*> list = Rules(rules);
        table->UpdateHighlighting(list, true);
        std::vector<int32_t> counts(list.size(), 0);
        std::vector<TLineMatcher> matchers;
        for (const THighlighting* h : list) matchers.emplace_back(h->Text(), table->Model(), h->Options());
        for (size_t i = 0; i < table->LineCount(); ++i) {
            const TLine& line = table->Entry(i);
            const THighlighting* first = nullptr;
            bool filtered = false;
            for (size_t r = 0; r < list.size(); ++r) {
                if (!matchers[r].Matches(line)) continue;
                ++counts[r];
                if (first == nullptr) first = list[r];
                if (list[r]->State() < esHide) filtered = true;
            }
            ASSERT_EQ(line.Highlighting(), first) << ToUtf8(UString(1, line.FileId())) << line.LineNo();
            ASSERT_EQ(line.Filtered(), filtered);
        }
        for (size_t r = 0; r < list.size(); ++r) EXPECT_EQ(list[r]->Counter(), counts[r]) << ToUtf8(list[r]->Text());
    }
}

// In column mode a pattern finds the line number column, whether its needles are digits or it
// has none; in the line as written it does not.
TEST_F(PatternTableTest, PatternsFindLineNumbersInColumns) {
    const struct {
        const char16_t* pattern;
        size_t inColumns, inLine;
    } cases[] = {
        {u"1499|1500", 2, 0},  {u"(1499|1500)x?", 2, 0}, {u"1[0-9]{3}", 501, 0},
        {u"^14[0-9]9$", 10, 0}, {u"x;y", 0, 1500},       {u"y|1500", 1500, 1500},
    };
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "x;y\n";
    for (const bool inLine : {false, true}) {
        Configure("ColumnCount=4\nSeparator=;\nFindInLine=" + std::to_string(inLine) + "\n");
        Add("a.log", text);
        table->Complete();
        table->SetSortColCount(0);
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(c.pattern) + (inLine ? " in the line" : " in columns"));
            const std::vector<THighlighting*> list = Rules({{c.pattern, kRegex, 1}});
            table->UpdateHighlighting(list, true);
            EXPECT_EQ(static_cast<size_t>(list[0]->Counter()), inLine ? c.inLine : c.inColumns);
        }
    }
}

// A line type's name may give its criterion options; the others keep the plain criterion.
TEST(TextPattern, LineTypesWithOptions) {
    TLineTypeList types(std::vector<UString>{u"Err/i=error", u"Fatal/r=FATAL|PANIC", u"Warn=WARN", u"a/b=x"});
    EXPECT_EQ(types.GetLineType(0).Name(), u"Err");
    EXPECT_EQ(types.GetLineType(1).Name(), u"Fatal");
    EXPECT_EQ(types.GetLineType(3).Name(), u"a/b");
    const struct {
        const char* line;
        bool utf8;
        int type;
    } cases[] = {{"x ERROR y", false, 0}, {"x ERROR y", true, 0}, {"PANIC now", true, 1}, {"FATAL|PANIC", false, 1},
                 {"warn", false, -1},     {"WARN", true, 2},      {"x", false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(types.MatchBytes(c.line, c.utf8), c.type);
    }
    types.Count(u"an Error");
    types.Count(u"PANIC");
    EXPECT_EQ(types.GetLineType(0).Counter(), 1u);
    EXPECT_EQ(types.GetLineType(1).Counter(), 1u);
}
