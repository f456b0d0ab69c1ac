/*
 * Sorts log lines into line types by the first criterion found in them, and keeps the texts of
 * each file's table row. Criteria are prepared once as bytes in the code page and in UTF-8, or as
 * patterns when they have options; MatchBytes tests one line against them, while TLineTypeScan
 * goes through a text in order and remembers where each criterion comes next. Counts reach a row
 * either from the counters of the shared line types or as differences to the numbers already
 * shown. In a row the id, name and line count come first, and the line types follow from column 3.
 */
#include "model/LogFileInfo.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/Collation.h"
#include "settings/IniFileIo.h"
#include "util/ByteSearch.h"
#include "util/EscTaggedString.h"
#include "util/MsgExceptions.h"

namespace mirvan {

TLineType::TLineType(const UString& aName, const UString& aCriterion)
    : FsName(aName), FsCriterion(TEscTaggedString::Transform(aCriterion)) {
    const size_t slash = aName.rfind(u'/');
    // A slash at the very end has no letters after it, so the name keeps it.
    if (slash == UString::npos || slash + 1 >= aName.size()) return;
    const UStringView letters = UStringView(aName).substr(slash + 1);
    // One other letter makes the slash part of the name: "In/Out" stays whole, while "Errors/ri"
    // is cut at 6 to "Errors".
    if (!std::all_of(letters.begin(), letters.end(), [](UChar c) { return c == u'i' || c == u'r'; })) return;
    fOptions = MatchOptionsFromText(letters);
    FsName.resize(slash);
}

TLineTypeList::TLineTypeList(const TIniFileIo& aIni) : TLineTypeList(aIni.LineTypeList()) {}

TLineTypeList::TLineTypeList(const std::vector<UString>& aEntries) {
    for (const UString& entry : aEntries) {
        const auto [name, criterion] = TIniFileIo::SplitEntry(entry);
        fList.push_back(std::make_unique<TLineType>(name, criterion));
    }
    PrepareForBytes(TextCodec::Ansi());
}

void TLineTypeList::PrepareForBytes(const TextCodec& aCodec) {
    // These lists run parallel to fList, one entry per type even when it has no bytes or pattern,
    // because matching uses one index for them all.
    fEncoded.assign(fList.size(), std::string());
    fEncodable.assign(fList.size(), false);
    fEncodedUtf8.assign(fList.size(), std::string());
    fEncodableUtf8.assign(fList.size(), false);
    fPatterns.assign(fList.size(), nullptr);
    for (size_t i = 0; i < fList.size(); ++i) {
        const UString& c = fList[i]->Criterion();
        if (!fList[i]->Options().IsDefault())
            fPatterns[i] = std::make_shared<const TTextPattern>(c, fList[i]->Options(), aCodec);
        // An empty criterion is marked as not encodable; otherwise a search for zero bytes could
        // claim lines for its type.
        fEncodable[i] = !c.empty() && aCodec.Encode(c, fEncoded[i]);
        fEncodableUtf8[i] = !c.empty() && TextCodec::Utf8().Encode(c, fEncodedUtf8[i]);
    }
}

// Works on characters, not bytes, and stops at the first type that fits, so a line is counted once
// at most and the order of the types decides.
void TLineTypeList::Count(const UString& aLine) {
    for (size_t i = 0; i < fList.size(); ++i) {
        TLineType* type = fList[i].get();
        const UString& c = type->Criterion();
        size_t b = 0, e = 0;
        if (i < fPatterns.size() && fPatterns[i] ? fPatterns[i]->FindChars(aLine, b, e)
                                                 : !c.empty() && aLine.find(c) != UString::npos) {
            type->IncCounter();
            return;
        }
    }
}

int TLineTypeList::MatchBytes(std::string_view aLineText, bool aUtf8) const {
    const std::vector<std::string>& encoded = aUtf8 ? fEncodedUtf8 : fEncoded;
    const std::vector<bool>& encodable = aUtf8 ? fEncodableUtf8 : fEncodable;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (fPatterns[i]) {
            if (fPatterns[i]->Contains(aLineText, aUtf8)) return static_cast<int>(i);
            // A type with a pattern is decided by the pattern alone; its plain bytes would ignore
            // the options.
            continue;
        }
        if (encodable[i] &&
            FindBytes(aLineText.data(), aLineText.size(), encoded[i].data(), encoded[i].size()) != nullptr)
            return static_cast<int>(i);
    }
    return -1;
}

TLineTypeScan::TLineTypeScan(const TLineTypeList& aTypes, bool aUtf8, const char* aTextEnd)
    : fTypes(aTypes), fbUtf8(aUtf8), fTextEnd(aTextEnd), fLooks(aTypes.fEncoded.size()) {
    const std::vector<std::string>& encoded = aUtf8 ? aTypes.fEncodedUtf8 : aTypes.fEncoded;
    const std::vector<bool>& encodable = aUtf8 ? aTypes.fEncodableUtf8 : aTypes.fEncodable;
    for (size_t i = 0; i < fLooks.size(); ++i) {
        // Types skipped here keep a null text, which sends TypeOf to the line-by-line test.
        // One-byte criteria are among them.
        if (aTypes.fPatterns[i] || !encodable[i] || encoded[i].size() < 2) continue;
        fLooks[i].text = &encoded[i];
        fLooks[i].probe = ProbeOf(encoded[i].data(), encoded[i].size(), false);
    }
}

int TLineTypeScan::TypeOf(const char* aBegin, const char* aEnd) {
    const std::string_view line(aBegin, static_cast<size_t>(aEnd - aBegin));
    const std::vector<std::string>& encoded = fbUtf8 ? fTypes.fEncodedUtf8 : fTypes.fEncoded;
    const std::vector<bool>& encodable = fbUtf8 ? fTypes.fEncodableUtf8 : fTypes.fEncodable;
    for (size_t i = 0; i < fLooks.size(); ++i) {
        Look& look = fLooks[i];
        if (look.text == nullptr) {
            if (fTypes.fPatterns[i] ? fTypes.fPatterns[i]->Contains(line, fbUtf8)
                                    : encodable[i] && FindBytes(line.data(), line.size(), encoded[i].data(),
                                                                encoded[i].size()) != nullptr)
                return static_cast<int>(i);
            continue;
        }
        // The search runs from this line to the end of the whole text, and its result serves later
        // lines until they have passed it. With a find at offset 500, lines that end by 500 cost
        // one comparison, the line [480, 520) gets the type, and a line from 521 on searches anew.
        if (look.next == nullptr || look.next < aBegin) {
            // A text holds no line feed: each place where it is found lies in one line.
            const char* at = FindBytes(aBegin, static_cast<size_t>(fTextEnd - aBegin), look.text->data(),
                                       look.text->size(), look.probe);
            // The text's end stands for "nowhere further": no line begins after it or ends beyond
            // it, so this type is neither searched for nor matched again.
            look.next = at != nullptr ? at : fTextEnd;
        }
        if (look.next < aEnd) return static_cast<int>(i);
    }
    return -1;
}

TLineType& TLineTypeList::GetLineType(int aIndex) {
    if (aIndex < 0 || aIndex >= NumberOfLineTypes())
        throw EMsg(0x020100 + static_cast<uint32_t>(NumberOfLineTypes()), aIndex);
    return *fList[static_cast<size_t>(aIndex)];
}

TLogFileInfo::TLogFileInfo(TLineTypeList& aLineCounter) : fLineCounter(&aLineCounter) {}

// An index past the end appends one column, wherever the index points. A new row must therefore be
// filled in order: id, name, line count, then the line types.
void TLogFileInfo::SetColumn(int aIndex, const UString& aText) {
    if (aIndex >= 0 && aIndex < ColumnCount())
        fslColumns[static_cast<size_t>(aIndex)] = aText;
    else
        fslColumns.push_back(aText);
}

void TLogFileInfo::SetFileId(UChar c) {
    FcFileId = c;
    SetColumn(0, UString(1, c));
}

void TLogFileInfo::SetFileName(const UString& s) {
    FsFileName = s;
    SetColumn(1, s);
}

void TLogFileInfo::SetLineCount(int32_t n) {
    FiLineCount = n;
    SetColumn(2, IntToStr(n));
}

void TLogFileInfo::SetChanged(bool b) {
    if (b) {
        // The mark is added once, however often the file is reported as changed.
        if (!FbChanged) {
            SetColumn(1, FsFileName + u"*");
            FbChanged = true;
        }
        return;
    }
    // The row keeps showing the old count until a new one is written.
    FiLineCount = 0;
    if (FbChanged) {
        SetColumn(1, FsFileName);
        FbChanged = false;
    }
}

void TLogFileInfo::InitHeaderObject() {
    fslColumns.clear();
    // This id lies below "A", so GetNextFileId on the header gives "A" to the first file.
    FcFileId = u'#';
    fslColumns = {u"#", u"File Name", u"Line Count"};
    for (int i = 0; i < fLineCounter->NumberOfLineTypes(); ++i)
        fslColumns.push_back(fLineCounter->GetLineType(i).Name());
}

UChar TLogFileInfo::GetNextFileId() const {
    if (FcFileId < u'A') return u'A';
    if (FcFileId >= kLastFileId) return 0;
    UChar next = static_cast<UChar>(FcFileId + 1);
    // A surrogate is no character on its own.
    if (next >= 0xD800 && next <= 0xDFFF) next = 0xE000;
    return next;
}

void TLogFileInfo::ApplyLineTypes() {
    for (int i = 0; i < fLineCounter->NumberOfLineTypes(); ++i) {
        TLineType& type = fLineCounter->GetLineType(i);
        SetColumn(3 + i, UIntToStr(type.Counter()));
        // The counters belong to the list that the records share; without the reset, the next
        // file's row would include this file's lines.
        type.ResetCounter();
    }
}

void TLogFileInfo::AddLineTypeCounts(const std::vector<int64_t>& aCounts) {
    for (size_t i = 0; i < aCounts.size() && static_cast<int>(i) < fLineCounter->NumberOfLineTypes(); ++i) {
        if (aCounts[i] == 0) continue;
        const int column = 3 + static_cast<int>(i);
        // The row's text is the only store of the count, so it is read back digit by digit. Text
        // that is no number, such as the "?" of a missing column, counts as 0. A shown "12" with a
        // difference of -1 becomes "11", and the result never falls below 0.
        int64_t count = 0;
        for (const UChar c : GetColumn(column)) {
            if (c < u'0' || c > u'9') {
                count = 0;
                break;
            }
            count = count * 10 + (c - u'0');
        }
        SetColumn(column, IntToStr(std::max<int64_t>(0, count + aCounts[i])));
    }
}

UString TLogFileInfo::GetColumn(int aIndex) const {
    if (aIndex < 0 || aIndex >= ColumnCount()) return u"?";
    return fslColumns[static_cast<size_t>(aIndex)];
}

void SortNamesForAdding(std::vector<UString>& aNames) {
    const TCollator& collator = TCollator::User();
    // Names that the collation holds equal keep the order in which they came.
    std::stable_sort(aNames.begin(), aNames.end(),
                     [&](const UString& a, const UString& b) { return collator.Compare(a, b) < 0; });
}

std::vector<std::unique_ptr<TLogFileInfo>> NewFileRecords(const std::vector<UString>& aNames, UChar aFirstId,
                                                          TLineTypeList& aTypes) {
    std::vector<std::unique_ptr<TLogFileInfo>> records;
    for (const UString& name : aNames) {
        const UChar id = records.empty() ? aFirstId : records.back()->GetNextFileId();
        // Id 0 means the ids have run out; the names from here on get no record.
        if (id == 0) break;
        auto record = std::make_unique<TLogFileInfo>(aTypes);
        record->SetFileId(id);
        record->SetFileName(name);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace mirvan
