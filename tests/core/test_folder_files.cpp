// The files of a folder that pass the file filter: compressed names count without their
// compression suffix; sub-folders only when asked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestUtil.h"
#include "files/FolderFiles.h"

using namespace mirvan;

// The suffix comes off once, at the end of the name and in either case: "a.tar.gz" becomes
// "a.tar", and "a.log.gz.1" stays whole because it ends in ".1". A name that is nothing but a
// suffix, ".gz", is kept.
TEST(FileFilter, CompressedNamesCountWithoutTheirSuffix) {
    // Descriptions and pattern lists alternate between the bars, and a name passes if a pattern
    // from either list fits: "syslog.1.gz" passes through "*.1" of the second pair.
    const UString filter = u"Logs (*.log;*.txt)|*.log;*.txt|Rotated|*.1";
    const struct {
        const char16_t* name;
        const char16_t* without;
        bool passes;
    } cases[] = {
        {u"app.log", u"app.log", true},        {u"app.log.gz", u"app.log", true},
        {u"APP.LOG.GZ", u"APP.LOG", true},     {u"a.txt.bz2", u"a.txt", true},
        {u"a.log.xz", u"a.log", true},         {u"a.log.zst", u"a.log", true},
        {u"syslog.1.gz", u"syslog.1", true},   {u"syslog.2.gz", u"syslog.2", false},
        {u"syslog.2", u"syslog.2", false},     {u"a.gz", u"a", false},
        {u".gz", u".gz", false},               {u"a.tar.gz", u"a.tar", false},
        {u"a.log.gz.1", u"a.log.gz.1", true},  {u"a.gzip", u"a.gzip", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameWithoutCompression(c.name), c.without) << ToUtf8(c.name);
        EXPECT_EQ(PassesFileFilter(filter, c.name), c.passes) << ToUtf8(c.name);
        // An empty filter lets through even the names refused above.
        EXPECT_TRUE(PassesFileFilter(u"", c.name));
    }
}

TEST(FolderFiles, FilesOfTheFolderAndWithRecursiveItsSubFolders) {
    test::TempDir dir;
    dir.Write("logs/b.log", "b\n");
    dir.Write("logs/a.log.gz", "a\n");
    dir.Write("logs/notes.doc", "n\n");
    dir.Write("logs/sub/c.log", "c\n");
    dir.Write("logs/sub/deeper/d.log.xz", "d\n");
    std::filesystem::create_directories(dir.File("empty"));
    EXPECT_TRUE(IsFolder(dir.UFile("logs")));
    EXPECT_FALSE(IsFolder(dir.UFile("logs/b.log")));
    EXPECT_FALSE(IsFolder(dir.UFile("missing")));
    // A bare pattern without a description works as a filter too.
    const UString filter = u"*.log";
    TFolderFiles f = FolderFiles(dir.UFile("logs"), filter, false);
    // The lists are compared in order, so a.log.gz must come first although b.log was written
    // before it.
    EXPECT_EQ(f.files, (std::vector<UString>{dir.UFile("logs/a.log.gz"), dir.UFile("logs/b.log")}));
    // Only notes.doc counts; without recursion neither the folder sub nor the files in it add to
    // the number.
    EXPECT_EQ(f.filteredOut, 1u);
    EXPECT_TRUE(f.unreadable.empty());
    f = FolderFiles(dir.UFile("logs"), filter, true);
    EXPECT_EQ(f.files, (std::vector<UString>{dir.UFile("logs/a.log.gz"), dir.UFile("logs/b.log"), dir.UFile("logs/sub/c.log"),
                                             dir.UFile("logs/sub/deeper/d.log.xz")}));
    f = FolderFiles(dir.UFile("empty"), filter, true);
    EXPECT_TRUE(f.files.empty());
    EXPECT_EQ(f.filteredOut, 0u);
    f = FolderFiles(dir.UFile("missing"), filter, false);
    // A missing folder is reported in the result instead of raising an exception. The assertion
    // ends the test here if the list is empty, before its first entry is read.
    ASSERT_EQ(f.unreadable.size(), 1u);
    // Just the start of the entry is fixed; text may follow the path.
    EXPECT_EQ(f.unreadable[0].substr(0, dir.UFile("missing").size()), dir.UFile("missing"));
}
