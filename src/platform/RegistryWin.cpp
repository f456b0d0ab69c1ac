/*
 * Reaches keys and values below HKEY_CURRENT_USER through the Win32 calls. TWinRegistry checks a
 * path with TRegText::ValidPath, puts its root in front and opens the key. The handle then belongs
 * to a TWinRegistryKey, which closes it when the returned pointer is destroyed. System errors come
 * back as null, false or an ERegQuery code.
 */
#include "platform/RegistryWin.h"

#ifdef _WIN32

#include <utility>
#include <vector>

#include <windows.h>

#include "platform/RegistryText.h"

namespace mirvan {

namespace {

// The pointer is good only while s lives; a temporary such as the result of FullPath lasts until
// the end of the call it is passed to.
const wchar_t* Wide(const UString& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

class TWinRegistryKey : public TRegistryKey {
public:
    explicit TWinRegistryKey(HKEY aKey) : fKey(aKey) {}
    ~TWinRegistryKey() override { RegCloseKey(fKey); }
    TWinRegistryKey(const TWinRegistryKey&) = delete;
    TWinRegistryKey& operator=(const TWinRegistryKey&) = delete;

    // Asks for the size, then fetches the data; aValue is changed only when rqFound is returned.
    ERegQuery QueryValue(const UString& aName, TRegValue& aValue) override {
        // A NUL would cut the name short and find another value.
        if (aName.find(u'\0') != UString::npos) return rqMissing;
        DWORD type = 0;
        DWORD size = 0;
        LONG rc = RegQueryValueExW(fKey, Wide(aName), nullptr, &type, nullptr, &size);
        if (rc == ERROR_FILE_NOT_FOUND) return rqMissing;
        if (rc != ERROR_SUCCESS) return rqFailed;
        std::vector<uint8_t> data;
        // The value may grow between the two calls when another program writes it.
        for (int attempt = 0; attempt < 4; ++attempt) {
            data.resize(size);
            DWORD got = size;
            rc = RegQueryValueExW(fKey, Wide(aName), nullptr, &type,
                                  data.empty() ? nullptr : data.data(), &got);
            if (rc == ERROR_MORE_DATA) {
                // A value that grew from 10 to 20 bytes in between gives ERROR_MORE_DATA with got
                // = 20, the size for the next attempt.
                size = got;
                continue;
            }
            if (rc == ERROR_FILE_NOT_FOUND) return rqMissing;
            if (rc != ERROR_SUCCESS) return rqFailed;
            data.resize(got);
            aValue.Type = type;
            aValue.Data = std::move(data);
            return rqFound;
        }
        return rqFailed;
    }

    bool SetValue(const UString& aName, const TRegValue& aValue) override {
        // A size above MAXDWORD would be cut by the cast below.
        if (!TRegText::ValidName(aName) || aValue.Data.size() > MAXDWORD) return false;
        return RegSetValueExW(fKey, Wide(aName), 0, aValue.Type,
                              aValue.Data.empty() ? nullptr : aValue.Data.data(),
                              static_cast<DWORD>(aValue.Data.size())) == ERROR_SUCCESS;
    }

private:
    HKEY fKey;
};

} // namespace

TWinRegistry::TWinRegistry(UString aRoot) : fsRoot(std::move(aRoot)) {}

UString TWinRegistry::RootFromEnvironment() {
    const UString name = FromAscii(kKeyVariable);
    // This call counts the terminating NUL and the second does not: for "abc" size is 4 and length
    // 3. A length of size or more means that the variable grew in between.
    const DWORD size = GetEnvironmentVariableW(Wide(name), nullptr, 0);
    if (size == 0) return UString();
    std::vector<wchar_t> value(size);
    const DWORD length = GetEnvironmentVariableW(Wide(name), value.data(), size);
    if (length == 0 || length >= size) return UString();
    return UString(reinterpret_cast<const UChar*>(value.data()), length);
}

UString TWinRegistry::FullPath(const UString& aPath) const {
    return fsRoot.empty() ? aPath : fsRoot + u"\\" + aPath;
}

std::unique_ptr<TRegistryKey> TWinRegistry::OpenKeyReadOnly(const UString& aPath) {
    if (!TRegText::ValidPath(aPath)) return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(FullPath(aPath)), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<TWinRegistryKey>(key);
}

// Unlike OpenKeyReadOnly this creates the key, with the missing ones above it, when it does not
// exist.
std::unique_ptr<TRegistryKey> TWinRegistry::OpenKey(const UString& aPath) {
    if (!TRegText::ValidPath(aPath)) return nullptr;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(FullPath(aPath)), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<TWinRegistryKey>(key);
}

} // namespace mirvan

#endif
