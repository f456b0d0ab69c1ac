#include "model/TextPattern.h"

#include <re2/re2.h>

#include <algorithm>

#include "util/ByteSearch.h"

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
            for (size_t k = i + 2; k < p.size() && p[k] != u')' && p[k] != u':'; ++k)
                if (p[k] == u'm' || p[k] == u's') out.scans = false;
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

} // namespace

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
    auto engine = std::make_shared<const re2::RE2>(utf8, EngineOptions(aOptions, true));
    if (!engine->ok()) {
        // The message as the user's own pattern gives it.
        const re2::RE2 own(ToUtf8(aText), EngineOptions(aOptions, true));
        fsError = FromUtf8(own.ok() ? engine->error() : own.error());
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
        auto latin = std::make_shared<const re2::RE2>(latin1, EngineOptions(aOptions, false));
        if (latin->ok()) {
            fLatin1 = std::move(latin);
            fbPossible = true;
        }
    }
}

bool TTextPattern::Find(std::string_view aText, bool aUtf8, size_t& aBegin, size_t& aEnd) const {
    if (!Possible(aUtf8)) return false;
    const std::string_view needle = Needle(aUtf8);
    const char* hit = nullptr;
    switch (feKind) {
    case EKind::Bytes:
        hit = FindBytes(aText.data(), aText.size(), needle.data(), needle.size());
        break;
    case EKind::FoldedBytes:
        hit = FindBytesFolded(aText.data(), aText.size(), needle.data(), needle.size());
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
        return FindBytes(aText.data(), aText.size(), Needle(aUtf8).data(), Needle(aUtf8).size()) != nullptr;
    case EKind::FoldedBytes:
        return FindBytesFolded(aText.data(), aText.size(), Needle(aUtf8).data(), Needle(aUtf8).size()) != nullptr;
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
        return FindBytes(aFrom, n, Needle(aUtf8).data(), Needle(aUtf8).size());
    case EKind::FoldedBytes:
        return FindBytesFolded(aFrom, n, Needle(aUtf8).data(), Needle(aUtf8).size());
    case EKind::Engine: {
        re2::StringPiece m;
        if (!Engine(aUtf8)->Match(re2::StringPiece(aFrom, n), 0, n, re2::RE2::UNANCHORED, &m, 1)) return nullptr;
        return m.data();
    }
    default:
        return nullptr;
    }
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
