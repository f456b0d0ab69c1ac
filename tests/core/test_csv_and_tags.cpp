/*
 * Checks two text helpers: one cuts a line into values at a separator and converts them, the other
 * replaces tags that start with a mark character. The CSV tests set a line first and then read by
 * index, so each new line replaces the values of the one before. The tag tests go from the
 * built-in hex and doubled-mark forms to registered tags, then to a tag function parsed on its
 * own. Cases sit in tables whose input becomes the trace text, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "util/CommaSeparatedValue.h"
#include "util/EscTaggedString.h"
#include "util/Exception.h"

using namespace mirvan;

namespace {
std::vector<UString> Split(const UString& line) {
    TCommaSeparatedValue csv;
    csv.SetStringLine(line);
    std::vector<UString> values;
    for (int i = 0; i < csv.ValueCount(); ++i) values.push_back(csv.GetValue(i));
    return values;
}
} // namespace

TEST(CommaSeparatedValue, Splitting) {
    struct Case {
        const char16_t* line;
        std::vector<UString> values;
    } cases[] = {
        {u"a;b;c", {u"a", u"b"}},
        {u"a;b;c;", {u"a", u"b", u"c"}},
        {u"abc", {}},
        {u";", {u""}},
        {u"\"x;y\";z;", {u"\"x;y\"", u"z"}},
        {u"\"\"a;b;", {u"\"\"a", u"b"}},
        {u"\"never closed;a;b;", {}},
        {u"ERR;Timeout;;", {u"ERR", u"Timeout", u""}},
    };
    // A value counts only once its separator is reached: "a;b;c" gives a and b, and c is dropped.
    // A separator between quotation marks does not split, and the raw values keep their marks.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        EXPECT_EQ(Split(c.line), c.values);
    }
}

TEST(CommaSeparatedValue, ReadsAndErrors) {
    TCommaSeparatedValue csv;
    EXPECT_EQ(csv.Separator(), u';');
    EXPECT_EQ(csv.QuotationMarks(), u'"');
    // The quotation mark before "open" is never closed, so it swallows the last separator and six
    // values remain.
    csv.SetStringLine(u" \t ; 0x10 ;$1F; -12 ; 2.5 ;  \"quoted\" text ; \"open ;");
    EXPECT_EQ(csv.ValueCount(), 6);
    EXPECT_EQ(csv.GetValueTrimmed(0), u"");
    EXPECT_EQ(csv.GetInteger(1), 16);
    EXPECT_EQ(csv.GetInteger(2), 31);
    EXPECT_EQ(csv.GetInteger(3), -12);
    EXPECT_DOUBLE_EQ(static_cast<double>(csv.GetFloat(4)), 2.5);
    // GetString takes only what stands between the marks; the spaces and " text" around them are
    // dropped.
    EXPECT_EQ(csv.GetString(5), u"quoted");
    EXPECT_THROW(csv.GetInteger(4), EConvertError);
    EXPECT_THROW(csv.GetFloat(5), EConvertError);

    csv.SetStringLine(u"a;b;");
    try {
        // Index 2 is one past the end of two values, the first index that must raise.
        csv.GetValue(2);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid csv index 2 to list count 2!");
    }
    EXPECT_THROW(csv.GetValueTrimmed(-1), Exception);

    csv.SetStringLine(u" \"abc;");
    EXPECT_EQ(csv.ValueCount(), 0);
    csv.SetStringLine(u" \"abc ;\";");
    EXPECT_EQ(csv.GetString(0), u"abc ;");
    csv.SetStringLine(u"x\" abc;");
    EXPECT_EQ(csv.ValueCount(), 0);
    // With a comma as separator, the quoted comma stays in the value and the one after the closing
    // mark ends it.
    csv.SetSeparator(u',');
    csv.SetStringLine(u"x\" abc ,\",");
    EXPECT_EQ(csv.GetString(0), u" abc ,");
    EXPECT_EQ(csv.GetStringTrimmed(0), u"abc ,");
}

TEST(EscTaggedString, BuiltInForms) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"plain text", u"plain text"},
        {u"\\41\\42", u"AB"},
        {u"a\\41b", u"aAb"},
        {u"\\\\", u"\\"},
        {u"a\\\\41", u"a\\41"},
        {u"end\\", u"end\\"},
        {u"\\414", u"A4"},
        {u"\\09", u"\t"},
        {u"\\3b", u";"},
        {u"\\3D\\5C", u"=\\"},
        {u"", u""},
    };
    // A tag takes exactly two hex digits, so "\414" is "A" followed by a plain 4. A doubled mark
    // yields one mark and does not start a tag with what follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.in));
        EXPECT_EQ(TEscTaggedString::Transform(c.in), c.out);
    }
}

TEST(EscTaggedString, UnknownTagsRaise) {
    struct Case {
        const char16_t* in;
        const char16_t* message;
    } cases[] = {
        {u"\\4", u"Unknown tag in string \"\\4\"!"},
        {u"\\x y", u"Unknown tag in string \"\\x y\"!"},
        {u"ab\\t", u"Unknown tag in string \"\\t\"!"},
        {u"\\ ", u"Unknown tag in string \"\\ \"!"},
        {u"\\GG", u"Unknown tag in string \"\\GG\"!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.in));
        try {
            TEscTaggedString::Transform(c.in);
            // FAIL returns from the test body, so the remaining cases are not run.
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

namespace {
class UpperFunction : public TTagFunction {
public:
    UpperFunction() : TTagFunction(u"\\up(", u')') {}
    // Data already in lower case comes back in angle brackets, other data unchanged.
    UString Data() const override { return AsciiLowerCase(fsData) == fsData ? u"<" + fsData + u">" : fsData; }
};
} // namespace

TEST(EscTaggedString, RegisteredTagsAndFunctions) {
    TEscTaggedString tags;
    tags.Add(u"\\n", u"\n");
    tags.Add(u"\\na", u"never");  // the shorter match wins
    tags.Add(std::make_unique<UpperFunction>());
    EXPECT_EQ(tags.Process(u"a\\nb"), u"a\nb");
    EXPECT_EQ(tags.Process(u"x\\up(abc)y"), u"x<abc>y");
    EXPECT_THROW(tags.Process(u"x\\up(abc"), Exception);
    tags.ClearTags();
    EXPECT_THROW(tags.Process(u"a\\nb"), Exception);
    tags.SetTagMark(u'%');
    EXPECT_EQ(tags.Process(u"%41%%\\"), u"A%\\");
}

TEST(EscTaggedString, TagFunctionParse) {
    TTagFunction f(u"\\d[", u']');
    // Positions count from one: 4 is the digit 1 and the result 6 is the closing bracket, which
    // leaves 0 free to mean that none was found.
    EXPECT_EQ(f.Parse(u"\\d[12]x", 4), 6);
    EXPECT_EQ(f.Data(), u"12");
    EXPECT_EQ(f.Parse(u"\\d[12", 4), 0);
    EXPECT_EQ(f.Data(), u"12");
    EXPECT_EQ(f.Parse(u"ab", 9), 0);
    EXPECT_EQ(f.Data(), u"");
}

TEST(EscTaggedString, ReplaceHexTagAndInstance) {
    TEscTaggedString& a = TEscTaggedString::Instance();
    EXPECT_EQ(&a, &TEscTaggedString::Instance());
    // Only tags with the code passed in, here 9, are replaced; "\41" stays as written.
    EXPECT_EQ(a.ReplaceHexTag(u"a\\09b\\41\\09", 9), u"a\tb\\41\t");
    EXPECT_EQ(a.ReplaceHexTag(u"\\0", 0), u"\\0");
}
