#include "model/LineModel.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mirvan {

int32_t giColumnCount = 3;
UChar gcSeparator = u'\t';
UString gsSeparatorSubstitute;

TLineModel::TLineModel(int32_t aColumnCount, UChar aSeparator, const UString& aSubstitute,
                       const TextCodec& aCodec)
    : fiColumnCount(aColumnCount), fcSeparator(aSeparator), fsSubstitute(aSubstitute), fCodec(&aCodec) {
    std::string bytes;
    if (aCodec.Encode(UStringView(&aSeparator, 1), bytes)) fsSeparatorBytes = bytes;
}

const TLineModel& TLineModel::Current() {
    // Only the GUI thread asks for the current model; bulk work takes a copy.
    static std::unique_ptr<TLineModel> model;
    if (!model || model->fiColumnCount != giColumnCount || model->fcSeparator != gcSeparator ||
        model->fsSubstitute != gsSeparatorSubstitute || model->fCodec != &TextCodec::Ansi())
        model = std::make_unique<TLineModel>(giColumnCount, gcSeparator, gsSeparatorSubstitute);
    return *model;
}

void TLineModel::SetUtf8File(UChar aFileId, bool aUtf8) {
    if (IsUtf8File(aFileId) == aUtf8) return;
    // Copies of the model share the set: a changed set is a new one.
    auto files = fUtf8Files ? std::make_shared<std::vector<uint64_t>>(*fUtf8Files)
                            : std::make_shared<std::vector<uint64_t>>(size_t{0x10000 / 64}, 0);
    const uint64_t bit = uint64_t{1} << (aFileId & 63);
    (*files)[aFileId >> 6] = aUtf8 ? (*files)[aFileId >> 6] | bit : (*files)[aFileId >> 6] & ~bit;
    if (std::all_of(files->begin(), files->end(), [](uint64_t w) { return w == 0; })) {
        fUtf8Files.reset();
        fUtf8Model.reset();
        return;
    }
    fUtf8Files = std::move(files);
    if (!fUtf8Model) fUtf8Model = std::make_shared<TLineModel>(fiColumnCount, fcSeparator, fsSubstitute, TextCodec::Utf8());
}

size_t TLineModel::FindSeparator(std::string_view text, size_t from) const {
    if (fsSeparatorBytes.empty() || from >= text.size()) return std::string_view::npos;
    if (fsSeparatorBytes.size() == 1) {
        const void* p = std::memchr(text.data() + from, fsSeparatorBytes[0], text.size() - from);
        return p == nullptr ? std::string_view::npos : static_cast<const char*>(p) - text.data();
    }
    return text.find(fsSeparatorBytes, from);
}

} // namespace mirvan
