#pragma once
// Settings of the log-line model, shared by all lines: the number of columns, the field
// separator and the text that replaces separators in the last column. The line view sets them
// once when it is created.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "util/UString.h"

namespace mirvan {

extern int32_t giColumnCount;
extern UChar gcSeparator;
extern UString gsSeparatorSubstitute;

// The settings together with the forms that the in-memory line text needs: the separator as it
// appears in the text's bytes. Copies are cheap and can be handed to worker threads.
class TLineModel {
public:
    TLineModel(int32_t aColumnCount, UChar aSeparator, const UString& aSubstitute,
               const TextCodec& aCodec = TextCodec::Ansi());

    // The model of the current settings (rebuilt when they change).
    static const TLineModel& Current();

    int32_t ColumnCount() const { return fiColumnCount; }
    UChar Separator() const { return fcSeparator; }
    const UString& Substitute() const { return fsSubstitute; }
    const TextCodec& Codec() const { return *fCodec; }
    // The separator's bytes in line text; empty when the separator cannot occur in it.
    std::string_view SeparatorBytes() const { return fsSeparatorBytes; }

    // Position of the next separator in text at or after `from`, or npos.
    size_t FindSeparator(std::string_view text, size_t from) const;

private:
    int32_t fiColumnCount;
    UChar fcSeparator;
    UString fsSubstitute;
    const TextCodec* fCodec;
    std::string fsSeparatorBytes;
};

} // namespace mirvan
