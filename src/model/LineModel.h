#pragma once
// Settings of the log-line model, shared by all lines: the number of columns, the field
// separator and the text that replaces separators in the last column. The line table sets them
// from the configuration when it is built.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/LogLayout.h"
#include "platform/CodePage.h"
#include "util/UString.h"

namespace mirvan {

class TLine;

// What the fields of a file's lines are cut by: its layout (the levels noted for its lines are
// kept in their records).
struct TFileFields {
    TLogLayout layout;
};

extern int32_t giColumnCount;
extern UChar gcSeparator;
extern UString gsSeparatorSubstitute;
extern bool gbMergeSeparators;
extern bool gbFindInLine;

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

    // With merged separators a run of separators ends a field once, and separators at the start
    // and at the end of a line belong to no field (as awk splits at blanks).
    bool MergeSeparators() const { return fbMergeSeparators; }
    void SetMergeSeparators(bool aValue) {
        fbMergeSeparators = aValue;
        RenewUtf8Model();
    }
    // Rules and search look for their text in the line's text as it stands in the file, besides
    // the line id, file id and line number; otherwise column by column.
    bool FindInLine() const { return fbFindInLine; }
    void SetFindInLine(bool aValue) {
        fbFindInLine = aValue;
        RenewUtf8Model();
    }

    // Fields found by each file's layout: the line columns 3, 4 and 5 are the line's Level,
    // Source and Message, cut by the layout of its file (SetLayout) when they are asked for.
    bool AutoFields() const { return fbAutoFields; }
    void SetAutoFields(bool aValue) {
        fbAutoFields = aValue;
        RenewUtf8Model();
    }
    void SetLayout(UChar aFileId, const TLogLayout& aLayout);
    const TFileFields& FileFields(UChar aFileId) const {
        static const TFileFields kNone;
        return fLayouts && aFileId < fLayouts->size() ? (*fLayouts)[aFileId] : kNone;
    }
    const TLogLayout& Layout(UChar aFileId) const { return FileFields(aFileId).layout; }

    // Where a field lies in a line's text: [Begin, End), and Next, where the field after it
    // begins (the text's size when none follows). A field beyond the line's last one is empty
    // and lies at the text's end.
    struct TField {
        size_t Begin, End, Next;
    };
    // Field aField of the text, 0 the first (shown in column 3). Every part of the program that
    // cuts a line into fields does it here, or as FieldStart does.
    TField FieldAt(std::string_view text, uint32_t aField) const;
    // Past the separators at pos: with merged separators the whole run, otherwise none.
    size_t SkipSeparators(std::string_view text, size_t pos) const;
    // The end of the text that the last column can show: with merged separators the separators at
    // the end of the line are left out.
    size_t TextEnd(std::string_view text) const;
    // The end of what the last column shows when its own field is aField: the field alone, or the
    // rest of the line when more fields follow.
    size_t RestEnd(std::string_view text, const TField& aField) const {
        return aField.Next < text.size() ? TextEnd(text) : aField.End;
    }

    // For a one-byte separator other than the line feed (QuickSeparator): the start of field aField
    // in the text at p, which a line feed ends, without measuring the line first; nullptr when the
    // line has fewer fields. A field ends at the next separator byte or line feed.
    bool QuickSeparator() const { return fsSeparatorBytes.size() == 1 && fsSeparatorBytes[0] != '\n'; }
    const char* FieldStart(const char* p, uint32_t aField) const {
        const char sep = fsSeparatorBytes[0];
        if (fbMergeSeparators)
            while (*p == sep) ++p;
        for (uint32_t k = 0; k < aField; ++k) {
            while (*p != sep && *p != '\n') ++p;
            if (*p == '\n') return nullptr;
            ++p;
            if (fbMergeSeparators)
                while (*p == sep) ++p;
        }
        return p;
    }

private:
    // The UTF-8 form of this model, with the same settings, while files are kept as UTF-8.
    void RenewUtf8Model();

    int32_t fiColumnCount;
    UChar fcSeparator;
    UString fsSubstitute;
    const TextCodec* fCodec;
    std::string fsSeparatorBytes;
    bool fbMergeSeparators = false;
    bool fbFindInLine = false;
    bool fbAutoFields = false;
    // The layout and levels of each file id (up to the highest one given); null while no file
    // has them.
    std::shared_ptr<const std::vector<TFileFields>> fLayouts;
    std::shared_ptr<std::vector<TFileFields>> FieldsWith(UChar aFileId) const;
    // One bit per file id; null while no file is kept as UTF-8.
    std::shared_ptr<const std::vector<uint64_t>> fUtf8Files;
    std::shared_ptr<const TLineModel> fUtf8Model;
};

} // namespace mirvan
