/*
 * Tests the registry kept in a text file by working on real files in a temporary folder: how its
 * path is chosen, which forms of the text can be read, what typed reads accept, and what a write
 * keeps, replaces and locks. A test puts a file in place or lets a write make it, goes through the
 * registry class, then checks with Query, by parsing the bytes again, or through the file's own
 * attributes. One registry object serves a whole fixture test while the file changes beneath it,
 * so the tests depend on each newly opened key showing the file as it is now.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RegTestSupport.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryText.h"

using namespace mirvan;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// OpeningKeys compares the whole file with text that starts with this, so the blank line counts
// too.
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// Puts the byte order mark FE FF first, then the high byte of each UTF-16 unit before the low one:
// U+00FC becomes 00 FC.
std::string Utf16Be(const std::string& utf8) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t c : FromUtf8(utf8)) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

TRegValue Sz(const UString& s) {
    return {rtSz, RegStringBytes(s)};
}

// Gives bare names in a set, so the order in which the folder is read does not matter and a
// leftover file shows up as an extra name.
std::set<std::string> FolderListing(const std::string& aFolder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(aFolder))
        names.insert(entry.path().filename());
    return names;
}

class RegistryFileTest : public test::RegFileTest {
protected:
    // The base class is constructed first, so fsFile is already set when this initializer reads
    // it.
    TRegistryFile fRegistry{FromUtf8(fsFile)};

    // Opens the key again on every call, so the answer comes from the present file and not from a
    // key the test still holds. A missing key and a missing value both give nullopt; a test that
    // must tell them apart opens the key itself.
    std::optional<TRegValue> Query(const UString& aKey, const UString& aName) {
        const auto key = fRegistry.OpenKeyReadOnly(aKey);
        if (!key) return std::nullopt;
        TRegValue value;
        if (key->QueryValue(aName, value) != rqFound) return std::nullopt;
        return value;
    }
};

} // namespace

TEST(RegistryFileLocation, FollowsTheEnvironment) {
    test::TempDir dir;
    const std::string home = dir.Path();
    // The last part becomes the file name and the part before it the folder; the leading Software
    // does not appear in the path.
    const UString kBase = u"Software\\Quorvel Software Design\\Mirvan001";
    // A null pointer leaves the variable unset and "" sets it to nothing; both must fall through
    // to the next choice. A relative configuration folder is passed over as well, so
    // "relative/cfg" ends up below HOME.
    const struct {
        const char* file;
        const char* config;
        std::string expected;
    } cases[] = {
        {"/tmp/x/my.reg", "/cfg", "/tmp/x/my.reg"},
        {nullptr, "/cfg", "/cfg/Quorvel Software Design/Mirvan001.reg"},
        {"", "/cfg", "/cfg/Quorvel Software Design/Mirvan001.reg"},
        {nullptr, nullptr, home + "/.config/Quorvel Software Design/Mirvan001.reg"},
        {nullptr, "", home + "/.config/Quorvel Software Design/Mirvan001.reg"},
        {nullptr, "relative/cfg", home + "/.config/Quorvel Software Design/Mirvan001.reg"},
    };
    test::ScopedEnv homeVariable("HOME", home.c_str());
    for (const auto& c : cases) {
        // Both variables go back to their old values at the end of each round, so no case sees the
        // settings of the one before.
        test::ScopedEnv file("MIRVAN_REGISTRY_FILE", c.file);
        test::ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(ToUtf8(TRegistryFile::DefaultFileName(kBase)), c.expected)
            << (c.file ? c.file : "-") << " " << (c.config ? c.config : "-");
    }
}

TEST(RegistryFileLocation, FirstWriteMakesThePrivateFolder) {
    test::TempDir dir;
    // This variable would win over the configuration folder, so it has to be unset for the file to
    // land in the temporary folder.
    test::ScopedEnv file("MIRVAN_REGISTRY_FILE", nullptr);
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
    const auto registry = TRegistry::CurrentUser(u"Software\\Quorvel Software Design\\Mirvan001");
    const auto key = registry->OpenKey(u"Software\\Quorvel Software Design\\Mirvan001");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteInteger(u"SH", 1));
    const std::string folder = dir.File("Quorvel Software Design");
    // The mask leaves the nine permission bits: 0700 for the new folder and 0600 for the file in
    // it.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder + "/Mirvan001.reg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RegistryFileTest, ReadsEveryFormOfTheExportFormat) {
    const std::string key = "[HKEY_CURRENT_USER\\K]\n";
    // Some cases turn on small details. In "blanks", a single digit and a trailing comma are
    // accepted, so "01 , 2 ,ff," gives the bytes 1, 2, 255. In "dword digits", A is 10, stored low
    // byte first as 0A 00 00 00. In "escapes", a backslash before a letter that needs none stays,
    // so c\d is read unchanged. An expected nullopt means that the key or the value is not found.
    struct Case {
        const char* what;
        std::string bytes;
        UString name;
        std::optional<TRegValue> expected;
    } cases[] = {
        {"UTF-16LE", test::RegFileBytes(key + "\"T\"=\"Gr\u00FCn\"\n"), u"T", Sz(u"Gr\u00FCn")},
        {"UTF-16BE", Utf16Be(kHeader + key + "\"T\"=\"Gr\u00FCn\"\n"), u"T", Sz(u"Gr\u00FCn")},
        {"UTF-8", kHeader + key + "\"T\"=\"Gr\u00FCn \U0001F600\"\n", u"T",
         Sz(u"Gr\u00FCn \U0001F600")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + kHeader + key + "\"T\"=\"x\"\n", u"T", Sz(u"x")},
        {"LF or CR LF", "Windows Registry Editor Version 5.00\r\n\n" + key + "\"T\"=\"x\"\r\n",
         u"T", Sz(u"x")},
        {"escapes", kHeader + key + R"("T"="a\\b\"c\d")" + "\n", u"T", Sz(u"a\\b\"c\\d")},
        {"escapes in names", kHeader + key + R"("a\"b\\c"="x")" + "\n", u"a\"b\\c", Sz(u"x")},
        {"value without name", kHeader + key + "@=\"x\"\n", u"", Sz(u"x")},
        {"blanks", kHeader + "  " + key + "\t\"B\" = hex: 01 , 2 ,ff,  \n", u"B",
         TRegValue{rtBinary, {1, 2, 255}}},
        {"continued list", kHeader + key + "\"B\"=hex:01,02,\\\n  03,\\\n\t04\n", u"B",
         TRegValue{rtBinary, {1, 2, 3, 4}}},
        {"dword digits", kHeader + key + "\"D\"=DWORD:A\n", u"D",
         TRegValue{rtDword, {10, 0, 0, 0}}},
        {"other types", kHeader + key + "\"Q\"=hex(b):01,00,00,00,00,00,00,80\n", u"Q",
         TRegValue{11, {1, 0, 0, 0, 0, 0, 0, 0x80}}},
        {"names ignore case", kHeader + "[hkey_current_user\\k]\n\"t\"=\"x\"\n", u"T", Sz(u"x")},
        {"comments", kHeader + "; a comment\n" + key + ";\"T\"=\"y\"\n\"T\"=\"x\"\n", u"T",
         Sz(u"x")},
        {"a key listed twice merges",
         kHeader + key + "\"T\"=\"1\"\n\"U\"=\"2\"\n" + "[HKEY_CURRENT_USER\\k]\n\"t\"=\"3\"\n",
         u"U", Sz(u"2")},
        {"the last setting wins",
         kHeader + key + "\"T\"=\"1\"\n\"U\"=\"2\"\n" + "[HKEY_CURRENT_USER\\k]\n\"t\"=\"3\"\n",
         u"T", Sz(u"3")},
        {"a value removed", kHeader + key + "\"T\"=\"1\"\n\"T\"=-\n", u"T", std::nullopt},
        {"a key listed only by a key below it", kHeader + "[HKEY_CURRENT_USER\\K\\Sub]\n", u"T",
         std::nullopt},
        {"an empty file", "", u"T", std::nullopt},
    };
    for (const Case& c : cases) {
        fDir.Write("Mirvan001.reg", c.bytes);
        EXPECT_EQ(Query(u"K", c.name), c.expected) << c.what;
    }
    // K is shown to open first, so the failures below come from the removal line and not from a
    // key that could never be opened.
    fDir.Write("Mirvan001.reg", kHeader + "[HKEY_CURRENT_USER\\K]\n\"T\"=\"x\"\n");
    EXPECT_TRUE(fRegistry.OpenKeyReadOnly(u"k"));
    // The removal line comes after the section for K\Sub and names only K, yet it must take the
    // key below it away too.
    fDir.Write("Mirvan001.reg",
               kHeader + "[HKEY_CURRENT_USER\\K\\Sub]\n\"T\"=\"x\"\n[-HKEY_CURRENT_USER\\K]\n");
    EXPECT_FALSE(fRegistry.OpenKeyReadOnly(u"K"));
    EXPECT_FALSE(fRegistry.OpenKeyReadOnly(u"K\\Sub"));
}

TEST_F(RegistryFileTest, TypedReadsCheckTypeAndSize) {
    // The number in hex(n) is the value's type: 4 is a dword, 1 a string and 7 a list of strings.
    // The data is deliberately too short, unterminated or of an odd length.
    WriteReg("[HKEY_CURRENT_USER\\K]\n"
             "\"D2\"=hex(4):01,00\n"
             "\"D4\"=hex(4):01,00,00,80\n"
             "\"S\"=hex(1):41,00,42,00\n"
             "\"S3\"=hex(1):41,00,42\n"
             "\"M\"=hex(7):41,00,00,00,00,00\n");
    const auto key = fRegistry.OpenKeyReadOnly(u"K");
    ASSERT_TRUE(key);
    // A failed read must leave the caller's variable alone, so 7 has to survive both the two-byte
    // dword and the missing value.
    int32_t i = 7;
    EXPECT_FALSE(key->ReadInteger(u"D2", i));
    EXPECT_FALSE(key->ReadInteger(u"Missing", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(key->ReadInteger(u"D4", i));
    // The bytes 01 00 00 80, low byte first, are 0x80000001, which is -2147483647 as a signed
    // number.
    EXPECT_EQ(i, INT32_MIN + 1);
    UString s = u"kept";
    EXPECT_FALSE(key->ReadString(u"M", s));
    EXPECT_EQ(s, u"kept");
    EXPECT_TRUE(key->ReadString(u"S", s)) << "a text without its NUL";
    EXPECT_EQ(s, u"AB");
    // Three bytes hold one whole UTF-16 unit, 41 00; the lone 42 after it is dropped, which leaves
    // "A".
    EXPECT_TRUE(key->ReadString(u"S3", s));
    EXPECT_EQ(s, u"A");
}

TEST_F(RegistryFileTest, RewriteKeepsEverythingItDoesNotWrite) {
    // These values are ones a rewrite could easily normalize: a dword of two bytes, strings
    // without a NUL or with one inside, a type number that is no standard one, and empty data.
    WriteReg("[HKEY_CURRENT_USER\\Software\\Other Vendor\\Tool]\n"
             "@=\"default\"\n"
             "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
             "\"Big\"=hex(b):01,02,03,04,05,06,07,08\n"
             "\"Short\"=hex(4):01,00\n"
             "\"NoNul\"=hex(1):41,00\n"
             "\"Nul\"=hex(1):41,00,00,00,42,00,00,00\n"
             "\"Expand\"=hex(2):25,00,50,00,25,00,00,00\n"
             "\"Odd\"=hex(123abc):ff\n"
             "\"Empty\"=hex(0):\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
             "\"X\"=dword:00000001\n");
    // Parsed before the write, because afterwards the old bytes are gone from the file.
    TRegText before;
    ASSERT_TRUE(before.Parse(FileBytes()));

    const auto key = fRegistry.OpenKey(u"Software\\Quorvel Software Design\\Mirvan001");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteInteger(u"SH", 1));

    TRegText after;
    ASSERT_TRUE(after.Parse(FileBytes())) << FileText();
    // Only the old keys are looked up, so the write may add keys of its own. Within an old key the
    // number, order, names, types and bytes of the values must all match.
    for (const TRegTextKey& old : before.Keys()) {
        const TRegTextKey* now = after.FindKey(old.Path);
        ASSERT_NE(now, nullptr) << ToUtf8(old.Path);
        // This has to stop the test on a difference, since the loop below uses the same index for
        // both lists.
        ASSERT_EQ(now->Values.size(), old.Values.size()) << ToUtf8(old.Path);
        for (size_t i = 0; i < old.Values.size(); ++i) {
            EXPECT_EQ(now->Values[i].Name, old.Values[i].Name);
            EXPECT_EQ(now->Values[i].Value, old.Values[i].Value) << ToUtf8(old.Values[i].Name);
        }
    }
    EXPECT_EQ(Query(u"Software\\Quorvel Software Design\\Mirvan001", u"SH"),
              (TRegValue{rtDword, {1, 0, 0, 0}}));
    // The new keys go after the other ones below Software, before another root.
    const std::string text = FileText();
    // If the new key were missing, find would return npos, the largest value, and the comparison
    // would fail as it should.
    EXPECT_LT(text.find("[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001]"),
              text.find("[HKEY_LOCAL_MACHINE"))
        << text;
}

TEST_F(RegistryFileTest, ReplacesTheFileWholeAndOnlyWhenSomethingChanged) {
    const auto key = fRegistry.OpenKey(u"K");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteString(u"T", u"one"));
    ::chmod(fsFile.c_str(), 0640);
    // Taken after the mode became 0640, which differs from the 0600 of a newly made file, so the
    // check further down can tell a kept mode from a default one.
    struct stat first {};
    ASSERT_EQ(::stat(fsFile.c_str(), &first), 0);

    // Writing the value that is already there and opening a key that exists change nothing, so the
    // inode number must stay the same.
    ASSERT_TRUE(key->WriteString(u"T", u"one"));
    ASSERT_TRUE(fRegistry.OpenKey(u"K"));
    struct stat same {};
    ASSERT_EQ(::stat(fsFile.c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, first.st_ino) << "rewritten without a change";

    ASSERT_TRUE(key->WriteString(u"T", u"two"));
    struct stat changed {};
    ASSERT_EQ(::stat(fsFile.c_str(), &changed), 0);
    // Another inode number shows that a different file now has the name, instead of the old one
    // being overwritten in place.
    EXPECT_NE(changed.st_ino, first.st_ino) << "not replaced by a new file";
    EXPECT_EQ(changed.st_mode & 07777, 0640u);
    EXPECT_EQ(Query(u"K", u"T"), Sz(u"two"));
    // The lock file stays beside the registry file; any other name here would be a temporary file
    // left behind.
    EXPECT_EQ(FolderListing(fDir.Path()),
              (std::set<std::string>{"Mirvan001.reg", "Mirvan001.reg.lock"}));
}

TEST_F(RegistryFileTest, WritesThroughASymbolicLink) {
    const std::string target = fDir.File("real/settings.reg");
    fs::create_directories(fDir.File("real"));
    // The link's target does not exist yet, so the file must first be created through a dangling
    // link and then replaced without losing the link.
    fs::create_symlink(target, fsFile);
    const auto key = fRegistry.OpenKey(u"K");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteInteger(u"D", 5));
    ASSERT_TRUE(key->WriteInteger(u"D", 6));
    EXPECT_TRUE(fs::is_symlink(fsFile));
    TRegText text;
    ASSERT_TRUE(text.Parse(test::ReadAll(target)));
    EXPECT_EQ(Query(u"K", u"D"), (TRegValue{rtDword, {6, 0, 0, 0}}));
}

TEST_F(RegistryFileTest, WriterWaitsForTheLockAndGivesUp) {
    // Uses its own registry with a limit of 100 ms, so that the writes refused below return
    // quickly.
    TRegistryFile registry(FromUtf8(fsFile), 100ms);
    const auto key = registry.OpenKey(u"K");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteInteger(u"D", 1));
    const std::string before = FileBytes();

    // Opened without O_CREAT: the write above has already made the lock file.
    const int held = ::open((fsFile + ".lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so this separate open blocks the registry
    // even within one process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_FALSE(key->WriteInteger(u"D", 2));
    // Making a new key changes the file, so it needs the lock just as setting a value does.
    EXPECT_FALSE(registry.OpenKey(u"New"));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(Query(u"K", u"D"), (TRegValue{rtDword, {1, 0, 0, 0}})) << "reading needs no lock";
    ::close(held);

    // Closing the descriptor released the lock, so the same key object can write again after its
    // failed attempt.
    EXPECT_TRUE(key->WriteInteger(u"D", 2));
    EXPECT_EQ(Query(u"K", u"D"), (TRegValue{rtDword, {2, 0, 0, 0}}));
}

TEST_F(RegistryFileTest, OpeningKeys) {
    // Opening for reading creates neither the key nor the file.
    EXPECT_FALSE(fRegistry.OpenKeyReadOnly(u"A\\B"));
    EXPECT_FALSE(fs::exists(fsFile));

    const auto created = fRegistry.OpenKey(u"A\\B]\\C");
    ASSERT_TRUE(created);
    // Each level of the path gets a section of its own, and a bracket inside a name is written as
    // it is, so the key B] gives a line ending in ]].
    EXPECT_EQ(FileText(), kHeader + "[HKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\A\\B]]\n\n"
                                    "[HKEY_CURRENT_USER\\A\\B]\\C]\n\n");
    EXPECT_TRUE(fRegistry.OpenKeyReadOnly(u"a\\b]"));
    EXPECT_TRUE(fRegistry.OpenKeyReadOnly(u"A\\B]\\C"));

    const auto readOnly = fRegistry.OpenKeyReadOnly(u"A");
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->WriteInteger(u"D", 1));

    // An empty path, an empty part at the start, end or middle, a line break and a NUL are all
    // refused. The length 3 keeps the text after the NUL in the string.
    for (const UString& path :
         std::vector<UString>{u"", u"\\A", u"A\\", u"A\\\\B", u"A\nB", UString(u"A\0B", 3)})
        EXPECT_FALSE(fRegistry.OpenKey(path)) << ToUtf8(path);
    // Line breaks in a value name are refused, while quotes and backslashes are accepted and must
    // come back through the escapes.
    EXPECT_FALSE(created->WriteInteger(u"line\nbreak", 1));
    EXPECT_FALSE(created->WriteInteger(u"cr\r", 1));
    EXPECT_TRUE(created->WriteInteger(u"\"quoted\" \\ name", 1));
    EXPECT_EQ(Query(u"A\\B]\\C", u"\"QUOTED\" \\ name"), (TRegValue{rtDword, {1, 0, 0, 0}}));
}
