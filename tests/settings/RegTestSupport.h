#pragma once
// Helpers for tests of the settings store on its registry file.

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/TestUtil.h"

namespace mirvan::test {

// Sets or removes an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* aName, const char* aValue) : fName(aName) {
        if (const char* old = std::getenv(aName)) fOld = old;
        if (aValue != nullptr)
            ::setenv(aName, aValue, 1);
        else
            ::unsetenv(aName);
    }
    ~ScopedEnv() {
        if (fOld)
            ::setenv(fName.c_str(), fOld->c_str(), 1);
        else
            ::unsetenv(fName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string fName;
    std::optional<std::string> fOld;
};

// The bytes of a registry file as regedit writes it: UTF-16LE with byte-order mark and CR LF,
// the version line and a blank line, then aBody (UTF-8, lines ending in LF).
inline std::string RegFileBytes(const std::string& aBody) {
    const std::string text = "Windows Registry Editor Version 5.00\n\n" + aBody;
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : FromUtf8(text)) {
        if (c == u'\n')
            bytes += std::string("\r\0\n\0", 4);
        else {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
    }
    return bytes;
}

// A UTF-16LE file with byte-order mark as UTF-8 text with LF line ends.
inline std::string RegFileText(const std::string& aBytes) {
    if (aBytes.size() < 2 || aBytes.compare(0, 2, "\xFF\xFE") != 0) return "<no UTF-16LE BOM>";
    std::u16string text;
    for (size_t i = 2; i + 1 < aBytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(aBytes[i]) |
                                             (static_cast<unsigned char>(aBytes[i + 1]) << 8)));
    std::string out;
    for (const char c : ToUtf8(text))
        if (c != '\r') out.push_back(c);
    return out;
}

// Every test of the store runs on a registry file of its own in a temporary folder.
class RegFileTest : public ::testing::Test {
protected:
    TempDir fDir;
    std::string fsFile = fDir.File("Mirvan001.reg");
    ScopedEnv fFileVariable{"MIRVAN_REGISTRY_FILE", fsFile.c_str()};

    void WriteReg(const std::string& aBody) const {
        fDir.Write("Mirvan001.reg", RegFileBytes(aBody));
    }
    std::string FileBytes() const { return ReadAll(fsFile); }
    std::string FileText() const { return RegFileText(FileBytes()); }
};

inline const std::string kBaseSection =
    "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001]\n";
inline const std::string kUserSection =
    "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001\\Mirvan]\n";

} // namespace mirvan::test
