/*
 * Cuts a log line's bytes into fields at the configured separator and keeps the settings that
 * decide how. The separator is encoded once at construction, and FieldAt then walks a line with
 * FindSeparator and SkipSeparators. Files kept as UTF-8 are marked in a bit set and read through a
 * second model with the same settings. The bit set, the layouts and that second model are shared
 * between copies of a model, so the setters put new objects in their place and leave the shared
 * ones as they are.
 */
#include "model/LineModel.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mirvan {

int32_t giColumnCount = 3;
UChar gcSeparator = u'\t';
UString gsSeparatorSubstitute;
bool gbMergeSeparators = false;
bool gbFindInLine = false;

TLineModel::TLineModel(int32_t aColumnCount, UChar aSeparator, const UString& aSubstitute,
                       const TextCodec& aCodec)
    : fiColumnCount(aColumnCount), fcSeparator(aSeparator), fsSubstitute(aSubstitute), fCodec(&aCodec) {
    std::string bytes;
    // When the codec cannot encode the separator the bytes stay empty; FindSeparator then finds
    // nothing and the whole line is field 0.
    if (aCodec.Encode(UStringView(&aSeparator, 1), bytes)) fsSeparatorBytes = bytes;
}

const TLineModel& TLineModel::Current() {
    // For a line read without a model (GetCol with an index alone, Find), on one thread at a
    // time; the table and bulk work keep models of their own.
    static std::unique_ptr<TLineModel> model;
    // A changed setting destroys the old model, so a reference returned earlier must not be kept
    // across such a change.
    if (!model || model->fiColumnCount != giColumnCount || model->fcSeparator != gcSeparator ||
        model->fsSubstitute != gsSeparatorSubstitute || model->fCodec != &TextCodec::Ansi() ||
        model->fbMergeSeparators != gbMergeSeparators || model->fbFindInLine != gbFindInLine) {
        model = std::make_unique<TLineModel>(giColumnCount, gcSeparator, gsSeparatorSubstitute);
        model->SetMergeSeparators(gbMergeSeparators);
        model->SetFindInLine(gbFindInLine);
    }
    return *model;
}

void TLineModel::SetUtf8File(UChar aFileId, bool aUtf8) {
    if (IsUtf8File(aFileId) == aUtf8) return;
    // Copies of the model share the set: a changed set is a new one.
    auto files = fUtf8Files ? std::make_shared<std::vector<uint64_t>>(*fUtf8Files)
                            : std::make_shared<std::vector<uint64_t>>(size_t{0x10000 / 64}, 0);
    // For file id 0x41 the word is 0x41 >> 6 = 1 and the bit is 0x41 & 63 = 1.
    const uint64_t bit = uint64_t{1} << (aFileId & 63);
    (*files)[aFileId >> 6] = aUtf8 ? (*files)[aFileId >> 6] | bit : (*files)[aFileId >> 6] & ~bit;
    // An empty set goes back to null, which is what HasUtf8Files tests.
    if (std::all_of(files->begin(), files->end(), [](uint64_t w) { return w == 0; })) {
        fUtf8Files.reset();
        fUtf8Model.reset();
        return;
    }
    fUtf8Files = std::move(files);
    // The second model does not depend on which files are marked, so a further marked file needs
    // no new one.
    if (!fUtf8Model) RenewUtf8Model();
}

void TLineModel::RenewUtf8Model() {
    if (!fUtf8Files) return;
    auto model = std::make_shared<TLineModel>(fiColumnCount, fcSeparator, fsSubstitute, TextCodec::Utf8());
    model->fbMergeSeparators = fbMergeSeparators;
    model->fbFindInLine = fbFindInLine;
    model->fbAutoFields = fbAutoFields;
    model->fLayouts = fLayouts;
    fUtf8Model = std::move(model);
}

std::shared_ptr<std::vector<TFileFields>> TLineModel::FieldsWith(UChar aFileId) const {
    // Copies of the model share the fields: changed ones are a new list, as long as the highest
    // file id needs.
    auto fields = fLayouts ? std::make_shared<std::vector<TFileFields>>(*fLayouts)
                           : std::make_shared<std::vector<TFileFields>>();
    if (fields->size() <= aFileId) fields->resize(size_t{aFileId} + 1);
    return fields;
}

void TLineModel::SetLayout(UChar aFileId, const TLogLayout& aLayout) {
    if (Layout(aFileId) == aLayout) return;
    auto layouts = FieldsWith(aFileId);
    (*layouts)[aFileId].layout = aLayout;
    fLayouts = std::move(layouts);
    // The UTF-8 form holds its own pointer to the layout list and would go on using the old list
    // without this.
    RenewUtf8Model();
}


size_t TLineModel::FindSeparator(std::string_view text, size_t from) const {
    if (fsSeparatorBytes.empty() || from >= text.size()) return std::string_view::npos;
    if (fsSeparatorBytes.size() == 1) {
        const void* p = std::memchr(text.data() + from, fsSeparatorBytes[0], text.size() - from);
        return p == nullptr ? std::string_view::npos : static_cast<const char*>(p) - text.data();
    }
    return text.find(fsSeparatorBytes, from);
}

size_t TLineModel::SkipSeparators(std::string_view text, size_t pos) const {
    if (!fbMergeSeparators || fsSeparatorBytes.empty()) return pos;
    const size_t n = fsSeparatorBytes.size();
    while (pos + n <= text.size() && text.compare(pos, n, fsSeparatorBytes) == 0) pos += n;
    return pos;
}

size_t TLineModel::TextEnd(std::string_view text) const {
    size_t end = text.size();
    if (!fbMergeSeparators || fsSeparatorBytes.empty()) return end;
    const size_t n = fsSeparatorBytes.size();
    while (end >= n && text.compare(end - n, n, fsSeparatorBytes) == 0) end -= n;
    return end;
}

// With a tab as separator, "a\tb" gives {0,1,2} for field 0, {2,3,3} for field 1 and {3,3,3}
// beyond. With merging, field 0 of "a\t\tb" is {0,1,3}.
TLineModel::TField TLineModel::FieldAt(std::string_view text, uint32_t aField) const {
    size_t pos = SkipSeparators(text, 0);
    for (uint32_t k = 0;; ++k) {
        size_t end = text.size(), next = text.size();
        if (pos < text.size()) {
            const size_t s = FindSeparator(text, pos);
            if (s != std::string_view::npos) {
                end = s;
                next = SkipSeparators(text, s + fsSeparatorBytes.size());
            }
        } else {
            pos = text.size();
        }
        if (k == aField) return {pos, end, next};
        pos = next;
    }
}

} // namespace mirvan
