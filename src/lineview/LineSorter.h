#pragma once
// Ordering lines by their sort keys: the texts of the first sort columns and then the line id,
// compared with the user's collation, ignoring case.

#include <cstdint>
#include <vector>

#include "model/Line.h"
#include "model/LineModel.h"
#include "platform/BigMemory.h"
#include "platform/Collation.h"

namespace mirvan {

class TSortKeys {
public:
    // aColumnIds: the line columns that form the front of the key, in order.
    TSortKeys(const TLineModel& aModel, std::vector<int32_t> aColumnIds);

    // The key text of a line: for each sort column its text (the line number as eight
    // hexadecimal digits), then the line id.
    UString KeyText(const TLine& aLine) const;

    // Calls sink(entry) with the collation weights of each character of the key, in order,
    // until sink returns false. Returns false when a character needs the whole text weighed.
    template <class Sink>
    bool ForEachKeyChar(const TLine& aLine, const TCollationWeights& aWeights, Sink&& sink) const;

    const TLineModel& Model() const { return fModel; }
    const std::vector<int32_t>& ColumnIds() const { return fColumnIds; }

private:
    TLineModel fModel;
    std::vector<int32_t> fColumnIds;
};

// Sorts the lines by their keys (-1, 0, 1 from aCollator; equal keys keep their relative order
// only by chance). aWeights, when given, must have been made for the model's code page and the
// characters of the keys; it makes the sort fast.
void SortLinesByKey(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollator& aCollator,
                    const TCollationWeights* aWeights);

// The characters besides the code page's bytes that keys of these lines may hold.
UString KeyExtraChars(const TLineModel& aModel, const std::vector<UChar>& aFileIds);

} // namespace mirvan
