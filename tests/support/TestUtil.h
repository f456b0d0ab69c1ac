#pragma once
// Helpers for tests that work on real files in a temporary folder.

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
    std::string File(const std::string& name) const { return fPath + "/" + name; }
    UString UFile(const std::string& name) const { return FromUtf8(File(name)); }
    // Writes the bytes to the file (created or replaced) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string fPath;
};

std::string ReadAll(const std::string& path);

} // namespace mirvan::test
