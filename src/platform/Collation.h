#pragma once
// Locale-aware comparison of texts without regard to letter case, as the line table sorts and
// the names of added files are ordered.
//
// Sorting millions of lines with one library compare per pair would take minutes. When the
// user's collation can be reproduced from per-character weights (no contraction among the
// characters at hand, no numeric or shifted ordering), every character of a line's 8-bit code
// page maps to a short sequence of primary and secondary weights, ranked into single bytes, and
// two texts compare as their primary sequences, then their secondary sequences. Texts that hold a
// character taking part in a contraction are weighed by the library as a whole, in the same
// ranks, so the order stays exactly the library's.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "util/UString.h"

namespace mirvan {

class TCollationWeights;

class TCollator {
public:
    // The collation of the user's locale (LC_ALL, LC_COLLATE, LANG; the root order when unset or
    // "C"), ignoring case.
    static const TCollator& User();
    // aLocale: a locale name such as "de_DE"; empty for the root order.
    explicit TCollator(const std::string& aLocale);
    ~TCollator();
    TCollator(const TCollator&) = delete;
    TCollator& operator=(const TCollator&) = delete;

    // -1, 0 or 1.
    int Compare(UStringView a, UStringView b) const;
    // The same by the base letters alone: accents do not count either.
    int ComparePrimary(UStringView a, UStringView b) const;
    const std::string& LocaleName() const { return fsLocale; }

    // Weights for the given code page and the further characters that texts may hold; null when
    // this collation cannot be reproduced from them.
    std::unique_ptr<TCollationWeights> Weights(const TextCodec& aCodec, UStringView aExtraChars) const;

    // The locale name from the environment as the collation library understands it.
    static std::string LocaleFromEnvironment();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
    std::string fsLocale;
};

// Primary and secondary weights of characters, each ranked into one byte (0 ends a sequence).
class TCollationWeights {
public:
    static constexpr int kMaxElements = 4;
    // Below the weights of every character, primary and secondary: stands where a sort column
    // ends, so that the texts of the columns compare in turn, a text before those it begins.
    static constexpr uint8_t kColumnEnd = 1;
    struct Entry {
        uint8_t primaryCount = 0;
        uint8_t secondaryCount = 0;
        // The character takes part in a contraction: texts holding it are weighed as a whole.
        bool whole = false;
        uint8_t primary[kMaxElements] = {};
        uint8_t secondary[kMaxElements] = {};
    };

    const Entry& ForByte(unsigned char b) const { return fByte[b]; }
    // Characters outside the code page's bytes; null when the character was not prepared.
    const Entry* ForChar(UChar c) const;
    // Secondary weights compare from the end of the text (French accent order).
    bool BackwardSecondary() const { return fbBackwardSecondary; }

    // Weighs whole texts through the collation library; one per thread.
    class Weigher {
    public:
        virtual ~Weigher() = default;
        // False when the text met a weight outside the ranks (the caller then compares with
        // TCollator::Compare).
        virtual bool WeighText(UStringView aText, std::vector<uint8_t>& aPrimary,
                               std::vector<uint8_t>& aSecondary) = 0;
    };
    std::unique_ptr<Weigher> NewWeigher() const;

    ~TCollationWeights();

private:
    friend class TCollator;
    TCollationWeights();
    struct Impl;
    std::unique_ptr<Impl> fImpl;
    std::array<Entry, 256> fByte{};
    std::vector<std::pair<UChar, Entry>> fChars;  // sorted by character
    std::array<int16_t, 256> fLowChar{};          // index into fChars for characters below 256
    bool fbBackwardSecondary = false;
};

} // namespace mirvan
