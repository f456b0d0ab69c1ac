/*
 * Composes the message of an EMsg from a text, an id and a value. The constructors differ only in
 * what they prepare first: some format the text, some add a parameter to the id.
 */
#include "util/MsgExceptions.h"

namespace mirvan {

UString EMsg::ShortForm(uint32_t aId, int32_t aValue) {
    // For example, id 0x1234 with value 5 gives "001234:5".
    return Format(u"%.6x:%d", {aId, aValue});
}

UString EMsg::LongForm(const UString& aText, uint32_t aId, int32_t aValue) {
    // The text is passed as an argument, so percent signs in it are not read as specifiers.
    return Format(u"%s\r\nID: %.6x:%d", {aText, aId, aValue});
}

uint32_t EMsg::AddParam(uint32_t aId, int32_t aParam) {
    // Limited to what one byte holds: 0x010200 with parameter 300 becomes 0x0102FF.
    const int32_t add = aParam < 0 ? 0 : (aParam > 255 ? 255 : aParam);
    return aId + static_cast<uint32_t>(add);
}

namespace {
UString FormatList(const UString& aText, const FormatArgs& aArgs) {
    // The list only refers to its arguments, so it has to be used within the expression that
    // created it.
    return Format(aText, aArgs.List());
}
} // namespace

// The base class is built before the members, so p.text is still whole when the message is made
// and may be moved afterwards.
EMsg::EMsg(Parts p)
    : Exception(p.text.empty() ? ShortForm(p.id, p.value) : LongForm(p.text, p.id, p.value)),
      FId(p.id), FiValue(p.value), FsText(std::move(p.text)) {}

EMsg::EMsg(uint32_t aId, int32_t aValue) : EMsg(Parts{aId, aValue, {}}) {}

EMsg::EMsg(uint32_t aId, int32_t aParam, int32_t aValue)
    : EMsg(Parts{AddParam(aId, aParam), aValue, {}}) {}

EMsg::EMsg(const UString& aText, uint32_t aId, int32_t aValue)
    : Exception(LongForm(aText, aId, aValue)), FId(aId), FiValue(aValue), FsText(aText) {}

EMsg::EMsg(const UString& aText, uint32_t aId, int32_t aParam, int32_t aValue)
    : EMsg(aText, AddParam(aId, aParam), aValue) {}

EMsg::EMsg(const UString& aText, const FormatArgs& aArgs, uint32_t aId,
           int32_t aParam, int32_t aValue)
    : EMsg(FormatList(aText, aArgs), AddParam(aId, aParam), aValue) {}

EMsg::EMsg(const UString& aText, const FormatArgs& aArgs, uint32_t aId,
           int32_t aValue)
    : EMsg(FormatList(aText, aArgs), aId, aValue) {}

UString EMsg::MsgNo() const { return ShortForm(FId.Value, FiValue); }

} // namespace mirvan
