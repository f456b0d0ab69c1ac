#pragma once
// Helpers for tests that work on real files in a temporary folder, on every platform.

#include <optional>
#include <string>

#include "util/UString.h"

namespace mirvan::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return fPath; }
    // The path of a file in the folder; "/" in the name separates folders on every platform,
    // and the result uses the platform's own separator.
    std::string File(const std::string& name) const;
    UString UFile(const std::string& name) const { return FromUtf8(File(name)); }
    // Writes the bytes to the file (created or replaced) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string fPath;
};

std::string ReadAll(const std::string& path);

// Sets or removes an environment variable for the lifetime of the object. On Windows an empty
// value removes the variable.
class ScopedEnv {
public:
    ScopedEnv(const char* aName, const char* aValue);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string fName;
    std::optional<std::string> fOld;
};

// A path in the build tree, as the build wrote it into a test, in the form this program opens.
// A cross build for Windows writes Unix paths, which Wine shows below drive Z:.
std::string BuildTreePath(const std::string& path);

// The system's text for an error code (a Win32 error on Windows, an errno value elsewhere), as
// the program reports it.
std::string SystemErrorText(int code);
// The system's reason for a file that does not exist.
std::string MissingFileReason();

} // namespace mirvan::test
