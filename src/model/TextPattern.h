#pragma once
// A text that rules and search look for, with its two options: Match case (on by default) and
// Regular expression (off by default).
//
// A plain text with Match case is found by its bytes; without Match case a text of ASCII
// characters is found by its bytes with ASCII letters of either case alike. Every other text goes
// to RE2, which runs in time linear in the text whatever the pattern: a regular expression, and
// a plain text with other characters as a literal without case (RE2 folds é/É, Cyrillic, Greek,
// ß/ẞ as Unicode's simple case folding does). UTF-8 text is matched as characters (`.` is one
// character); the text of an 8-bit file is matched in RE2's Latin-1 mode with the pattern written
// in the file's code page, one byte a character. `\w` and `\W` stand for letters, digits and
// `_` of any script (`\b` keeps RE2's ASCII meaning). A match never spans a line feed, and `^`
// and `$` match at the ends of the text looked at (a line, or a column's text). A pattern that
// matches the empty text matches every text. An invalid pattern matches nothing and keeps the
// engine's message.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "util/ByteSearch.h"
#include "util/UString.h"

namespace re2 {
class RE2;
}

namespace mirvan {

struct TMatchOptions {
    bool MatchCase = true;
    bool Regex = false;
    bool IsDefault() const { return MatchCase && !Regex; }
    bool operator==(const TMatchOptions&) const = default;
};

// The options as letters, as they are stored: "i" without Match case, "r" for a regular
// expression, empty for the defaults. Reading takes those letters and ignores any other.
UString MatchOptionsText(TMatchOptions aOptions);
TMatchOptions MatchOptionsFromText(UStringView aText);
// The options of a list of rules: each one's letters followed by a semicolon. Reading gives as
// many options as the text lists.
UString MatchOptionsListText(const std::vector<TMatchOptions>& aList);
std::vector<TMatchOptions> MatchOptionsListFromText(UStringView aText);

class TTextPattern {
public:
    enum class EKind {
        Empty,       // no text: matches nothing
        Bytes,       // found by its bytes
        FoldedBytes, // ASCII, found by its bytes with ASCII letters of either case alike
        Engine,      // matched by RE2
        Invalid      // a pattern that RE2 refused: matches nothing
    };

    // aCodec: the code page of 8-bit files.
    TTextPattern(const UString& aText, TMatchOptions aOptions, const TextCodec& aCodec);

    EKind Kind() const { return feKind; }
    const UString& Text() const { return fsText; }
    TMatchOptions Options() const { return fOptions; }
    // The engine's message for an invalid pattern, else empty.
    const UString& Error() const { return fsError; }
    // Whether text in the form (UTF-8, or the 8-bit code page) can match: false where a plain
    // text holds characters that the code page lacks.
    bool Possible(bool aUtf8) const { return aUtf8 ? fbPossibleUtf8 : fbPossible; }
    // The bytes looked for (Bytes; FoldedBytes in lower case).
    std::string_view Needle(bool aUtf8) const { return aUtf8 ? fsNeedleUtf8 : fsNeedle; }
    // Where the needle's candidates are found (util/ByteSearch.h).
    TProbe Probe(bool aUtf8) const { return aUtf8 ? fProbeUtf8 : fProbe; }
    // Whether a match within a part of a text is a match of the text: no anchors or word
    // boundaries.
    bool Unanchored() const { return fbUnanchored; }
    // Whether FindIn may look through many lines at once (false for \A and \z and for patterns
    // that switch the multi-line flag).
    bool ScansText() const { return fbScansText; }

    // The first match in aText, one line or column in the form of its file: [aBegin, aEnd).
    bool Find(std::string_view aText, bool aUtf8, size_t& aBegin, size_t& aEnd) const;
    bool Contains(std::string_view aText, bool aUtf8) const;
    // In text of whole lines, each ended by a line feed, from aFrom (a line's start) to aStop:
    // the start of the first match, or nullptr.
    const char* FindIn(const char* aFrom, const char* aStop, bool aUtf8) const;
    // The first match in a text of the program (a cell): [aBegin, aEnd) in UTF-16 units.
    bool FindChars(UStringView aText, size_t& aBegin, size_t& aEnd) const;

    // What the engine's pattern needs of a line, looked for by bytes before the engine runs: the
    // needles (texts found with ASCII letters of either case alike where Folded), which of their
    // sets found in a line let the engine match there, and the covers: sets of needles of which
    // every match holds one. No covers: the engine looks through the text itself.
    struct TNeedle {
        std::string Bytes;
        bool Folded = true;
        // Where its candidates are found (set by SetProbes).
        TProbe Probe;
    };
    struct TPrefilter {
        // Empty Bytes: a needle that cannot be looked for, taken as found.
        std::vector<TNeedle> Needles;
        // By the bit set of the needles found in a line.
        std::vector<bool> Passes;
        std::vector<unsigned> Covers;
        // A needle found is a match (a pattern that is a literal text or alternatives of them).
        bool NeedleIsMatch = false;
        // The text that every match begins with (empty Bytes: none known): where it is found,
        // the engine only needs to look whether a match begins there.
        TNeedle Lead;
    };
    const TPrefilter& Prefilter(bool aUtf8) const { return aUtf8 ? fPrefilterUtf8 : fPrefilter; }

private:
    friend class TTextScan;
    // RE2 takes a lock on each match, so threads that share one object wait on each other: each
    // part of a parallel run matches with a copy of its own, made when it first needs one.
    class TEngines;
    // The engine for the calling thread's part (util/Parallel.h).
    const re2::RE2* Engine(bool aUtf8) const;

    UString fsText;
    TMatchOptions fOptions;
    EKind feKind = EKind::Empty;
    UString fsError;
    std::string fsNeedle;
    std::string fsNeedleUtf8;
    TProbe fProbe;
    TProbe fProbeUtf8;
    bool fbPossible = false;
    bool fbPossibleUtf8 = false;
    bool fbUnanchored = true;
    bool fbScansText = true;
    std::shared_ptr<const TEngines> fUtf8;
    std::shared_ptr<const TEngines> fLatin1;
    TPrefilter fPrefilter;
    TPrefilter fPrefilterUtf8;
};

// Looks through text of whole lines, each ended by a line feed, for the lines where a pattern
// matches, as FindIn does: Next(aFrom) is a place in the line where FindIn(aFrom, aStop) finds
// the pattern. A pattern for the engine with a cover is looked for by the cover's needles first
// (the cover whose needles are rarest in the first part of the text), and the engine runs only
// on the lines where the needles found let it match; grep does the same, since most lines match
// no rule. A pattern whose matches all begin with one text (its lead, as in `user [a-z]+ login`)
// is looked for by it instead, the engine looking only whether a match begins where it is found.
// On a long text the ways are timed on its first part (the engine alone among them), and the
// fastest goes on.
class TTextScan {
public:
    // A scan is used by the thread that makes it (it keeps the engine of its part of a parallel
    // run).
    TTextScan(const TTextPattern& aPattern, bool aUtf8, const char* aFrom, const char* aStop);
    // aFrom: a line's start, not before the one of the last call.
    const char* Next(const char* aFrom);
    // Where the text looked through ends; a scan may begin with a part of the text and be moved
    // on to a later line's start (several patterns then look through a part while it is in the
    // processor's cache).
    void SetStop(const char* aStop);

private:
    const TTextPattern& fPattern;
    bool fbUtf8;
    const char* fStop;
    const TTextPattern::TPrefilter* fFilter = nullptr;
    // How the pattern is looked for: by the engine alone; by its lead, the engine looking
    // whether a match begins where it is found; or by the needles of a cover, the engine looking
    // through each line where they are found.
    enum class EWay { Engine, Lead, Cover };
    EWay feWay = EWay::Engine;
    // The engine of the part of a parallel run that made the scan (util/Parallel.h).
    const re2::RE2* fEngine = nullptr;
    // The needles of the chosen cover, and where each is next found from the last aFrom on
    // (fStop: not found; nullptr: not looked for yet).
    std::vector<size_t> fCover;
    std::vector<const char*> fNext;
    // Whether needles beside the cover tell more about a line.
    bool fbCheckLine = false;
};

} // namespace mirvan
