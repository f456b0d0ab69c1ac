/*
 * Builds a text from a format and a list of typed arguments in one pass. Each specifier is read in
 * the order flag, width, precision, type letter; the argument is turned into a piece, padded to
 * the width and appended. Arguments are used strictly in order, and surplus ones are ignored. A
 * missing argument, an unknown letter or a text given for a number raises Exception.
 */
#include "util/Format.h"

#include <vector>

#include "util/Exception.h"

namespace mirvan {

UString Format(UStringView f, std::initializer_list<FormatArg> aArgs) {
    const std::vector<FormatArg> args(aArgs);
    UString out;
    size_t argIndex = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != u'%') {
            out.push_back(f[i]);
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool leftAlign = false;
        if (j < f.size() && f[j] == u'-') {
            leftAlign = true;
            ++j;
        }
        // A leading zero is just part of the width: "%05d" pads with spaces, and zeros come only
        // from the precision.
        int width = 0;
        while (j < f.size() && f[j] >= u'0' && f[j] <= u'9') width = width * 10 + (f[j++] - u'0');
        // -1 means that no precision was given; a point without digits means 0, which makes "%.s"
        // empty.
        int precision = -1;
        if (j < f.size() && f[j] == u'.') {
            ++j;
            precision = 0;
            while (j < f.size() && f[j] >= u'0' && f[j] <= u'9')
                precision = precision * 10 + (f[j++] - u'0');
        }
        // The format ended before a type letter was found.
        if (j >= f.size()) throw Exception(u"Format '" + UString(f) + u"' invalid or incompatible with argument");
        const UChar type = f[j];
        if (argIndex >= args.size())
            throw Exception(u"Format '" + UString(f) + u"' invalid or incompatible with argument");
        const auto& arg = args[argIndex++].Value();
        UString piece;
        switch (type) {
        case u's':
        case u'S': {
            if (const auto* s = std::get_if<UString>(&arg)) {
                piece = precision >= 0 && static_cast<size_t>(precision) < s->size()
                            ? s->substr(0, precision)
                            : *s;
            } else {
                // A number is accepted for %s as well and written in decimal; the precision does
                // not apply to it.
                piece = IntToStr(std::get<int64_t>(arg));
            }
            break;
        }
        case u'd':
        case u'D':
        case u'u':
        case u'U':
        case u'x':
        case u'X': {
            const auto* pv = std::get_if<int64_t>(&arg);
            if (pv == nullptr)
                throw Exception(u"Format '" + UString(f) + u"' invalid or incompatible with argument");
            int64_t v = *pv;
            bool neg = false;
            UString digits;
            if (type == u'x' || type == u'X') {
                // Values that fit 32 bits are shown as 32 bits, because the argument was widened
                // to 64: -1 gives FFFFFFFF and not sixteen digits. Values outside that range keep
                // all 64 bits.
                const uint64_t u = (v >= INT32_MIN && v <= UINT32_MAX) ? static_cast<uint32_t>(v)
                                                                       : static_cast<uint64_t>(v);
                digits = IntToHex(u, 1);
            } else if (type == u'u' || type == u'U') {
                const uint64_t u = (v >= INT32_MIN && v <= UINT32_MAX) ? static_cast<uint32_t>(v)
                                                                       : static_cast<uint64_t>(v);
                digits = UIntToStr(u);
            } else {
                neg = v < 0;
                // Negating as unsigned also gives the right magnitude for the lowest int64_t,
                // which has no positive counterpart.
                digits = UIntToStr(neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
            }
            // The precision counts digits without the sign, so the minus is added afterwards:
            // "%.3d" with -5 gives "-005".
            if (precision > 0 && static_cast<int>(digits.size()) < precision)
                digits.insert(0, precision - digits.size(), u'0');
            piece = neg ? u"-" + digits : digits;
            break;
        }
        default:
            throw Exception(u"Format '" + UString(f) + u"' invalid or incompatible with argument");
        }
        // The width is a minimum; longer pieces are not cut.
        if (static_cast<int>(piece.size()) < width) {
            if (leftAlign)
                piece.append(width - piece.size(), u' ');
            else
                piece.insert(0, width - piece.size(), u' ');
        }
        out += piece;
        // j stands on the type letter, and the loop's own step moves past it.
        i = j;
    }
    return out;
}

} // namespace mirvan
