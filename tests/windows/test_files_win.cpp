// Reading log files and naming paths through the Windows file functions.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "table/FileText.h"
#include "platform/Paths.h"
#include "support/TestUtil.h"

using namespace mirvan;

namespace {

// Builds the string from the pointer and the size, so the comparison covers every byte that was
// read, carriage returns and zero bytes included, and needs no terminator.
std::string Text(const TReadResult& r) {
    return std::string(r.data.get(), r.size);
}

} // namespace

// A log that its program holds open for writing is read beside its writer, as far as it is
// written; one whose writer shares nothing is refused with the system's reason.
TEST(WindowsFiles, AFileThatAnotherProgramWritesIsReadBesideIt) {
    test::TempDir dir;
    const UString name = dir.UFile("server.log");
    // The writer keeps write access while the file is read, so ReadWholeFile has to share writing
    // in its own open; otherwise Windows refuses it even though this handle shares both ways.
    const HANDLE writer = CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const std::string lines = "08:00 start\r\n08:01 ERROR timeout\r\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr));
    // WriteFile hands the bytes to the system without a buffer in the program, so another handle
    // sees them while the writer is still open.
    const TReadResult held = ReadWholeFile(name);
    EXPECT_EQ(held.error, u"") << ToUtf8(held.error);
    EXPECT_EQ(Text(held), lines);
    CloseHandle(writer);

    // Share mode 0 succeeds only when no other handle has the file open for reading or writing, so
    // the writer must be closed first and ReadWholeFile must have released its own handle.
    // OPEN_EXISTING keeps the lines for the last read below.
    const HANDLE exclusive = CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    const TReadResult refused = ReadWholeFile(name);
    EXPECT_NE(refused.error.find(name), UString::npos) << ToUtf8(refused.error);
    EXPECT_NE(refused.error.find(FromUtf8(test::SystemErrorText(ERROR_SHARING_VIOLATION))), UString::npos)
        << ToUtf8(refused.error);
    CloseHandle(exclusive);

    // This handle shares reading only, so the read succeeds only if ReadWholeFile asks for no
    // write access.
    const HANDLE reader = CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const TReadResult r = ReadWholeFile(name);
    EXPECT_EQ(r.error, u"") << ToUtf8(r.error);
    EXPECT_EQ(Text(r), lines);
    CloseHandle(reader);
}

TEST(WindowsFiles, NamesOutsideTheAnsiCodePage) {
    test::TempDir dir;
    // German, Japanese and Polish letters together: no single-byte Windows code page holds them
    // all, so a path converted to one on the way would lose characters.
    const std::string name = "Gr\u00FC\u00DFe \u65E5\u672C \u0141\u00F3d\u017A.log";
    dir.Write(name, "one\ntwo\n");
    const UString path = dir.UFile(name);
    EXPECT_TRUE(FileExists(path));
    const TReadResult r = ReadWholeFile(path);
    EXPECT_EQ(r.error, u"") << ToUtf8(r.error);
    EXPECT_EQ(Text(r), "one\ntwo\n");
    EXPECT_EQ(ExtractFileName(path), FromUtf8(name));
}

TEST(WindowsFiles, ProgramPathIsThisProgram) {
    const UString path = ProgramPath();
    EXPECT_EQ(ExtractFileName(path), u"windows_tests.exe");
    EXPECT_TRUE(FileExists(path));
    // The new extension is given with its dot, and ExtractFilePath keeps the closing separator,
    // which is why the file name can be appended directly.
    EXPECT_EQ(ChangeFileExt(path, u".ini"), ExtractFilePath(path) + u"windows_tests.ini");
}
