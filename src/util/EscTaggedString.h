#pragma once
// Replaces escape tags in configuration texts: the tag mark (a backslash) with two hexadecimal
// digits stands for the character with that code; two tag marks stand for one.

#include <cstdint>
#include <memory>
#include <vector>

#include "util/UString.h"

namespace mirvan {

// A tag that takes an argument: the tag text, the argument and an end character.
class TTagFunction {
public:
    TTagFunction(const UString& aStartTag, UChar aEndChr) : fcEnd(aEndChr), FsTag(aStartTag) {}
    virtual ~TTagFunction() = default;

    const UString& Tag() const { return FsTag; }
    // Collects the argument from position aStartPos (from 1) up to the end character; returns the
    // end character's position, or 0 when there is none.
    int Parse(const UString& aText, int aStartPos);
    virtual UString Data() const { return fsData; }

protected:
    UString fsData;

private:
    UChar fcEnd;
    UString FsTag;
};

class TEscTaggedString {
public:
    TEscTaggedString() = default;

    static TEscTaggedString& Instance();
    static void InstanceRelease();
    static UString Transform(const UString& sData);

    UChar TagMark() const { return FTagMark; }
    void SetTagMark(UChar c) { FTagMark = c; }

    UString Process(const UString& aText);
    void Add(const UString& aTag, const UString& aSubstitute);
    void Add(std::unique_ptr<TTagFunction> aTagFunction);
    void ClearTags();
    UString ReplaceHexTag(const UString& sText, uint8_t byHexTag) const;

private:
    struct Tag {
        UString text;
        UString substitute;
        std::unique_ptr<TTagFunction> function;
    };
    int MatchTag(const UString& aRest);

    std::vector<Tag> fTagList;
    UString fsTarget;
    UString fsSubstitute;
    UChar FTagMark = u'\\';

    static std::unique_ptr<TEscTaggedString> sInstance;
};

} // namespace mirvan
