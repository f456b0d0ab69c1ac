#include "model/TextPattern.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>

#include "util/ByteSearch.h"
#include "util/Parallel.h"

namespace mirvan {

UString MatchOptionsText(TMatchOptions aOptions) {
    UString s;
    if (!aOptions.MatchCase) s += u'i';
    if (aOptions.Regex) s += u'r';
    return s;
}

TMatchOptions MatchOptionsFromText(UStringView aText) {
    TMatchOptions o;
    o.MatchCase = aText.find(u'i') == UStringView::npos;
    o.Regex = aText.find(u'r') != UStringView::npos;
    return o;
}

UString MatchOptionsListText(const std::vector<TMatchOptions>& aList) {
    UString s;
    for (TMatchOptions o : aList) s += MatchOptionsText(o) + u";";
    return s;
}

std::vector<TMatchOptions> MatchOptionsListFromText(UStringView aText) {
    std::vector<TMatchOptions> list;
    for (size_t from = 0, end; (end = aText.find(u';', from)) != UStringView::npos; from = end + 1)
        list.push_back(MatchOptionsFromText(aText.substr(from, end - from)));
    return list;
}

namespace {

// What a pattern looks like, read as RE2 reads it, and its form with Unicode \w and \W.
struct TPatternScan {
    UString pattern;
    bool anchored = false;
    bool scans = true;
    // A flag group that may switch case folding on.
    bool folds = false;
};

TPatternScan ScanPattern(UStringView p) {
    TPatternScan out;
    static const UString kWord = u"\\pL\\pN_";
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const UChar c = p[i];
        if (c == u'\\' && i + 1 < p.size()) {
            const UChar n = p[++i];
            if (n == u'Q') {
                // A quoted stretch up to \E is literal.
                const size_t e = p.find(u"\\E", i + 1);
                const size_t stop = e == UStringView::npos ? p.size() : e + 2;
                out.pattern.append(p.substr(i - 1, stop - (i - 1)));
                i = stop - 1;
                continue;
            }
            if (n == u'w' || (n == u'W' && !inClass)) {
                out.pattern += inClass ? kWord : (n == u'w' ? u"[" : u"[^") + kWord + u"]";
                continue;
            }
            if (!inClass && (n == u'b' || n == u'B')) out.anchored = true;
            if (!inClass && (n == u'A' || n == u'z')) out.anchored = true, out.scans = false;
            out.pattern += c;
            out.pattern += n;
            continue;
        }
        if (inClass) {
            if (c == u'[' && i + 1 < p.size() && p[i + 1] == u':') {
                // A named class such as [:alpha:] is copied whole.
                const size_t e = p.find(u":]", i + 2);
                if (e != UStringView::npos) {
                    out.pattern.append(p.substr(i, e + 2 - i));
                    i = e + 1;
                    continue;
                }
            }
            if (c == u']') inClass = false;
            out.pattern += c;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            out.pattern += c;
            // A ']' right after the opening (and its '^') is literal.
            if (i + 1 < p.size() && p[i + 1] == u'^') out.pattern += p[++i];
            if (i + 1 < p.size() && p[i + 1] == u']') out.pattern += p[++i];
            continue;
        }
        if (c == u'^' || c == u'$') out.anchored = true;
        if (c == u'(' && i + 1 < p.size() && p[i + 1] == u'?') {
            // Flags that change what ^ and $ mean keep the pattern to one line at a time.
            for (size_t k = i + 2; k < p.size() && p[k] != u')' && p[k] != u':'; ++k) {
                if (p[k] == u'm' || p[k] == u's') out.scans = false;
                if (p[k] == u'i') out.folds = true;
            }
        }
        out.pattern += c;
    }
    return out;
}

// The pattern in a single-byte code page for RE2's Latin-1 mode. A character the code page lacks
// becomes a line feed, which never matches in a line: "б" matches nothing there, "[бa]" an "a".
std::string Latin1Pattern(const UString& aPattern, const TextCodec& aCodec) {
    std::string out;
    for (size_t i = 0; i < aPattern.size(); ++i) {
        const int b = aCodec.EncodeChar(aPattern[i]);
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        if (aPattern[i] >= 0xD800 && aPattern[i] < 0xDC00 && i + 1 < aPattern.size()) ++i;
        out += "\\n";
    }
    return out;
}

bool IsAscii(const UString& s) {
    return std::all_of(s.begin(), s.end(), [](UChar c) { return c < 0x80; });
}

std::string Lower(std::string s) {
    for (char& c : s) c = FoldAscii(c);
    return s;
}

re2::RE2::Options EngineOptions(TMatchOptions aOptions, bool aUtf8) {
    re2::RE2::Options o;
    o.set_log_errors(false);
    o.set_case_sensitive(aOptions.MatchCase);
    o.set_literal(!aOptions.Regex);
    o.set_never_nl(true);
    o.set_encoding(aUtf8 ? re2::RE2::Options::EncodingUTF8 : re2::RE2::Options::EncodingLatin1);
    return o;
}

re2::StringPiece Piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

// A needle shorter than this is found on nearly every line.
constexpr size_t kMinNeedle = 3;
// Covers are chosen among the subsets of up to this many atoms.
constexpr size_t kMaxAtoms = 8;

// The needle that stands for an atom (lower case, as RE2's filter gives it): the atom where it is
// ASCII. Where 'k' and 's' may stand for the Kelvin sign and the long s of UTF-8 text (matched
// without case, or written in the pattern), the longest stretch of the atom without them.
// Empty where nothing long enough is left.
std::string NeedleOf(const std::string& aAtom, bool aKelvinAndLongS) {
    if (std::any_of(aAtom.begin(), aAtom.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return {};
    std::string best;
    if (!aKelvinAndLongS) {
        best = aAtom;
    } else {
        for (size_t b = 0; b < aAtom.size();) {
            const size_t e = std::min(aAtom.find_first_of("ks", b), aAtom.size());
            if (e - b > best.size()) best = aAtom.substr(b, e - b);
            b = e + 1;
        }
    }
    return best.size() >= kMinNeedle ? best : std::string();
}

// What RE2's filter sees of the pattern: its atoms as needles, which sets of them let a line
// through, and the minimal covers: sets where the filter lets no line through that holds every
// atom but those of the set.
TTextPattern::TPrefilter FindPrefilter(const std::string& aPattern, const re2::RE2::Options& aOptions,
                                       bool aKelvinAndLongS) {
    TTextPattern::TPrefilter out;
    re2::FilteredRE2 filter(static_cast<int>(kMinNeedle));
    int id = 0;
    if (filter.Add(aPattern, aOptions, &id) != re2::RE2::NoError) return out;
    std::vector<std::string> atoms;
    filter.Compile(&atoms);
    if (atoms.empty() || atoms.size() > kMaxAtoms) return out;
    for (const std::string& a : atoms) out.Needles.push_back({NeedleOf(a, aKelvinAndLongS), true, {}});
    const unsigned all = (1u << atoms.size()) - 1;
    out.Passes.resize(all + 1);
    for (unsigned mask = 0; mask <= all; ++mask) {
        std::vector<int> found;
        for (size_t k = 0; k < atoms.size(); ++k)
            if (((mask >> k) & 1) != 0) found.push_back(static_cast<int>(k));
        std::vector<int> passed;
        filter.AllPotentials(found, &passed);
        out.Passes[mask] = !passed.empty();
    }
    for (int size = 1; size <= static_cast<int>(atoms.size()); ++size) {
        for (unsigned mask = 1; mask <= all; ++mask) {
            if (std::popcount(mask) != size) continue;
            if (std::any_of(out.Covers.begin(), out.Covers.end(), [&](unsigned c) { return (c & mask) == c; }))
                continue;
            bool usable = true;
            for (size_t k = 0; k < atoms.size(); ++k)
                if (((mask >> k) & 1) != 0 && out.Needles[k].Bytes.empty()) usable = false;
            if (usable && !out.Passes[all & ~mask]) out.Covers.push_back(mask);
        }
    }
    return out;
}

// The texts of a regular expression that is one literal text or alternatives of them ("ERROR|FATAL",
// ASCII, each long enough to be looked for), else nothing.
std::vector<std::string> LiteralAlternatives(const UString& aPattern) {
    if (!IsAscii(aPattern) || aPattern.find_first_of(u"\\^$.?*+()[]{}") != UString::npos) return {};
    std::vector<std::string> out;
    const std::string text = ToUtf8(aPattern);
    for (size_t b = 0;; ) {
        const size_t e = std::min(text.find('|', b), text.size());
        if (e - b < kMinNeedle || out.size() == kMaxAtoms) return {};
        out.push_back(text.substr(b, e - b));
        if (e == text.size()) return out;
        b = e + 1;
    }
}

// The text that every match of a regular expression begins with: its characters before the first
// operator (one that a repetition follows left out), when the pattern has no alternatives at its
// outer level. Only ASCII characters; with aFolds in lower case, and where aKelvinAndLongS, up to
// the first 'k' or 's' (which may stand for the Kelvin sign and the long s). aCodec: the code
// page whose bytes the text is looked for in, or nullptr for UTF-8. Empty where there is none.
std::string LeadOf(UStringView p, bool aFolds, bool aKelvinAndLongS, const TextCodec* aCodec) {
    // A quoted stretch may hide an alternative.
    if (p.find(u"\\Q") != UStringView::npos) return {};
    int depth = 0;
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const UChar c = p[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (inClass) {
            if (c == u']') inClass = false;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            // A ']' right after the opening (and its '^') is literal.
            if (i + 1 < p.size() && p[i + 1] == u'^') ++i;
            if (i + 1 < p.size() && p[i + 1] == u']') ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u'|' && depth <= 0) {
            return {};
        }
    }
    static constexpr std::u16string_view kOperators = u"\\^$.|?*+()[]{}";
    std::string lead;
    size_t i = 0;
    for (; i < p.size(); ++i) {
        const UChar c = p[i];
        if (c < 0x20 || c >= 0x7F || kOperators.find(c) != std::u16string_view::npos) break;
        if (aCodec != nullptr && aCodec->EncodeChar(c) != static_cast<int>(c)) break;
        if (aFolds && aKelvinAndLongS && (FoldAscii(static_cast<char>(c)) == 'k' || FoldAscii(static_cast<char>(c)) == 's'))
            return lead.size() >= kMinNeedle ? lead : std::string();
        lead.push_back(aFolds ? FoldAscii(static_cast<char>(c)) : static_cast<char>(c));
    }
    // A repetition applies to the character before it.
    if (i < p.size() && !lead.empty() && std::u16string_view(u"?*+{").find(p[i]) != std::u16string_view::npos)
        lead.pop_back();
    return lead.size() >= kMinNeedle ? lead : std::string();
}

void SetProbes(TTextPattern::TPrefilter& aFilter) {
    const auto set = [](TTextPattern::TNeedle& aNeedle) {
        if (aNeedle.Bytes.size() >= 2) aNeedle.Probe = ProbeOf(aNeedle.Bytes.data(), aNeedle.Bytes.size(), aNeedle.Folded);
    };
    for (TTextPattern::TNeedle& needle : aFilter.Needles) set(needle);
    set(aFilter.Lead);
}

} // namespace

class TTextPattern::TEngines {
public:
    TEngines(const std::string& aPattern, const re2::RE2::Options& aOptions)
        : fPattern(aPattern), fOptions(aOptions), fFirst(aPattern, aOptions) {}
    TEngines(const TEngines&) = delete;
    TEngines& operator=(const TEngines&) = delete;
    ~TEngines() {
        for (auto& copy : fCopies) delete copy.load(std::memory_order_relaxed);
    }

    const re2::RE2& First() const { return fFirst; }

    // Parts beyond the copies share one (a part's copy is a matter of speed, not of results).
    const re2::RE2& For(unsigned aPart) const {
        if (aPart == 0) return fFirst;
        std::atomic<const re2::RE2*>& slot = fCopies[(aPart - 1) % kCopies];
        const re2::RE2* copy = slot.load(std::memory_order_acquire);
        if (copy != nullptr) return *copy;
        auto made = std::make_unique<const re2::RE2>(fPattern, fOptions);
        if (!made->ok()) return fFirst;
        if (slot.compare_exchange_strong(copy, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
            return *made.release();
        return *copy;
    }

private:
    static constexpr size_t kCopies = 7;
    const std::string fPattern;
    const re2::RE2::Options fOptions;
    const re2::RE2 fFirst;
    mutable std::array<std::atomic<const re2::RE2*>, kCopies> fCopies{};
};

const re2::RE2* TTextPattern::Engine(bool aUtf8) const {
    const TEngines* engines = aUtf8 ? fUtf8.get() : fLatin1.get();
    return engines != nullptr ? &engines->For(CurrentPart()) : nullptr;
}

TTextPattern::TTextPattern(const UString& aText, TMatchOptions aOptions, const TextCodec& aCodec)
    : fsText(aText), fOptions(aOptions) {
    if (aText.empty()) return;
    const bool encodable = aCodec.Encode(aText, fsNeedle);
    const bool encodableUtf8 = TextCodec::Utf8().Encode(aText, fsNeedleUtf8);
    if (!aOptions.Regex && (aOptions.MatchCase || IsAscii(aText))) {
        feKind = aOptions.MatchCase ? EKind::Bytes : EKind::FoldedBytes;
        // A text with a line feed occurs in no line.
        fbPossible = encodable && fsNeedle.find('\n') == std::string::npos;
        fbPossibleUtf8 = encodableUtf8 && fsNeedleUtf8.find('\n') == std::string::npos;
        if (!aOptions.MatchCase) {
            fsNeedle = Lower(fsNeedle);
            fsNeedleUtf8 = Lower(fsNeedleUtf8);
        }
        fProbe = ProbeOf(fsNeedle.data(), fsNeedle.size(), !aOptions.MatchCase);
        fProbeUtf8 = ProbeOf(fsNeedleUtf8.data(), fsNeedleUtf8.size(), !aOptions.MatchCase);
        return;
    }
    feKind = EKind::Engine;
    std::string utf8, latin1;
    if (aOptions.Regex) {
        const TPatternScan scan = ScanPattern(aText);
        fbUnanchored = !scan.anchored;
        fbScansText = scan.scans;
        // ^ and $ match at every line's ends, so that text of many lines can be looked through.
        utf8 = "(?m)" + ToUtf8(scan.pattern);
        latin1 = "(?m)" + Latin1Pattern(scan.pattern, aCodec);
    } else {
        utf8 = fsNeedleUtf8;
        latin1 = fsNeedle;
    }
    auto engine = std::make_shared<const TEngines>(utf8, EngineOptions(aOptions, true));
    if (!engine->First().ok()) {
        // The message as the user's own pattern gives it.
        const re2::RE2 own(ToUtf8(aText), EngineOptions(aOptions, true));
        fsError = FromUtf8(own.ok() ? engine->First().error() : own.error());
        feKind = EKind::Invalid;
        return;
    }
    fUtf8 = std::move(engine);
    fbPossibleUtf8 = aOptions.Regex || encodableUtf8;
    if (!aCodec.SingleByte()) {
        // A multi-byte code page's files are kept as UTF-8.
        fLatin1 = fUtf8;
        fbPossible = true;
    } else if (aOptions.Regex || encodable) {
        auto latin = std::make_shared<const TEngines>(latin1, EngineOptions(aOptions, false));
        if (latin->First().ok()) {
            fLatin1 = std::move(latin);
            fbPossible = true;
        }
    }
    if (!fbScansText) return;
    const bool folds = !aOptions.MatchCase || (aOptions.Regex && ScanPattern(aText).folds);
    const bool kelvinAndLongS =
        folds || !IsAscii(aText) || (aOptions.Regex && aText.find(u"\\x") != UString::npos);
    const std::vector<std::string> literals = aOptions.Regex ? LiteralAlternatives(aText) : std::vector<std::string>();
    if (!literals.empty()) {
        // Literal texts: a needle found is a match, except where the Kelvin sign or the long s
        // may stand for a 'k' or an 's'.
        bool kOrS = false;
        for (const std::string& literal : literals) {
            fPrefilter.Needles.push_back({folds ? Lower(literal) : literal, folds, {}});
            kOrS = kOrS || fPrefilter.Needles.back().Bytes.find_first_of("ksKS") != std::string::npos;
        }
        fPrefilter.Passes.assign(size_t{1} << literals.size(), true);
        fPrefilter.Passes[0] = false;
        fPrefilter.Covers = {(1u << literals.size()) - 1};
        fPrefilter.NeedleIsMatch = true;
        SetProbes(fPrefilter);
        if (!kelvinAndLongS || !kOrS) {
            fPrefilterUtf8 = fPrefilter;
            return;
        }
    } else if (fLatin1 && fLatin1 != fUtf8) {
        fPrefilter = FindPrefilter(latin1, EngineOptions(aOptions, false), false);
    }
    fPrefilterUtf8 = FindPrefilter(utf8, EngineOptions(aOptions, true), kelvinAndLongS);
    if (aOptions.Regex) {
        const bool foldsLead = !aOptions.MatchCase;
        fPrefilterUtf8.Lead = {LeadOf(aText, foldsLead, kelvinAndLongS, nullptr), foldsLead, {}};
        if (fLatin1 && fLatin1 != fUtf8) fPrefilter.Lead = {LeadOf(aText, foldsLead, false, &aCodec), foldsLead, {}};
    }
    SetProbes(fPrefilter);
    SetProbes(fPrefilterUtf8);
    if (fLatin1 == fUtf8) fPrefilter = fPrefilterUtf8;
}

bool TTextPattern::Find(std::string_view aText, bool aUtf8, size_t& aBegin, size_t& aEnd) const {
    if (!Possible(aUtf8)) return false;
    const std::string_view needle = Needle(aUtf8);
    const char* hit = nullptr;
    switch (feKind) {
    case EKind::Bytes:
        hit = FindBytes(aText.data(), aText.size(), needle.data(), needle.size(), Probe(aUtf8));
        break;
    case EKind::FoldedBytes:
        hit = FindBytesFolded(aText.data(), aText.size(), needle.data(), needle.size(), Probe(aUtf8));
        break;
    case EKind::Engine: {
        re2::StringPiece m;
        if (!Engine(aUtf8)->Match(Piece(aText), 0, aText.size(), re2::RE2::UNANCHORED, &m, 1)) return false;
        aBegin = static_cast<size_t>(m.data() - aText.data());
        aEnd = aBegin + m.size();
        return true;
    }
    default:
        return false;
    }
    if (hit == nullptr) return false;
    aBegin = static_cast<size_t>(hit - aText.data());
    aEnd = aBegin + needle.size();
    return true;
}

bool TTextPattern::Contains(std::string_view aText, bool aUtf8) const {
    if (!Possible(aUtf8)) return false;
    switch (feKind) {
    case EKind::Bytes:
        return FindBytes(aText.data(), aText.size(), Needle(aUtf8).data(), Needle(aUtf8).size(), Probe(aUtf8)) != nullptr;
    case EKind::FoldedBytes:
        return FindBytesFolded(aText.data(), aText.size(), Needle(aUtf8).data(), Needle(aUtf8).size(), Probe(aUtf8)) !=
               nullptr;
    case EKind::Engine:
        return Engine(aUtf8)->Match(Piece(aText), 0, aText.size(), re2::RE2::UNANCHORED, nullptr, 0);
    default:
        return false;
    }
}

const char* TTextPattern::FindIn(const char* aFrom, const char* aStop, bool aUtf8) const {
    if (!Possible(aUtf8) || aFrom >= aStop) return nullptr;
    const auto n = static_cast<size_t>(aStop - aFrom);
    switch (feKind) {
    case EKind::Bytes:
        return FindBytes(aFrom, n, Needle(aUtf8).data(), Needle(aUtf8).size(), Probe(aUtf8));
    case EKind::FoldedBytes:
        return FindBytesFolded(aFrom, n, Needle(aUtf8).data(), Needle(aUtf8).size(), Probe(aUtf8));
    case EKind::Engine: {
        re2::StringPiece m;
        if (!Engine(aUtf8)->Match(re2::StringPiece(aFrom, n), 0, n, re2::RE2::UNANCHORED, &m, 1)) return nullptr;
        return m.data();
    }
    default:
        return nullptr;
    }
}

namespace {
const char* FindNeedle(const TTextPattern::TNeedle& aNeedle, const char* aFrom, const char* aStop) {
    const auto n = static_cast<size_t>(aStop - aFrom);
    return aNeedle.Folded ? FindBytesFolded(aFrom, n, aNeedle.Bytes.data(), aNeedle.Bytes.size(), aNeedle.Probe)
                          : FindBytes(aFrom, n, aNeedle.Bytes.data(), aNeedle.Bytes.size(), aNeedle.Probe);
}

// How many bytes a needle is looked through in the time the engine takes for a line found.
constexpr size_t kBytesPerLineFound = 512;
// The first part of the text, where the needles of the covers are counted to choose one, and
// where the engine alone and the chosen cover are timed against each other in longer texts.
constexpr size_t kSampleBytes = size_t{128} << 10;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

TTextScan::TTextScan(const TTextPattern& aPattern, bool aUtf8, const char* aFrom, const char* aStop)
    : fPattern(aPattern), fbUtf8(aUtf8), fStop(aStop) {
    if (aPattern.Kind() != TTextPattern::EKind::Engine || !aPattern.Possible(aUtf8)) return;
    const TTextPattern::TPrefilter& filter = aPattern.Prefilter(aUtf8);
    const bool lead = !filter.NeedleIsMatch && !filter.Lead.Bytes.empty();
    if (filter.Covers.empty() && !lead) return;
    fFilter = &filter;
    fEngine = aPattern.Engine(aUtf8);
    // Where a match begins, the engine only looks a few bytes on; a cover's needle found lets
    // it look through the whole line.
    feWay = lead ? EWay::Lead : EWay::Cover;
    if (!filter.Covers.empty()) {
        unsigned cover = filter.Covers[0];
        if (filter.Covers.size() > 1) {
            // The cheapest cover on the first part of the text: a look through it per needle,
            // and the engine for each line where a needle is found.
            const char* sampleEnd = aFrom + std::min(kSampleBytes, static_cast<size_t>(aStop - aFrom));
            const size_t sample = static_cast<size_t>(sampleEnd - aFrom);
            std::vector<size_t> lines(filter.Needles.size(), SIZE_MAX);
            size_t best = SIZE_MAX;
            for (unsigned c : filter.Covers) {
                size_t cost = 0;
                for (size_t k = 0; k < filter.Needles.size(); ++k) {
                    if (((c >> k) & 1) == 0) continue;
                    if (lines[k] == SIZE_MAX) {
                        lines[k] = 0;
                        for (const char* p = aFrom; (p = FindNeedle(filter.Needles[k], p, sampleEnd)) != nullptr;) {
                            ++lines[k];
                            const void* nl = std::memchr(p, '\n', static_cast<size_t>(sampleEnd - p));
                            if (nl == nullptr) break;
                            p = static_cast<const char*>(nl) + 1;
                        }
                    }
                    cost += sample / kBytesPerLineFound + lines[k];
                }
                if (cost < best) {
                    best = cost;
                    cover = c;
                }
            }
        }
        for (size_t k = 0; k < filter.Needles.size(); ++k)
            if (((cover >> k) & 1) != 0) fCover.push_back(k);
        fNext.assign(fCover.size(), nullptr);
        fbCheckLine = !filter.NeedleIsMatch && fCover.size() < filter.Needles.size();
    }
    if (filter.NeedleIsMatch || static_cast<size_t>(aStop - aFrom) < 8 * kSampleBytes) return;
    // Where the needles are on many lines the engine alone may be faster (it skips to a
    // pattern's first bytes itself): each way looks through the first part of the text, and the
    // fastest goes on.
    const char* sampleEnd = aFrom + kSampleBytes;
    while (sampleEnd < aStop && sampleEnd[-1] != '\n') ++sampleEnd;
    const auto lookThrough = [&](EWay aWay) {
        TTextScan part(*this);
        part.fStop = sampleEnd;
        part.feWay = aWay;
        const double t0 = Seconds();
        for (const char* p = aFrom; p < sampleEnd && (p = part.Next(p)) != nullptr;) {
            const void* nl = std::memchr(p, '\n', static_cast<size_t>(sampleEnd - p));
            if (nl == nullptr) break;
            p = static_cast<const char*>(nl) + 1;
        }
        return Seconds() - t0;
    };
    double best = lookThrough(EWay::Engine);
    EWay way = EWay::Engine;
    for (const EWay w : {EWay::Lead, EWay::Cover}) {
        if (w == EWay::Lead ? !lead : filter.Covers.empty()) continue;
        const double t = lookThrough(w);
        if (t < best) {
            best = t;
            way = w;
        }
    }
    feWay = way;
}

void TTextScan::SetStop(const char* aStop) {
    for (const char*& next : fNext)
        if (next == fStop) next = nullptr;
    fStop = aStop;
}

const char* TTextScan::Next(const char* aFrom) {
    if (fFilter == nullptr || feWay == EWay::Engine) return fPattern.FindIn(aFrom, fStop, fbUtf8);
    const re2::RE2& engine = *fEngine;
    if (feWay == EWay::Lead) {
        // Every match begins with the lead, so the first place of the lead where a match begins
        // is where FindIn finds the first match. What the pattern asserts after the lead's first
        // byte looks back no further than that byte.
        for (const char* p = aFrom; p < fStop;) {
            const char* found = FindNeedle(fFilter->Lead, p, fStop);
            if (found == nullptr) return nullptr;
            const auto n = static_cast<size_t>(fStop - found);
            if (engine.Match(re2::StringPiece(found, n), 0, n, re2::RE2::ANCHOR_START, nullptr, 0)) return found;
            p = found + 1;
        }
        return nullptr;
    }
    const std::vector<TTextPattern::TNeedle>& needles = fFilter->Needles;
    while (aFrom < fStop) {
        const char* found = fStop;
        for (size_t k = 0; k < fNext.size(); ++k) {
            if (fNext[k] == nullptr || (fNext[k] < aFrom && fNext[k] != fStop)) {
                const char* hit = FindNeedle(needles[fCover[k]], aFrom, fStop);
                fNext[k] = hit != nullptr ? hit : fStop;
            }
            found = std::min(found, fNext[k]);
        }
        if (found == fStop) return nullptr;
        if (fFilter->NeedleIsMatch) return found;
        const char* lineStart = found;
        while (lineStart > aFrom && lineStart[-1] != '\n') --lineStart;
        const void* after = std::memchr(found, '\n', static_cast<size_t>(fStop - found));
        const char* lineEnd = after != nullptr ? static_cast<const char*>(after) : fStop;
        bool passes = true;
        if (fbCheckLine) {
            // The needles in the line, those that cannot be looked for taken as found.
            unsigned mask = 0;
            for (size_t k = 0; k < needles.size(); ++k)
                if (needles[k].Bytes.empty() || FindNeedle(needles[k], lineStart, lineEnd) != nullptr) mask |= 1u << k;
            passes = fFilter->Passes[mask];
        }
        const auto n = static_cast<size_t>(lineEnd - lineStart);
        if (passes && engine.Match(re2::StringPiece(lineStart, n), 0, n, re2::RE2::UNANCHORED, nullptr, 0))
            return lineStart;
        aFrom = lineEnd + 1;
    }
    return nullptr;
}

bool TTextPattern::FindChars(UStringView aText, size_t& aBegin, size_t& aEnd) const {
    const std::string utf8 = ToUtf8(aText);
    size_t b = 0, e = 0;
    if (!Find(utf8, true, b, e)) return false;
    // Byte offsets to UTF-16 units: a lead byte of four bytes makes two units.
    const auto units = [&](size_t bytes) {
        size_t u = 0;
        for (size_t k = 0; k < bytes; ++k) {
            const auto c = static_cast<unsigned char>(utf8[k]);
            if ((c & 0xC0) != 0x80) u += c >= 0xF0 ? 2 : 1;
        }
        return u;
    };
    aBegin = units(b);
    aEnd = units(e);
    return true;
}

} // namespace mirvan
