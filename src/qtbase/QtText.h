#pragma once
// Conversions between the core's UTF-16 text and Qt's.

#include <QColor>
#include <QString>
#include <cstdint>

#include "util/UString.h"

namespace mirvan {

inline QString QStr(UStringView s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// A colour value of the program: red in the lowest byte, then green, then blue.
inline QColor QColorOf(uint32_t aColor) { return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF); }

inline UString UStr(const QString& s) {
    return UString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<size_t>(s.size()));
}

} // namespace mirvan
