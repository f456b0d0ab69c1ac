/*
 * Tests how the program settles on its configuration path from its own location, its arguments and
 * the environment. A +Cfg: argument that names an existing file comes first, then the file beside
 * the program, then the configuration folders, and last the path beside the program even when no
 * file is there. The cases build small file trees in temporary folders and set the XDG variables
 * before they ask for the choice, so the files and settings of the machine don't decide the
 * result. Title and settings key are checked on the same choice, since they depend on how the path
 * was found.
 */
#include <gtest/gtest.h>

#include <optional>

#include "settings/ProgramStart.h"
#include "platform/Paths.h"
#include "settings/IniFileIo.h"
#include "support/TestUtil.h"

using namespace mirvan;

// The result is the index of the matching argument, or -1, and the value is overwritten either
// way: a miss leaves it empty instead of keeping the last one found.
TEST(FindParamValue, FirstMatchingArgumentWins) {
    UString value = u"stale";
    EXPECT_EQ(FindParamValue({u"prog", u"a.log", u"+Cfg:site.ini", u"+Cfg:b.ini"}, kCfgPrefix, value), 2);
    EXPECT_EQ(value, u"site.ini");
    // Neither argument matches: the prefix is compared with its case, and a leading blank already
    // spoils it.
    EXPECT_EQ(FindParamValue({u"prog", u"+cfg:site.ini", u" +Cfg:x"}, kCfgPrefix, value), -1);
    EXPECT_EQ(value, u"");
    // A prefix with nothing after it still counts as found, so callers have to tell an empty value
    // from a miss by the index.
    EXPECT_EQ(FindParamValue({u"prog", u"+Cfg:"}, kCfgPrefix, value), 1);
    EXPECT_EQ(value, u"");
    // Element 0 is the program itself and is not looked at, even if it begins with the prefix.
    EXPECT_EQ(FindParamValue({u"+Cfg:prog"}, kCfgPrefix, value), -1);
}

class ConfigChoiceTest : public ::testing::Test {
protected:
    // Has to stay the first member: members are initialized in the order of their declaration, and
    // the two environment guards below call dir.File().
    test::TempDir dir;
    // The configuration folders of the user and of the system are empty folders of the test, so
    // an installed configuration of the machine takes no part.
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.File("user").c_str()};
    test::ScopedEnv configDirs{"XDG_CONFIG_DIRS", dir.File("system").c_str()};
    UString program;
    void SetUp() override {
        dir.Write("bin/site.ini", "");
        dir.Write("bin/a.ini", "");
        dir.Write("bin/b.ini", "");
        dir.Write("conf/other.ini", "");
        // Writing x below it makes bin/folder.ini a folder, for the case where +Cfg: names
        // something that exists but is no file.
        dir.Write("bin/folder.ini/x", "");
        program = dir.UFile("bin/Mirvan");
    }
    // Puts the program in front, as in a real argument list; without it the first argument of a
    // case would stand at index 0 and be passed over.
    ConfigChoice Choose(std::vector<UString> args) {
        args.insert(args.begin(), program);
        return ChooseConfigPath(program, args);
    }
};

TEST_F(ConfigChoiceTest, Choices) {
    // No bin/Mirvan.ini is written, so this is the path of last resort and not a file that was
    // found.
    const UString byDefault = dir.UFile("bin/Mirvan.ini");
    // Relative values are taken from the program's folder, and the expected path has its ".."
    // resolved: ../conf/other.ini from bin gives conf/other.ini. Only the first +Cfg: counts, so
    // when missing.ini isn't there, b.ini is not tried although it exists. A value that can't be
    // used falls back to the default with fromArgument false.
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
    // The blank at the end belongs to the title, which is why two blanks stand before the dash
    // when a path follows. The path is shown only for a configuration chosen by argument.
    EXPECT_EQ(MainTitle(Choose({})), u"Mirvan V1.00.00 ");
    EXPECT_EQ(MainTitle(Choose({u"+Cfg:site.ini"})), u"Mirvan V1.00.00  - " + dir.UFile("bin/site.ini"));
}

TEST(ProgramStart, DefaultPathWithoutExtension) {
    test::ScopedEnv configHome("XDG_CONFIG_HOME", "/nowhere/user");
    test::ScopedEnv configDirs("XDG_CONFIG_DIRS", "/nowhere/system");
    // The extension .ini is added to a name that has none and replaces .exe in the next check;
    // there the argument list is empty, without even the program.
    EXPECT_EQ(ChooseConfigPath(u"/nowhere/Mirvan", {u"/nowhere/Mirvan"}).Path, u"/nowhere/Mirvan.ini");
    EXPECT_EQ(ChooseConfigPath(u"/nowhere/Mirvan.exe", {}).Path, u"/nowhere/Mirvan.ini");
}

// Where the configuration is found when none lies beside the program: the user's configuration
// folder, then the system's folders in order. Each case runs in a folder of its own with the
// environment set as given ("@" stands for that folder; nullptr unsets the variable).
TEST(ConfigLookup, ConfigurationFolders) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // written empty below the case's folder
        const char* home;
        const char* configHome;
        const char* configDirs;
        const char* program;             // below the case's folder
        std::vector<UString> args;
        const char* expected;            // below the case's folder
        bool throughFolders;             // found in a configuration folder (beside on Windows)
        // Has a default so that only the rows with a usable +Cfg: argument need to give it.
        bool fromArgument = false;
    } cases[] = {
        {"beside wins",
         {"bin/Mirvan.ini", "user/Mirvan/Mirvan.ini", "sys1/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {}, "bin/Mirvan.ini", false},
        {"the user's folder before the system's",
         {"user/Mirvan/Mirvan.ini", "sys1/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {}, "user/Mirvan/Mirvan.ini", true},
        {"XDG_CONFIG_HOME unset: $HOME/.config",
         {"home/.config/Mirvan/Mirvan.ini", "sys1/Mirvan/Mirvan.ini"},
         "@/home", nullptr, "@/sys1", "bin/Mirvan", {}, "home/.config/Mirvan/Mirvan.ini", true},
        {"XDG_CONFIG_HOME empty: $HOME/.config",
         {"home/.config/Mirvan/Mirvan.ini"},
         "@/home", "", "@/sys1", "bin/Mirvan", {}, "home/.config/Mirvan/Mirvan.ini", true},
        {"XDG_CONFIG_HOME relative: $HOME/.config",
         {"home/.config/Mirvan/Mirvan.ini"},
         "@/home", "user", "@/sys1", "bin/Mirvan", {}, "home/.config/Mirvan/Mirvan.ini", true},
        {"XDG_CONFIG_HOME set: $HOME/.config not looked at",
         {"home/.config/Mirvan/Mirvan.ini", "sys1/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {}, "sys1/Mirvan/Mirvan.ini", true},
        {"system folders in order: the first",
         {"sys1/Mirvan/Mirvan.ini", "sys2/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1:@/sys2", "bin/Mirvan", {}, "sys1/Mirvan/Mirvan.ini", true},
        {"system folders in order: the second when the first has none",
         {"sys2/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1:@/sys2", "bin/Mirvan", {}, "sys2/Mirvan/Mirvan.ini", true},
        {"system folders: empty entries and trailing separators",
         {"sys2/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "::@/sys1/:@/sys2//:", "bin/Mirvan", {}, "sys2/Mirvan/Mirvan.ini", true},
        {"a folder of the configuration's name is no configuration",
         {"user/Mirvan/Mirvan.ini/x", "sys1/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {}, "sys1/Mirvan/Mirvan.ini", true},
        {"not directly in the folder",
         {"user/Mirvan.ini", "sys1/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {}, "bin/Mirvan.ini", false},
        {"another program name: its own name below Mirvan",
         {"user/Mirvan/Mirvan.ini", "sys1/Mirvan/site.ini"},
         "@/home", "@/user", "@/sys1", "bin/site", {}, "sys1/Mirvan/site.ini", true},
        {"none found: the path beside the program",
         {"user/Mirvan/other.ini", "sys1/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {}, "bin/Mirvan.ini", false},
        {"+Cfg: before the configuration folders",
         {"bin/site.ini", "user/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {u"+Cfg:site.ini"}, "bin/site.ini", false, true},
        {"+Cfg: names no file: the configuration folders",
         {"user/Mirvan/Mirvan.ini"},
         "@/home", "@/user", "@/sys1", "bin/Mirvan", {u"+Cfg:missing.ini"}, "user/Mirvan/Mirvan.ini", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that no file of an earlier row can be found by a later
        // one.
        test::TempDir dir;
        // Keeps an unset variable (nullopt) apart from an empty one, as rows test both.
        const auto expand = [&](const char* value) -> std::optional<std::string> {
            if (value == nullptr) return std::nullopt;
            std::string text = value;
            // Goes on behind the inserted path, so an '@' within that path is not replaced again.
            // With the folder /t/d, "@/sys1:@/sys2" is replaced at 0, searched on from 4, replaced
            // at 10, and becomes "/t/d/sys1:/t/d/sys2".
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.Path().size()))
                text.replace(at, 1, dir.Path());
            return text;
        };
        // Kept in named variables because the guards below are given pointers into these strings.
        const auto home = expand(c.home), configHome = expand(c.configHome), configDirs = expand(c.configDirs);
        test::ScopedEnv e1("HOME", home ? home->c_str() : nullptr);
        test::ScopedEnv e2("XDG_CONFIG_HOME", configHome ? configHome->c_str() : nullptr);
        test::ScopedEnv e3("XDG_CONFIG_DIRS", configDirs ? configDirs->c_str() : nullptr);
        for (const auto& f : c.files) dir.Write(f, "");
        const UString program = dir.UFile(c.program);
        std::vector<UString> args = c.args;
        args.insert(args.begin(), program);

        const ConfigChoice choice = ChooseConfigPath(program, args);
#ifdef _WIN32
        // Configuration folders are not searched on Windows, so a row that finds its file in one
        // expects the path beside the program there: bin/site gives bin/site.ini.
        const UString expected = c.throughFolders ? ChangeFileExt(program, u".ini") : dir.UFile(c.expected);
#else
        const UString expected = dir.UFile(c.expected);
#endif
        EXPECT_EQ(choice.Path, expected);
        EXPECT_EQ(choice.FromArgument, c.fromArgument);
    }
}

TEST(ConfigLookup, DefaultSystemFolder) {
    test::ScopedEnv home("HOME", "/home/someone");
    test::ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
    test::ScopedEnv configDirs("XDG_CONFIG_DIRS", nullptr);
#ifdef _WIN32
    EXPECT_TRUE(ConfigSearchFolders().empty());
#else
    EXPECT_EQ(ConfigSearchFolders(), (std::vector<UString>{u"/home/someone/.config", u"/etc/xdg"}));
    // An empty variable counts as unset, so /etc/xdg stays in the list.
    test::ScopedEnv emptyDirs("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(ConfigSearchFolders(), (std::vector<UString>{u"/home/someone/.config", u"/etc/xdg"}));
    // A relative entry is dropped, and the default does not take its place: only the user's folder
    // is left.
    test::ScopedEnv relativeDirs("XDG_CONFIG_DIRS", "etc/xdg");
    EXPECT_EQ(ConfigSearchFolders(), (std::vector<UString>{u"/home/someone/.config"}));
#endif
}

// A configuration found in a configuration folder keeps the title of the default configuration
// and the per-user settings key of one beside the program, so an installed program and one run
// from its build folder share their settings.
TEST(ConfigLookup, FoundInAFolderLikeBesideTheProgram) {
#ifdef _WIN32
    // Returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "the configuration lies only beside the program on Windows";
#endif
    test::TempDir dir;
    test::ScopedEnv configHome("XDG_CONFIG_HOME", dir.File("user").c_str());
    test::ScopedEnv configDirs("XDG_CONFIG_DIRS", dir.File("system").c_str());
    // Both files have the same content, so a difference between the two choices could only come
    // from where they lie. Nothing is written below user, so the search goes on to the system
    // folder.
    dir.Write("system/Mirvan/Mirvan.ini", "[LineView]\nColumnCount=7\n");
    dir.Write("beside/Mirvan.ini", "[LineView]\nColumnCount=7\n");

    // No Mirvan.ini lies in bin, which sends this choice to the configuration folders; the one for
    // beside/Mirvan ends at the file next to it.
    const UString installed = dir.UFile("bin/Mirvan");
    const ConfigChoice found = ChooseConfigPath(installed, {installed});
    const UString built = dir.UFile("beside/Mirvan");
    const ConfigChoice beside = ChooseConfigPath(built, {built});
    EXPECT_EQ(MainTitle(found), MainTitle(beside));

    TIniFileIo fromFolder, fromBeside;
    // Stops the test if a file can't be loaded, as the checks below compare what was read from
    // both.
    ASSERT_TRUE(fromFolder.Load(found.Path));
    ASSERT_TRUE(fromBeside.Load(beside.Path));
    EXPECT_EQ(fromFolder.LvColCount(), 7);
    // The key is the file's name without folder and extension, which makes it the same for both
    // places.
    EXPECT_EQ(fromFolder.UserKeyExtension(), u"Mirvan");
    EXPECT_EQ(fromFolder.UserKeyExtension(), fromBeside.UserKeyExtension());
}
