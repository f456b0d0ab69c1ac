/*
 * Turns integers, texts and binary data into typed registry bytes and back, on top of the virtual
 * calls QueryValue and SetValue that each kind of key supplies. A typed read fetches the raw
 * value, checks its type and size, and assigns the output last. A typed write builds the bytes in
 * memory and hands them over in one call. CurrentUser picks the registry class at compile time.
 */
#include "platform/Registry.h"

#ifdef _WIN32
#include "platform/RegistryWin.h"
#else
#include "platform/RegistryFile.h"
#endif

namespace mirvan {

// The low byte goes first, so "A" becomes 41 00 00 00. A NUL inside the text is written like any
// other character, but RegBytesString stops there when reading it back.
std::vector<uint8_t> RegStringBytes(UStringView aText) {
    std::vector<uint8_t> bytes;
    bytes.reserve(aText.size() * 2 + 2);
    for (const UChar c : aText) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

UString RegBytesString(std::span<const uint8_t> aData) {
    UString text;
    text.reserve(aData.size() / 2);
    // The bound i + 1 skips an unpaired last byte: 41 00 42 gives "A".
    for (size_t i = 0; i + 1 < aData.size(); i += 2) {
        const auto c = static_cast<UChar>(aData[i] | (aData[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

bool TRegistryKey::ReadInteger(const UString& aName, int32_t& aValue) {
    TRegValue value;
    if (QueryValue(aName, value) != rqFound) return false;
    if (value.Type != rtDword || value.Data.size() != 4) return false;
    // The top byte is widened to unsigned before its shift, since as an int it could reach the
    // sign bit. FE FF FF FF gives 0xFFFFFFFE, returned as -2.
    const uint32_t u = value.Data[0] | (value.Data[1] << 8) | (value.Data[2] << 16) |
                       (static_cast<uint32_t>(value.Data[3]) << 24);
    aValue = static_cast<int32_t>(u);
    return true;
}

bool TRegistryKey::ReadString(const UString& aName, UString& aValue) {
    TRegValue value;
    switch (QueryValue(aName, value)) {
    case rqMissing:
        aValue.clear();
        return true;
    case rqFailed:
        return false;
    case rqFound:
        break;
    }
    if (value.Type != rtSz && value.Type != rtExpandSz) return false;
    aValue = RegBytesString(value.Data);
    return true;
}

bool TRegistryKey::ReadBinary(const UString& aName, size_t aMaxSize, std::vector<uint8_t>& aData) {
    TRegValue value;
    switch (QueryValue(aName, value)) {
    case rqMissing:
        aData.clear();
        return true;
    case rqFailed:
        return false;
    case rqFound:
        break;
    }
    // REG_MULTI_SZ is not refused here, so its bytes come through raw.
    if (value.Type == rtSz || value.Type == rtExpandSz || value.Type == rtDword) return false;
    if (value.Data.size() > aMaxSize) return false;
    aData = std::move(value.Data);
    return true;
}

bool TRegistryKey::WriteInteger(const UString& aName, int32_t aValue) {
    const auto u = static_cast<uint32_t>(aValue);
    TRegValue value{rtDword,
                    {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                     static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)}};
    return SetValue(aName, value);
}

bool TRegistryKey::WriteString(const UString& aName, UStringView aValue) {
    return SetValue(aName, TRegValue{rtSz, RegStringBytes(aValue)});
}

bool TRegistryKey::WriteBinary(const UString& aName, std::span<const uint8_t> aData) {
    return SetValue(aName, TRegValue{rtBinary, std::vector<uint8_t>(aData.begin(), aData.end())});
}

std::unique_ptr<TRegistry> TRegistry::CurrentUser(const UString& aBaseKey) {
#ifdef _WIN32
    (void)aBaseKey;
    return std::make_unique<TWinRegistry>(TWinRegistry::RootFromEnvironment());
#else
    // The file name may be empty; the registry object is still made, but opening a key in it then
    // returns null.
    return std::make_unique<TRegistryFile>(TRegistryFile::DefaultFileName(aBaseKey));
#endif
}

} // namespace mirvan
