/*
 * Expands escape tags by repeatedly cutting the text at the next tag mark. Process moves the plain
 * text before the mark to the result, lets MatchTag recognise the tag at the start of the rest,
 * and appends the substitute that MatchTag left in fsSubstitute. Tags are either fixed texts,
 * functions with an argument, or two hexadecimal digits. Positions passed between these methods
 * count from 1, which leaves 0 free for "not found".
 */
#include "util/EscTaggedString.h"

#include "util/Exception.h"
#include "util/Format.h"

namespace mirvan {

std::unique_ptr<TEscTaggedString> TEscTaggedString::sInstance;

int TTagFunction::Parse(const UString& aText, int aStartPos) {
    fsData.clear();
    if (aStartPos < 1) aStartPos = 1;
    for (size_t i = static_cast<size_t>(aStartPos); i <= aText.size(); ++i) {
        if (aText[i - 1] == fcEnd) return static_cast<int>(i);
        fsData.push_back(aText[i - 1]);
    }
    return 0;
}

TEscTaggedString& TEscTaggedString::Instance() {
    if (!sInstance) sInstance = std::make_unique<TEscTaggedString>();
    return *sInstance;
}

// References obtained from Instance() are invalid after this. The next call of Instance() builds a
// new object without the tags that were added to the old one.
void TEscTaggedString::InstanceRelease() { sInstance.reset(); }

UString TEscTaggedString::Transform(const UString& sData) { return Instance().Process(sData); }

void TEscTaggedString::Add(const UString& aTag, const UString& aSubstitute) {
    fTagList.push_back(Tag{aTag, aSubstitute, nullptr});
}

void TEscTaggedString::Add(std::unique_ptr<TTagFunction> aTagFunction) {
    UString tag = aTagFunction->Tag();
    fTagList.push_back(Tag{std::move(tag), {}, std::move(aTagFunction)});
}

void TEscTaggedString::ClearTags() { fTagList.clear(); }

// Returns the position of the tag's last character, or 0 or less when there is no match. The
// candidate begins with the tag mark, so added tags must contain it too. It grows by one character
// a turn, so the shortest matching tag wins; at equal length functions come first, then fixed
// texts, then hexadecimal codes.
int TEscTaggedString::MatchTag(const UString& aRest) {
    UString candidate;
    for (size_t p = 1; p <= aRest.size(); ++p) {
        const UChar c = aRest[p - 1];
        if (c == u' ') return -static_cast<int>(p);
        candidate.push_back(c);
        for (auto& tag : fTagList) {
            if (tag.function && tag.text == candidate) {
                const int end = tag.function->Parse(aRest, static_cast<int>(p) + 1);
                fsSubstitute = tag.function->Data();
                // This is 0 when the end character is absent, which Process reports as an unknown
                // tag.
                return end;
            }
        }
        for (const auto& tag : fTagList) {
            if (!tag.function && tag.text == candidate) {
                fsSubstitute = tag.substitute;
                return static_cast<int>(p);
            }
        }
        // The candidate is the mark and two digits here: "\41" gives 4 * 16 + 1 = 65, the letter
        // A.
        if (candidate.size() == 3 && IsHexDigit(candidate[1]) && IsHexDigit(candidate[2])) {
            fsSubstitute = UString(1, static_cast<UChar>(HexValue(candidate[1]) * 16 +
                                                         HexValue(candidate[2])));
            return 3;
        }
    }
    return 0;
}

UString TEscTaggedString::Process(const UString& aText) {
    fsTarget.clear();
    UString rest = aText;
    for (;;) {
        const size_t pos = rest.find(FTagMark);
        // A single mark at the very end of the text is kept as it is.
        if (pos == UString::npos || pos + 1 == rest.size()) break;
        if (rest[pos + 1] == FTagMark) {
            // Copies up to and including the first mark, then drops both from the rest, so the
            // second cannot start a tag.
            fsTarget.append(rest, 0, pos + 1);
            rest.erase(0, pos + 2);
            continue;
        }
        fsTarget.append(rest, 0, pos);
        rest.erase(0, pos);
        const int n = MatchTag(rest);
        if (n <= 1) {
            fsTarget.clear();
            throw Exception(Format(u"Unknown tag in string \"%s\"!", {rest}));
        }
        rest.erase(0, static_cast<size_t>(n) > rest.size() ? rest.size() : n);
        // The substitute goes to the result and not back into the rest, so tags inside it are not
        // expanded.
        fsTarget += fsSubstitute;
    }
    fsTarget += rest;
    return fsTarget;
}

// Replaces only the tags with this one code and leaves other tags as they are, without raising
// errors for unknown ones.
UString TEscTaggedString::ReplaceHexTag(const UString& sText, uint8_t byHexTag) const {
    UString out;
    out.reserve(sText.size());
    for (size_t i = 0; i < sText.size(); ++i) {
        if (sText[i] == FTagMark && i + 2 < sText.size() && IsHexDigit(sText[i + 1]) &&
            IsHexDigit(sText[i + 2]) &&
            HexValue(sText[i + 1]) * 16 + HexValue(sText[i + 2]) == byHexTag) {
            out.push_back(static_cast<UChar>(byHexTag));
            i += 2;
        } else {
            out.push_back(sText[i]);
        }
    }
    return out;
}

} // namespace mirvan
