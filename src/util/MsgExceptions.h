#pragma once
// EMsg: the program's error with a message id and a value, for callers that asked for something
// that does not exist (a column, a line type, a file id) or gave a malformed line id.

#include <cstdint>

#include "util/Exception.h"
#include "util/Format.h"

namespace mirvan {

// Four bytes: Param (lowest), MethodeNo (the method's number; the spelling stays), UnitNo,
// TypeNo (highest).
struct TMsgId {
    uint32_t Value = 0;

    constexpr TMsgId() = default;
    constexpr explicit TMsgId(uint32_t v) : Value(v) {}

    constexpr uint8_t Param() const { return static_cast<uint8_t>(Value); }
    constexpr uint8_t MethodeNo() const { return static_cast<uint8_t>(Value >> 8); }
    constexpr uint8_t UnitNo() const { return static_cast<uint8_t>(Value >> 16); }
    constexpr uint8_t TypeNo() const { return static_cast<uint8_t>(Value >> 24); }
};

class EMsg : public Exception {
public:
    EMsg(uint32_t aId, int32_t aValue);
    EMsg(uint32_t aId, int32_t aParam, int32_t aValue);
    EMsg(const UString& aText, uint32_t aId, int32_t aValue);
    EMsg(const UString& aText, uint32_t aId, int32_t aParam, int32_t aValue);
    EMsg(const UString& aText, const FormatArgs& aArgs, uint32_t aId, int32_t aParam,
         int32_t aValue);
    EMsg(const UString& aText, const FormatArgs& aArgs, uint32_t aId,
         int32_t aValue);

    TMsgId Id() const { return FId; }
    int32_t Value() const { return FiValue; }
    const UString& Text() const { return FsText; }

    // The short form "id:value", whatever constructor made the error.
    UString MsgNo() const;

    // The id as at least six upper-case hexadecimal digits, a colon and the value in decimal.
    static UString ShortForm(uint32_t aId, int32_t aValue);
    static uint32_t AddParam(uint32_t aId, int32_t aParam);

private:
    struct Parts {
        uint32_t id;
        int32_t value;
        UString text;
    };
    explicit EMsg(Parts p);
    static UString LongForm(const UString& aText, uint32_t aId, int32_t aValue);

    TMsgId FId;
    int32_t FiValue;
    UString FsText;
};

} // namespace mirvan
