#pragma once
// Helpers for tests of the settings store. The store runs on the current user's registry of the
// platform: on Windows a key of the test's own below HKEY_CURRENT_USER in the real registry,
// deleted afterwards; elsewhere a registry file of its own in a temporary folder.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/RegistryWin.h"
#include "platform/TextCase.h"
#endif

#include "platform/RegistryText.h"
#include "support/TestUtil.h"

namespace mirvan::test {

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

// The keys and values of a registry text in an order that no backend decides: every key with
// the keys above it (but the root), keys sorted by path, values by name. As RegFileText.
inline std::string CanonicalRegText(const TRegText& aText) {
    std::vector<UString> paths;
    for (const TRegTextKey& key : aText.Keys()) {
        const size_t root = key.Path.find(u'\\');
        for (size_t slash = key.Path.find(u'\\', root + 1); root != UString::npos && slash != UString::npos;
             slash = key.Path.find(u'\\', slash + 1))
            paths.push_back(key.Path.substr(0, slash));
        paths.push_back(key.Path);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    TRegText canonical;
    for (const UString& path : paths) {
        TRegTextKey* out = canonical.CreateKey(path);
        const TRegTextKey* in = aText.FindKey(path);
        if (out == nullptr || in == nullptr) continue;
        std::vector<TRegTextValue> values = in->Values;
        std::sort(values.begin(), values.end(),
                  [](const TRegTextValue& a, const TRegTextValue& b) { return a.Name < b.Name; });
        for (const TRegTextValue& v : values) out->SetValue(v.Name, v.Value);
    }
    return RegFileText(canonical.Serialize());
}

// The store's content for a registry export body as RegFileBytes takes it, in canonical form.
inline std::string CanonicalRegBody(const std::string& aBody) {
    TRegText text;
    EXPECT_TRUE(text.Parse(RegFileBytes(aBody))) << aBody;
    return CanonicalRegText(text);
}

#ifndef _WIN32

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

class RegStoreTest : public RegFileTest {
protected:
    // The store's keys and values in canonical form.
    std::string StoreText() const {
        TRegText text;
        EXPECT_TRUE(text.Parse(FileBytes())) << FileText();
        return CanonicalRegText(text);
    }
    bool StoreExists() const { return std::filesystem::exists(fsFile); }
    // From now on no key can be created: the file would have to lie below a regular file.
    void BlockNewKeys() {
        const std::string file = fDir.Write("blocker", "x") + "/Mirvan001.reg";
        fBlocked.emplace("MIRVAN_REGISTRY_FILE", file.c_str());
    }

private:
    std::optional<ScopedEnv> fBlocked;
};

#else

// A key of the test's own below HKEY_CURRENT_USER stands in for it while the object lives. It sits
// right below Software, which always exists: test programs run side by side, and a key above it that
// they shared could be deleted by one of them, or created volatile by another's BlockNewKeys, just
// when a third creates its keys.
class TestRegistryKey {
public:
    TestRegistryKey()
        : fsRoot(u"Software\\Mirvan test " + IntToStr(GetCurrentProcessId()) + u"-" +
                 IntToStr(static_cast<int64_t>(GetTickCount64() % 1000000))),
          fVariable(TWinRegistry::kKeyVariable, ToUtf8(fsRoot).c_str()) {
        Delete();
    }
    ~TestRegistryKey() { Delete(); }
    TestRegistryKey(const TestRegistryKey&) = delete;
    TestRegistryKey& operator=(const TestRegistryKey&) = delete;

    const UString& Root() const { return fsRoot; }
    // The key path below HKEY_CURRENT_USER that stands for aPath.
    UString Below(const UString& aPath) const { return aPath.empty() ? fsRoot : fsRoot + u"\\" + aPath; }
    static const wchar_t* Wide(const UString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

    void Delete() const {
        RegDeleteTreeW(HKEY_CURRENT_USER, Wide(fsRoot));
        RegDeleteKeyW(HKEY_CURRENT_USER, Wide(fsRoot));
    }
    bool Exists(const UString& aPath = UString()) const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Below(aPath)), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Creates the key with the keys above it; null when that fails.
    HKEY Create(const UString& aPath) const {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(Below(aPath)), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return nullptr;
        return key;
    }
    // Writes a value as it is, whatever its type and size.
    void SetRaw(const UString& aPath, const UString& aName, const TRegValue& aValue) const {
        const HKEY key = Create(aPath);
        ASSERT_NE(key, nullptr) << ToUtf8(aPath);
        EXPECT_EQ(RegSetValueExW(key, Wide(aName), 0, aValue.Type, aValue.Data.data(),
                                 static_cast<DWORD>(aValue.Data.size())),
                  ERROR_SUCCESS)
            << ToUtf8(aName);
        RegCloseKey(key);
    }
    // The keys and values below the root, with HKEY_CURRENT_USER in its place.
    TRegText Export() const {
        TRegText text;
        ExportKey(UString(), text);
        return text;
    }

private:
    void ExportKey(const UString& aPath, TRegText& aText) const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(Below(aPath)), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                         &maxData, nullptr, nullptr);
        if (!aPath.empty()) {
            TRegTextKey* out = aText.CreateKey(u"HKEY_CURRENT_USER\\" + aPath);
            for (DWORD i = 0; out != nullptr && i < values; ++i) {
                std::vector<wchar_t> name(maxName + 1);
                DWORD nameLength = maxName + 1, type = 0, size = maxData;
                TRegValue value;
                value.Data.resize(maxData);
                if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, value.Data.data(), &size) !=
                    ERROR_SUCCESS)
                    break;
                value.Type = type;
                value.Data.resize(size);
                out->SetValue(UString(reinterpret_cast<const UChar*>(name.data()), nameLength), value);
            }
        }
        std::vector<UString> children;
        for (DWORD i = 0; i < subKeys; ++i) {
            std::vector<wchar_t> name(maxSubKey + 1);
            DWORD length = maxSubKey + 1;
            if (RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            children.emplace_back(reinterpret_cast<const UChar*>(name.data()), length);
        }
        RegCloseKey(key);
        for (const UString& child : children) ExportKey(aPath.empty() ? child : aPath + u"\\" + child, aText);
    }

    UString fsRoot;
    ScopedEnv fVariable;
};

class RegStoreTest : public ::testing::Test {
protected:
    TestRegistryKey fKey;

    // Replaces the store's keys and values with those of a registry export body.
    void WriteReg(const std::string& aBody) const {
        fKey.Delete();
        TRegText text;
        ASSERT_TRUE(text.Parse(RegFileBytes(aBody))) << aBody;
        const UString root = u"HKEY_CURRENT_USER\\";
        for (const TRegTextKey& key : text.Keys()) {
            ASSERT_TRUE(key.Path.size() > root.size() &&
                        SameTextIgnoringCase(key.Path.substr(0, root.size()), root))
                << ToUtf8(key.Path);
            const UString path = key.Path.substr(root.size());
            const HKEY created = fKey.Create(path);
            ASSERT_NE(created, nullptr) << ToUtf8(path);
            RegCloseKey(created);
            for (const TRegTextValue& v : key.Values) fKey.SetRaw(path, v.Name, v.Value);
        }
    }
    std::string StoreText() const { return CanonicalRegText(fKey.Export()); }
    bool StoreExists() const { return fKey.Exists(); }
    // From now on no key can be created: the root becomes a volatile key, which holds no other.
    void BlockNewKeys() {
        fKey.Delete();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, TestRegistryKey::Wide(fKey.Root()), 0, nullptr,
                                  REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

#endif

inline const std::string kBaseSection =
    "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001]\n";
inline const std::string kUserSection =
    "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001\\Mirvan]\n";

} // namespace mirvan::test
