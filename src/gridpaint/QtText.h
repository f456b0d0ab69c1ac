#pragma once
// Conversions between the core's UTF-16 text and Qt's.

#include <QString>

#include "util/UString.h"

namespace mirvan {

inline QString QStr(UStringView s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

inline UString UStr(const QString& s) {
    return UString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<size_t>(s.size()));
}

} // namespace mirvan
