// The ini reader on any bytes: decoding (byte-order marks, UTF-8, the 8-bit code page) and
// parsing, then every kind of read the program makes.

#include "FuzzSupport.h"
#include "settings/QuorvelIniFile.h"
#include "util/Exception.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    const TQuorvelIniFile ini(u"fuzz.ini", bytes);

    // The first line names a section and a key of its own, so that reads also hit what the
    // input wrote and not only the program's names.
    const UString text = TQuorvelIniFile::DecodeFileBytes(bytes);
    const UString first = text.substr(0, text.find_first_of(u"\r\n"));
    const size_t eq = first.find(u'=');
    const UString own = first.substr(0, eq);
    const UString sections[] = {
        u"General",   u"HighlightingColors",
        u"LineTypes", u"LineView",
        own,          first.size() > 2 ? first.substr(1, first.size() - 2) : UString()};
    const UString keys[] = {u"FileFilter", u"FontSize", u"ColumnCount",
                            u"Separator",  u"Headers",  own};
    for (const UString& section : sections) {
        std::vector<UString> entries{u"left over"};
        ini.ReadSectionValues(section, entries);
        for (const UString& entry : entries) {
            const size_t at = entry.find(u'=');
            FUZZ_CHECK(at != UString::npos);
            FUZZ_CHECK(entry.size() - at - 1 <= TQuorvelIniFile::kMaxValueLength);
        }
        for (const UString& key : keys) {
            const UString value = ini.ReadString(section, key, u"\x01");
            FUZZ_CHECK(value.size() <= TQuorvelIniFile::kMaxValueLength);
            // A missing key gives the default.
            if (entries.empty()) FUZZ_CHECK(value == u"\x01");
            (void)ini.ReadInteger(section, key, -7);
            try {
                const UString hex = ini.ReadHexString(section, key, UString());
                FUZZ_CHECK(hex.size() * 2 <= value.size());
            } catch (const Exception&) {
                // An odd length or a pair that is no hexadecimal number.
            }
        }
    }
    return 0;
}
