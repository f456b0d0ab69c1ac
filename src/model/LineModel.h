#pragma once
// Settings of the log-line model, shared by all lines: the number of columns, the field
// separator and the text that replaces separators in the last column. The line view sets them
// once when it is created.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // Files whose text is kept as UTF-8 (UTF-8 and UTF-16 files): their lines are read through
    // a model of the same settings for UTF-8 text.
    void SetUtf8File(UChar aFileId, bool aUtf8);
    bool IsUtf8File(UChar aFileId) const {
        return fUtf8Files && (((*fUtf8Files)[aFileId >> 6] >> (aFileId & 63)) & 1) != 0;
    }
    bool HasUtf8Files() const { return fUtf8Files != nullptr; }
    // The model for the text of the file's lines: this one, or its UTF-8 form.
    const TLineModel& For(UChar aFileId) const { return IsUtf8File(aFileId) ? *fUtf8Model : *this; }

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
    // One bit per file id; null while no file is kept as UTF-8.
    std::shared_ptr<const std::vector<uint64_t>> fUtf8Files;
    std::shared_ptr<const TLineModel> fUtf8Model;
};

} // namespace mirvan
