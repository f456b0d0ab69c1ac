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
//
// Without Match case an ASCII text is found the same way, with ASCII letters of either case
// alike. A regular expression (and a text without Match case that holds other characters) is
// matched by the engine of TTextPattern: in column mode where it matches inside the text of one
// column of the grid (the file id, the line number, a field, the last column as shown); when the
// model finds in the line, where it matches inside the line's text as written. The files' texts
// are looked through as a whole where the pattern allows it (see TTextPattern::ScansText); in
// column mode a line found there is then looked at column by column.
//
// With fields found by the files' layouts, a text or pattern matches where it occurs in the line
// as written (or, for a plain text, in the id columns) and where the canonical word of the line's
// level holds it, so that "ERROR" finds a logcat "E" line.

#include <bitset>
#include <string>
#include <string_view>

#include "model/Line.h"
#include "model/LineModel.h"
#include "model/TextPattern.h"

namespace mirvan {

class TLineMatcher {
public:
    TLineMatcher(const UString& aText, const TLineModel& aModel, TMatchOptions aOptions = {});

    bool Matches(const TLine& aLine) const {
        if (fbEmpty) return false;
        if (fbEngine) return MatchesByEngine(aLine) || MatchesLevel(aLine);
        const bool utf8 = fModel.IsUtf8File(aLine.FileId());
        return (ByBytes(utf8) && fPattern.Contains(aLine.Text(), utf8)) || MatchesBesideBytes(aLine);
    }
    // What matchers made with one line model learn of a line, kept while they all look at it.
    struct TLineFacts {
        // Whether the last column shows more than its own field (-1: not known yet).
        signed char LastColumnWider = -1;
    };
    // Whether the line matches, where aFound tells whether FindIn found the pattern in the line's
    // text (false when ByBytes() is false).
    bool MatchesFound(const TLine& aLine, bool aFound) const {
        TLineFacts facts;
        return MatchesFound(aLine, aFound, facts);
    }
    bool MatchesFound(const TLine& aLine, bool aFound, TLineFacts& aFacts) const {
        if (fbEmpty) return false;
        if (!fbEngine) return aFound || MatchesBesideBytes(aLine);
        if (MatchesLevel(aLine)) return true;
        if (!ByBytes()) return MatchesByEngine(aLine);
        if (fbInLine) return aFound;
        return aFound ? MatchesColumns(aLine, aFacts) : MatchesBesideFields(aLine, aFacts);
    }

    // Whether MatchesFound(aLine, aFound) is aFound for every line: the text found in the
    // line's text is all that matches (the text is looked for by its bytes, in the line as
    // written or in fields that the id columns and the last column add nothing to).
    bool MatchesAsFound() const {
        if (fbEmpty || fiLevelMask != 0 || !ByBytes()) return false;
        return fbEngine ? fbInLine : !fbMayMatchIds && !fbNeedsLastColumn;
    }

    bool Empty() const { return fbEmpty; }
    // With fields by layouts: whether a line's level may make it match.
    bool LooksAtLevels() const { return fiLevelMask != 0; }
    // An invalid pattern: it matches nothing; Error() is the engine's message.
    bool Invalid() const { return fPattern.Kind() == TTextPattern::EKind::Invalid; }
    const UString& Error() const { return fPattern.Error(); }
    const TTextPattern& Pattern() const { return fPattern; }
    // True: the files' texts in the 8-bit code page (aUtf8 false) or in UTF-8 are looked through
    // as a whole with FindIn, and MatchesFound tells what a line found there means. False where
    // the text cannot occur in such text (it holds the separator, or characters that the code
    // page lacks) or the pattern is matched line by line.
    bool ByBytes(bool aUtf8) const { return aUtf8 ? fbBytesUtf8 : fbBytes; }
    // Whether lines of either form may match by their bytes.
    bool ByBytes() const { return fbBytes || fbBytesUtf8; }
    // In whole lines of text from aFrom (a line's start) to aStop: the first place that the
    // pattern is found, or nullptr.
    const char* FindIn(const char* aFrom, const char* aStop, bool aUtf8) const {
        return fPattern.FindIn(aFrom, aStop, aUtf8);
    }
    // Where the pattern is in a cell's text: [aBegin, aEnd) in UTF-16 units.
    bool FindInCell(UStringView aText, size_t& aBegin, size_t& aEnd) const {
        return !fbEmpty && fPattern.FindChars(aText, aBegin, aEnd);
    }
    const TLineModel& Model() const { return fModel; }

private:
    // Whether the line matches other than by its text holding the text's bytes: through the id
    // columns or the last column.
    bool MatchesBesideBytes(const TLine& aLine) const {
        if (fbMayMatchIds && MatchesIdColumns(aLine)) return true;
        if (MatchesLevel(aLine)) return true;
        return fbNeedsLastColumn && MatchesLastColumn(aLine);
    }
    // With fields by layouts: whether the canonical word of the line's level holds the text.
    bool MatchesLevel(const TLine& aLine) const {
        return fiLevelMask != 0 && ((fiLevelMask >> static_cast<unsigned>(LevelOfLine(aLine, fModel))) & 1) != 0;
    }
    bool MatchesIdColumns(const TLine& aLine) const;
    bool MatchesLastColumn(const TLine& aLine) const;
    bool MatchesByEngine(const TLine& aLine) const;
    // Column by column; MatchesBesideFields: the file id and line number columns, and the last
    // column where it shows more than its own field.
    bool MatchesColumns(const TLine& aLine, TLineFacts& aFacts) const;
    bool MatchesBesideFields(const TLine& aLine, TLineFacts& aFacts) const;
    bool ContainsChars(UStringView aHay) const;

    UString fsText;
    // Without Match case: the text with its ASCII letters in lower case.
    UString fsFolded;
    TLineModel fModel;
    TTextPattern fPattern;
    bool fbEmpty;
    bool fbEngine = false;
    // The line as written is what a text is found in (FindInLine, or fields cut by layouts, which
    // hold no separators).
    bool fbInLine = false;
    // With fields by layouts: one bit per level whose canonical word holds the text.
    unsigned fiLevelMask = 0;
    // For the engine: whether the file id column of each ASCII file id matches.
    std::bitset<128> fIdMatches;
    // For the engine: false where no line number can match.
    bool fbEngineMayMatchDecimal = true;
    bool fbBytes = false;
    bool fbBytesUtf8 = false;
    bool fbNeedsLastColumn = false;
    bool fbMayMatchLineId = false;
    bool fbMayMatchDecimal = false;
    bool fbMayMatchIds = false;
};

} // namespace mirvan
