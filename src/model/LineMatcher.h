#pragma once
// Decides whether a text occurs in any column of a line, the way a line's Find does, without
// building the column texts in the common case. Since the code page maps bytes to characters
// one-to-one, a text without the separator occurs in the fields whenever its bytes occur in the
// line's text; the only other places are the line id, file id and line number columns, and the
// last column, where the rest of the line stands with every separator shown as the substitute.
// When the model finds in the line, a text matches where its bytes occur in the line's text
// (separators included, the substitute not) or in the line id, file id or line number.
// The text of a UTF-8 file (kept valid, see LineTable) has the same property: valid UTF-8 occurs
// in valid UTF-8 only where whole characters do. A line is searched for the text in its file's
// form, 8-bit or UTF-8.
// With fields found by the files' layouts, a text matches where it occurs in the line as written
// (or in the id columns) and where the canonical word of the line's level holds it, so that
// "ERROR" finds a logcat "E" line.

#include <string>
#include <string_view>

#include "model/Line.h"
#include "model/LineModel.h"

namespace mirvan {

class TLineMatcher {
public:
    TLineMatcher(const UString& aText, const TLineModel& aModel);

    bool Matches(const TLine& aLine) const {
        if (fbEmpty) return false;
        const bool utf8 = fModel.IsUtf8File(aLine.FileId());
        return (ByBytes(utf8) && ContainsBytes(aLine.Text(), Encoded(utf8))) || MatchesBesideBytes(aLine);
    }
    // Whether the line matches other than by its text holding Encoded() of its file's form:
    // through the id columns or the last column. A caller that found the bytes itself asks only
    // this.
    bool MatchesBesideBytes(const TLine& aLine) const {
        if (fbEmpty) return false;
        if (fbMayMatchIds && MatchesIdColumns(aLine)) return true;
        if (fiLevelMask != 0 && ((fiLevelMask >> static_cast<unsigned>(LevelOfLine(aLine, fModel))) & 1) != 0)
            return true;
        return fbNeedsLastColumn && MatchesLastColumn(aLine);
    }

    bool Empty() const { return fbEmpty; }
    // True: a line in the 8-bit code page (aUtf8 false) or in UTF-8 whose text contains
    // Encoded(aUtf8) matches. False where the text cannot occur in such text: it holds the
    // separator, or characters that the code page lacks.
    bool ByBytes(bool aUtf8) const { return aUtf8 ? fbBytesUtf8 : fbBytes; }
    // Whether lines of either form may match by their bytes.
    bool ByBytes() const { return fbBytes || fbBytesUtf8; }
    std::string_view Encoded(bool aUtf8) const { return aUtf8 ? fsEncodedUtf8 : fsEncoded; }
    const TLineModel& Model() const { return fModel; }

private:
    bool MatchesIdColumns(const TLine& aLine) const;
    bool MatchesLastColumn(const TLine& aLine) const;
    static bool ContainsBytes(std::string_view text, std::string_view needle);

    UString fsText;
    TLineModel fModel;
    std::string fsEncoded;
    std::string fsEncodedUtf8;
    bool fbEmpty;
    bool fbBytes = false;
    bool fbBytesUtf8 = false;
    bool fbNeedsLastColumn = false;
    bool fbMayMatchLineId = false;
    bool fbMayMatchDecimal = false;
    bool fbMayMatchIds = false;
    // With fields by layouts: one bit per level whose canonical word holds the text.
    unsigned fiLevelMask = 0;
};

} // namespace mirvan
