#pragma once
// The current user's registry: keys named by their path below HKEY_CURRENT_USER ("Software\A\B"),
// each holding typed values. On Windows it is the real registry (below the key that
// $MIRVAN_REGISTRY_KEY names, when set: RegistryWin.h); elsewhere a per-user file in the text
// format of a registry export (RegistryFile.h).
//
// A key handle is closed when it is destroyed. Reading rules, the same on every platform:
// - an integer is a REG_DWORD of 4 bytes; a missing value or any other type fails;
// - a text is a REG_SZ or REG_EXPAND_SZ value, read up to its first NUL (an expandable text is
//   not expanded); a missing value reads as empty text; any other type fails;
// - binary data is a REG_BINARY value, or a value of any type that is neither text nor integer
//   (REG_NONE included), of at most the given size; a missing value reads as 0 bytes; a larger
//   value or a text or integer type fails.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "util/UString.h"

namespace mirvan {

// The value types the program names; a value may carry any other 32-bit type number.
enum ERegType : uint32_t {
    rtNone = 0,
    rtSz = 1,
    rtExpandSz = 2,
    rtBinary = 3,
    rtDword = 4,
    rtMultiSz = 7,
};

struct TRegValue {
    uint32_t Type = rtNone;
    std::vector<uint8_t> Data;

    bool operator==(const TRegValue&) const = default;
};

enum ERegQuery { rqFound, rqMissing, rqFailed };

class TRegistryKey {
public:
    virtual ~TRegistryKey() = default;

    // The value's type and bytes as stored.
    virtual ERegQuery QueryValue(const UString& aName, TRegValue& aValue) = 0;
    // Creates or replaces the value; false when it cannot be set.
    virtual bool SetValue(const UString& aName, const TRegValue& aValue) = 0;

    // The typed reads leave their output untouched when they fail.
    bool ReadInteger(const UString& aName, int32_t& aValue);
    bool ReadString(const UString& aName, UString& aValue);
    bool ReadBinary(const UString& aName, size_t aMaxSize, std::vector<uint8_t>& aData);

    bool WriteInteger(const UString& aName, int32_t aValue);
    // Written as REG_SZ with its terminating NUL.
    bool WriteString(const UString& aName, UStringView aValue);
    bool WriteBinary(const UString& aName, std::span<const uint8_t> aData);
};

class TRegistry {
public:
    virtual ~TRegistry() = default;

    // Opens an existing key for reading; null when it is missing or cannot be opened.
    virtual std::unique_ptr<TRegistryKey> OpenKeyReadOnly(const UString& aPath) = 0;
    // Opens a key with full access, creating it and the keys above it when missing; null when
    // that fails.
    virtual std::unique_ptr<TRegistryKey> OpenKey(const UString& aPath) = 0;

    // The current user's registry of this platform. aBaseKey is the program's own key; the file
    // used where there is no Windows registry is named after it.
    static std::unique_ptr<TRegistry> CurrentUser(const UString& aBaseKey);
};

// REG_SZ bytes: UTF-16LE with the terminating NUL.
std::vector<uint8_t> RegStringBytes(UStringView aText);
// The text of REG_SZ bytes up to the first NUL (an odd last byte is dropped).
UString RegBytesString(std::span<const uint8_t> aData);

} // namespace mirvan
