#pragma once
// Decides whether a text occurs in any column of a line, the way a line's Find does, without
// building the column texts in the common case. Since the code page maps bytes to characters
// one-to-one, a text without the separator occurs in the fields whenever its bytes occur in the
// line's text; the only other places are the line id, file id and line number columns, and the
// last column, where the rest of the line stands with every separator shown as the substitute.
// When the model finds in the line, a text matches where its bytes occur in the line's text
// (separators included, the substitute not) or in the line id, file id or line number.

#include <string>
#include <string_view>

#include "model/Line.h"
#include "model/LineModel.h"

namespace mirvan {

class TLineMatcher {
public:
    TLineMatcher(const UString& aText, const TLineModel& aModel);

    bool Matches(const TLine& aLine) const {
        return !fbEmpty && ((fbBytes && ContainsBytes(aLine.Text())) || MatchesBesideBytes(aLine));
    }
    // Whether the line matches other than by its text holding Encoded(): through the id columns
    // or the last column. A caller that found the bytes itself asks only this.
    bool MatchesBesideBytes(const TLine& aLine) const {
        if (fbEmpty) return false;
        if (fbMayMatchIds && MatchesIdColumns(aLine)) return true;
        return fbNeedsLastColumn && MatchesLastColumn(aLine);
    }

    bool Empty() const { return fbEmpty; }
    // True: a line whose text contains Encoded() matches.
    bool ByBytes() const { return fbBytes; }
    std::string_view Encoded() const { return fsEncoded; }

private:
    bool MatchesIdColumns(const TLine& aLine) const;
    bool MatchesLastColumn(const TLine& aLine) const;
    bool ContainsBytes(std::string_view text) const;

    UString fsText;
    TLineModel fModel;
    std::string fsEncoded;
    bool fbEmpty;
    bool fbBytes = false;
    bool fbNeedsLastColumn = false;
    bool fbMayMatchLineId = false;
    bool fbMayMatchDecimal = false;
    bool fbMayMatchIds = false;
};

} // namespace mirvan
