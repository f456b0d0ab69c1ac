#include <gtest/gtest.h>

#include "app/ProgramStart.h"
#include "support/TestUtil.h"

using namespace mirvan;

TEST(FindParamValue, FirstMatchingArgumentWins) {
    UString value = u"stale";
    EXPECT_EQ(FindParamValue({u"prog", u"a.log", u"+Cfg:site.ini", u"+Cfg:b.ini"}, kCfgPrefix, value), 2);
    EXPECT_EQ(value, u"site.ini");
    EXPECT_EQ(FindParamValue({u"prog", u"+cfg:site.ini", u" +Cfg:x"}, kCfgPrefix, value), -1);
    EXPECT_EQ(value, u"");
    EXPECT_EQ(FindParamValue({u"prog", u"+Cfg:"}, kCfgPrefix, value), 1);
    EXPECT_EQ(value, u"");
    EXPECT_EQ(FindParamValue({u"+Cfg:prog"}, kCfgPrefix, value), -1);
}

class ConfigChoiceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    UString program;
    void SetUp() override {
        dir.Write("bin/site.ini", "");
        dir.Write("bin/a.ini", "");
        dir.Write("bin/b.ini", "");
        dir.Write("conf/other.ini", "");
        dir.Write("bin/folder.ini/x", "");
        program = dir.UFile("bin/Mirvan");
    }
    ConfigChoice Choose(std::vector<UString> args) {
        args.insert(args.begin(), program);
        return ChooseConfigPath(program, args);
    }
};

TEST_F(ConfigChoiceTest, Choices) {
    const UString byDefault = dir.UFile("bin/Mirvan.ini");
    struct Case {
        const char* name;
        std::vector<UString> args;
        UString path;
        bool fromArgument;
    } cases[] = {
        {"none", {}, byDefault, false},
        {"beside the program", {u"a.log", u"+Cfg:site.ini"}, dir.UFile("bin/site.ini"), true},
        {"lower-case prefix", {u"+cfg:site.ini"}, byDefault, false},
        {"first of two", {u"+Cfg:a.ini", u"+Cfg:b.ini"}, dir.UFile("bin/a.ini"), true},
        {"first missing", {u"+Cfg:missing.ini", u"+Cfg:b.ini"}, byDefault, false},
        {"empty value", {u"+Cfg:"}, byDefault, false},
        {"a folder", {u"+Cfg:folder.ini"}, byDefault, false},
        {"climbing up", {u"+Cfg:../conf/other.ini"}, dir.UFile("conf/other.ini"), true},
        {"absolute", {u"+Cfg:" + dir.UFile("conf/other.ini")}, dir.UFile("conf/other.ini"), true},
        {"too long", {u"+Cfg:" + UString(300, u'x') + u".ini"}, byDefault, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigChoice choice = Choose(c.args);
        EXPECT_EQ(choice.Path, c.path);
        EXPECT_EQ(choice.FromArgument, c.fromArgument);
    }
}

TEST_F(ConfigChoiceTest, Title) {
    EXPECT_EQ(MainTitle(Choose({})), u"Mirvan V1.00.00 ");
    EXPECT_EQ(MainTitle(Choose({u"+Cfg:site.ini"})), u"Mirvan V1.00.00  - " + dir.UFile("bin/site.ini"));
}

TEST(ProgramStart, DefaultPathWithoutExtension) {
    EXPECT_EQ(ChooseConfigPath(u"/nowhere/Mirvan", {u"/nowhere/Mirvan"}).Path, u"/nowhere/Mirvan.ini");
    EXPECT_EQ(ChooseConfigPath(u"/nowhere/Mirvan.exe", {}).Path, u"/nowhere/Mirvan.ini");
}
