/*
 * Orders texts by a locale's collation and prepares weights per character that reproduce this
 * order through byte comparisons. On Windows the system compares and no weights are offered;
 * elsewhere ICU compares, and Weights ranks the collation elements of the characters at hand into
 * single bytes. Weighers look up the same rank maps, so their output can be compared with
 * sequences put together from the tables. Lifetimes are linked: the weights borrow the collator of
 * the TCollator that made them, and a weigher refers to the maps inside its weights, so each must
 * outlive what was made from it.
 */
#include "platform/Collation.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#endif

namespace mirvan {

std::string TCollator::LocaleFromEnvironment() {
    // The first variable that is set and not empty decides, so LC_ALL wins over LC_COLLATE, and
    // both win over LANG.
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v == nullptr || *v == '\0') continue;
        std::string name(v);
        // Cuts off the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8"
        // becomes "C", which the next line turns into the root order.
        name = name.substr(0, name.find_first_of(".@"));
        if (name == "C" || name == "POSIX") return std::string();
        return name;
    }
    return std::string();
}

const TCollator& TCollator::User() {
    static const TCollator collator(LocaleFromEnvironment());
    return collator;
}

TCollationWeights::TCollationWeights() = default;
TCollationWeights::~TCollationWeights() = default;

// Low characters take one table access, the rest a binary search that relies on fChars being
// sorted. The pointer leads into fChars and is valid as long as the weights exist.
const TCollationWeights::Entry* TCollationWeights::ForChar(UChar c) const {
    if (c < 256) return fLowChar[c] < 0 ? nullptr : &fChars[static_cast<size_t>(fLowChar[c])].second;
    const auto it = std::lower_bound(fChars.begin(), fChars.end(), c,
                                     [](const auto& e, UChar v) { return e.first < v; });
    return it != fChars.end() && it->first == c ? &it->second : nullptr;
}

#ifdef _WIN32

// Empty, as the system keeps the collation data, but the unique_ptr members need a complete type
// to delete.
struct TCollator::Impl {};
struct TCollationWeights::Impl {};

TCollator::TCollator(const std::string& aLocale) : fsLocale(aLocale) {}
TCollator::~TCollator() = default;

namespace {
// Compares in the user's system locale; the name given to the constructor only serves LocaleName
// here.
int CompareWindows(UStringView a, UStringView b, DWORD aFlags) {
    const int r = CompareStringW(LOCALE_USER_DEFAULT, aFlags,
                                 reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                 reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()));
    return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}
} // namespace

int TCollator::Compare(UStringView a, UStringView b) const { return CompareWindows(a, b, NORM_IGNORECASE); }

int TCollator::ComparePrimary(UStringView a, UStringView b) const {
    return CompareWindows(a, b, NORM_IGNORECASE | NORM_IGNORENONSPACE);
}

std::unique_ptr<TCollationWeights> TCollator::Weights(const TextCodec&, UStringView) const { return nullptr; }

std::unique_ptr<TCollationWeights::Weigher> TCollationWeights::NewWeigher() const { return nullptr; }

#else

struct TCollator::Impl {
    UCollator* collator = nullptr;
    // The same at primary strength.
    UCollator* primary = nullptr;
    // The primary collator is a clone with a handle of its own, so both are closed.
    ~Impl() {
        if (collator) ucol_close(collator);
        if (primary) ucol_close(primary);
    }
};

namespace {
UCollator* OpenCollator(const std::string& aLocale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(aLocale.c_str(), &status);
    if (U_FAILURE(status)) {
        // ICU functions do nothing when handed a failed status, so it is reset before the root
        // order is tried instead.
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);
    }
    // Secondary strength: accents count, letter case does not.
    ucol_setStrength(c, UCOL_SECONDARY);
    return c;
}

struct CollationElement {
    uint32_t primary;
    uint16_t secondary;
};

// The collation elements of a text, with each element's full primary and secondary weights
// (the library hands long weights out in two halves).
bool Elements(const UCollator* c, UStringView text, std::vector<CollationElement>& out) {
    out.clear();
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(c, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    for (;;) {
        const int32_t ce = ucol_next(it, &status);
        if (ce == UCOL_NULLORDER || U_FAILURE(status)) break;
        const auto u = static_cast<uint32_t>(ce);
        // Both bits set mark the second half of a long weight, which belongs below the first. For
        // example 0x2A000500 followed by 0x340007C0 gives one element with primary 0x2A003400 and
        // secondary 0x0507.
        if ((u & 0xC0) == 0xC0 && !out.empty()) {
            out.back().primary |= u >> 16;
            out.back().secondary = static_cast<uint16_t>(out.back().secondary | ((u >> 8) & 0xFF));
            continue;
        }
        // The low byte, which carries the case weight, is dropped because letter case does not
        // count.
        out.push_back({u & 0xFFFF0000u, static_cast<uint16_t>(((u >> 8) & 0xFF) << 8)});
    }
    ucol_closeElements(it);
    return U_SUCCESS(status);
}
} // namespace

struct TCollationWeights::Impl {
    // Borrowed from the TCollator and not closed here.
    const UCollator* collator = nullptr;
    std::map<uint32_t, uint8_t> primaryRank;
    std::map<uint16_t, uint8_t> secondaryRank;
};

namespace {
// Has its own clone of the collator and a scratch buffer that each call overwrites, which is why
// threads cannot share one. When the clone is null, WeighText returns false for every text.
class IcuWeigher : public TCollationWeights::Weigher {
public:
    IcuWeigher(const UCollator* c, const std::map<uint32_t, uint8_t>& p, const std::map<uint16_t, uint8_t>& s)
        : fPrimary(p), fSecondary(s) {
        UErrorCode status = U_ZERO_ERROR;
        fCollator = ucol_clone(c, &status);
    }
    ~IcuWeigher() override {
        if (fCollator) ucol_close(fCollator);
    }
    // A zero weight means that the element does not count at that level and adds nothing: a
    // combining accent has no primary weight and only lengthens the secondary sequence. On false
    // the two vectors may be partly filled.
    bool WeighText(UStringView aText, std::vector<uint8_t>& aPrimary, std::vector<uint8_t>& aSecondary) override {
        aPrimary.clear();
        aSecondary.clear();
        if (fCollator == nullptr || !Elements(fCollator, aText, fElements)) return false;
        for (const auto& e : fElements) {
            if (e.primary != 0) {
                const auto it = fPrimary.find(e.primary);
                if (it == fPrimary.end()) return false;
                aPrimary.push_back(it->second);
            }
            if (e.secondary != 0) {
                const auto it = fSecondary.find(e.secondary);
                if (it == fSecondary.end()) return false;
                aSecondary.push_back(it->second);
            }
        }
        return true;
    }

private:
    UCollator* fCollator = nullptr;
    const std::map<uint32_t, uint8_t>& fPrimary;
    const std::map<uint16_t, uint8_t>& fSecondary;
    std::vector<CollationElement> fElements;
};
} // namespace

std::unique_ptr<TCollationWeights::Weigher> TCollationWeights::NewWeigher() const {
    return std::make_unique<IcuWeigher>(fImpl->collator, fImpl->primaryRank, fImpl->secondaryRank);
}

TCollator::TCollator(const std::string& aLocale) : fImpl(std::make_unique<Impl>()), fsLocale(aLocale) {
    fImpl->collator = OpenCollator(aLocale);
    UErrorCode status = U_ZERO_ERROR;
    // If cloning fails, ComparePrimary falls back to the full collator, and accents then count
    // there too.
    fImpl->primary = ucol_clone(fImpl->collator, &status);
    if (U_FAILURE(status)) fImpl->primary = nullptr;
    if (fImpl->primary) ucol_setStrength(fImpl->primary, UCOL_PRIMARY);
}

TCollator::~TCollator() = default;

int TCollator::Compare(UStringView a, UStringView b) const {
    const UCollationResult r = ucol_strcoll(fImpl->collator, a.data(), static_cast<int32_t>(a.size()),
                                            b.data(), static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int TCollator::ComparePrimary(UStringView a, UStringView b) const {
    const UCollator* c = fImpl->primary != nullptr ? fImpl->primary : fImpl->collator;
    const UCollationResult r = ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Works in two passes, as a rank is only known once all weights are: first the elements of every
// relevant character and contraction are gathered, then the distinct weights are numbered and the
// entries filled. Returns null for a multi-byte codec, for an order that depends on more than
// single characters, or when the weights don't fit into a byte.
std::unique_ptr<TCollationWeights> TCollator::Weights(const TextCodec& aCodec, UStringView aExtraChars) const {
    const UCollator* c = fImpl->collator;
    if (!aCodec.SingleByte()) return nullptr;
    // Orders that no per-character weights can reproduce.
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON ||
        ucol_getAttribute(c, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED ||
        ucol_getAttribute(c, UCOL_CASE_LEVEL, &status) == UCOL_ON || U_FAILURE(status))
        return nullptr;

    std::set<UChar> relevant;
    for (int b = 0; b < 256; ++b) relevant.insert(aCodec.DecodeByte(static_cast<unsigned char>(b)));
    for (UChar ch : aExtraChars) relevant.insert(ch);

    // Contractions among the relevant characters: their later characters make a text "whole".
    std::set<UChar> whole;
    std::vector<std::vector<CollationElement>> contractionElements;
    {
        USet* contractions = uset_openEmpty();
        status = U_ZERO_ERROR;
        ucol_getContractionsAndExpansions(c, contractions, nullptr, true, &status);
        const int32_t n = U_SUCCESS(status) ? uset_getItemCount(contractions) : 0;
        std::vector<UChar> buf(256);
        for (int32_t i = 0; i < n; ++i) {
            UChar32 start = 0, end = 0;
            status = U_ZERO_ERROR;
            const int32_t len = uset_getItem(contractions, i, &start, &end, buf.data(),
                                             static_cast<int32_t>(buf.size()), &status);
            // The length is 0 for an item that is a range of characters, so only real strings go
            // on.
            if (len <= 1 || U_FAILURE(status)) continue;
            // A contraction with a character outside the relevant ones cannot occur in the texts.
            if (!std::all_of(buf.begin(), buf.begin() + len, [&](UChar ch) { return relevant.count(ch) > 0; }))
                continue;
            // The first character is left unmarked, since a text with the contraction also holds
            // the later ones. With "ch" only "h" is marked, and a text with "c" but no "h" still
            // uses the fast tables.
            for (int32_t k = 1; k < len; ++k) whole.insert(buf[k]);
            std::vector<CollationElement> e;
            // A contraction can have weights that none of its characters has alone. They need
            // ranks too, or WeighText would reject the very texts it is meant for.
            if (Elements(c, UStringView(buf.data(), len), e)) contractionElements.push_back(std::move(e));
        }
        uset_close(contractions);
    }

    std::map<UChar, std::vector<CollationElement>> elements;
    std::set<uint32_t> primaries;
    std::set<uint16_t> secondaries;
    for (UChar ch : relevant) {
        std::vector<CollationElement> e;
        if (!Elements(c, UStringView(&ch, 1), e)) return nullptr;
        for (const auto& x : e) {
            if (x.primary) primaries.insert(x.primary);
            if (x.secondary) secondaries.insert(x.secondary);
        }
        elements.emplace(ch, std::move(e));
    }
    for (const auto& list : contractionElements) {
        for (const auto& x : list) {
            if (x.primary) primaries.insert(x.primary);
            if (x.secondary) secondaries.insert(x.secondary);
        }
    }
    // Ranks from above the end of a column on.
    constexpr size_t kRanks = 255 - TCollationWeights::kColumnEnd;
    // With kColumnEnd at 1 there are 254 ranks, 2 to 255; one weight more would wrap the uint8_t
    // counter to 0, which ends a sequence.
    if (primaries.size() > kRanks || secondaries.size() > kRanks) return nullptr;

    auto w = std::unique_ptr<TCollationWeights>(new TCollationWeights());
    w->fImpl = std::make_unique<TCollationWeights::Impl>();
    w->fImpl->collator = c;
    uint8_t rank = TCollationWeights::kColumnEnd + 1;
    // The sets iterate in ascending order, so ranks compare as the weights do: secondaries 0x0500,
    // 0x0507 and 0x8600 would become 2, 3 and 4.
    for (uint32_t p : primaries) w->fImpl->primaryRank[p] = rank++;
    rank = TCollationWeights::kColumnEnd + 1;
    for (uint16_t s : secondaries) w->fImpl->secondaryRank[s] = rank++;
    status = U_ZERO_ERROR;
    w->fbBackwardSecondary = ucol_getAttribute(c, UCOL_FRENCH_COLLATION, &status) == UCOL_ON;

    // A character with more than kMaxElements nonzero weights at one level does not fit. Its entry
    // is then cut short and marked whole, so its ranks must not be used and the text goes to a
    // Weigher.
    const auto makeEntry = [&](UChar ch) {
        TCollationWeights::Entry entry;
        entry.whole = whole.count(ch) > 0;
        for (const auto& x : elements[ch]) {
            if (x.primary) {
                if (entry.primaryCount == TCollationWeights::kMaxElements) {
                    entry.whole = true;
                    break;
                }
                entry.primary[entry.primaryCount++] = w->fImpl->primaryRank[x.primary];
            }
            if (x.secondary) {
                if (entry.secondaryCount == TCollationWeights::kMaxElements) {
                    entry.whole = true;
                    break;
                }
                entry.secondary[entry.secondaryCount++] = w->fImpl->secondaryRank[x.secondary];
            }
        }
        return entry;
    };
    for (int b = 0; b < 256; ++b) w->fByte[b] = makeEntry(aCodec.DecodeByte(static_cast<unsigned char>(b)));
    // The set yields its characters in ascending order, which keeps fChars sorted for ForChar.
    for (UChar ch : relevant) w->fChars.emplace_back(ch, makeEntry(ch));
    // Stays -1 for a low character that was not prepared, such as U+0080 with Windows-1252, unless
    // aExtraChars holds it.
    w->fLowChar.fill(-1);
    for (size_t i = 0; i < w->fChars.size(); ++i)
        if (w->fChars[i].first < 256) w->fLowChar[w->fChars[i].first] = static_cast<int16_t>(i);
    return w;
}

#endif

} // namespace mirvan
