#pragma once
// What the sorts of the line table share (not for other folders): the walk over a key's
// collation weights, the progress of a sort, and the sorts by weights and by few distinct keys
// that SortLinesByKey chooses between.

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "table/LineSorter.h"

namespace mirvan {

namespace sorting {

// What ForEachKeyChar feeds where a sort column ends.
constexpr TCollationWeights::Entry kColumnEndEntry{1, 1, false, {TCollationWeights::kColumnEnd}, {TCollationWeights::kColumnEnd}};

// A key met a weight that the ranks lack: the sort compares whole keys instead.
struct FallBack : std::runtime_error {
    FallBack() : std::runtime_error("weights") {}
};


// Asks the progress callback at most every so many lines of a thread.
constexpr size_t kProgressEvery = size_t{1} << 16;

class Progress {
public:
    Progress(const TProgress& aCallback, double aTotal) : fCallback(aCallback), fTotal(aTotal) {}
    // Counts work done; raises ECancelled when the callback says so. Any thread may call it.
    void Add(size_t aWork) {
        if (!fCallback) return;
        const size_t done = fDone.fetch_add(aWork) + aWork;
        if (fCancelled.load()) throw ECancelled();
        std::unique_lock lock(fMutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        if (!fCallback(std::min(1.0, static_cast<double>(done) / fTotal))) {
            fCancelled = true;
            throw ECancelled();
        }
    }

private:
    const TProgress& fCallback;
    double fTotal;
    std::atomic<size_t> fDone{0};
    std::atomic<bool> fCancelled{false};
    std::mutex fMutex;
};

// Lines given by pointers, as references to them.
struct PointedLines {
    const BigVector<TLine*>& lines;
    const TLine& operator[](uint32_t i) const { return *lines[i]; }
};

// Sorts by packed collation weights (see WeightSort.cpp); raises FallBack when a key needs
// what the weights can't tell.
template <class Lines>
void SortWithWeights(BigVector<uint32_t>& aRefs, const Lines& aLines, const TSortKeys& aKeys,
                     const TCollationWeights& aWeights, Progress& aProgress);
// Sorts as SortWithWeights would; returns false, with aRefs as they were, when the sort columns
// hold too many distinct texts or the keys do not allow it (see FewKeysSort.cpp).
bool SortByFewKeys(BigVector<uint32_t>& aRefs, const TLineRefs& aLines, const TSortKeys& aKeys,
                   const TCollationWeights& aWeights, Progress& aProgress);

} // namespace sorting

template <class Sink, class Track>
bool TSortKeys::ForEachKeyChar(const TLine& aLine, const TCollationWeights& aWeights, Sink&& sink,
                               bool aWithLineId, Track&& aTrack) const {
    // The settings in the form of the line's file's text.
    const TLineModel& model = fModel.For(aLine.FileId());
    // UTF-8 text: each character of more than one byte is weighed as the character it encodes.
    const bool utf8 = !model.Codec().SingleByte();
    // Returns 1 to go on, 0 when the sink is done, -1 when the text must be weighed whole.
    const auto feed = [&](const TCollationWeights::Entry* e) -> int {
        if (e == nullptr || e->whole) return -1;
        return sink(*e) ? 1 : 0;
    };
    const auto feedChars = [&](const UChar* p, size_t n) -> int {
        for (size_t i = 0; i < n; ++i)
            if (int r = feed(aWeights.ForChar(p[i])); r <= 0) return r;
        return 1;
    };
    // Feeds the characters that begin at p and on while more(their first byte's address) holds;
    // also returns where it stopped.
    const auto feedWhile = [&](const char* p, auto&& more) -> std::pair<int, const char*> {
        if (!utf8) {
            for (; more(p); ++p) {
                aTrack.At(p);
                if (int r = feed(&aWeights.ForByte(static_cast<unsigned char>(*p))); r <= 0) return {r, p};
            }
            return {1, p};
        }
        while (more(p)) {
            const auto b = static_cast<unsigned char>(*p);
            aTrack.At(p);
            int r;
            if (b < 0x80) {
                r = feed(&aWeights.ForByte(b));
                ++p;
            } else {
                // Two or three bytes make a character of the weights; others are weighed whole.
                const int len = b >= 0xE0 ? 3 : 2;
                if (b < 0xC2 || b >= 0xF0) return {-1, p};
                UChar c = static_cast<UChar>(b & (len == 2 ? 0x1F : 0x0F));
                for (int k = 1; k < len; ++k) {
                    if (!more(p + k)) return {-1, p};
                    const auto t = static_cast<unsigned char>(p[k]);
                    if ((t & 0xC0) != 0x80) return {-1, p};
                    c = static_cast<UChar>((c << 6) | (t & 0x3F));
                }
                r = feed(aWeights.ForChar(c));
                p += len;
            }
            if (r <= 0) return {r, p};
        }
        return {1, p};
    };
    const auto feedBytes = [&](const char* p, size_t n) -> int {
        const char* const end = p + n;
        return feedWhile(p, [end](const char* q) { return q < end; }).first;
    };
    const std::string_view sep = model.SeparatorBytes();
    const UString& subst = model.Substitute();
    // A separator shown in the last column: as the substitute, or as itself when there is none.
    const auto feedSeparator = [&](const char* p) -> int {
        if (subst.empty()) return feedBytes(p, sep.size());
        aTrack.At(p);
        return feedChars(subst.data(), subst.size());
    };
    // The text from byte p to `end`, separators as feedSeparator shows them.
    const auto feedText = [&](std::string_view text, size_t p, size_t end) -> int {
        const std::string_view rest = text.substr(0, end);
        for (;;) {
            const size_t s = model.FindSeparator(rest, p);
            const size_t stop = s == std::string_view::npos ? rest.size() : s;
            if (int r = feedBytes(rest.data() + p, stop - p); r <= 0 || s == std::string_view::npos) return r;
            if (int r = feedSeparator(rest.data() + s); r <= 0) return r;
            p = s + sep.size();
        }
    };
    UChar buf[kTimeTextLength];
    const auto count = static_cast<uint32_t>(model.ColumnCount());
    const bool quick = model.QuickSeparator();
    const char sepByte = quick ? sep[0] : '\n';
    const auto inField = [sepByte](const char* q) { return *q != sepByte && *q != '\n'; };
    // Past the separator at q: with merged separators past the whole run.
    const auto pastSeparator = [&](const char* q) {
        ++q;
        if (model.MergeSeparators())
            while (*q == sepByte) ++q;
        return q;
    };
    const TKeySpot* const from = aTrack.From();
    std::string_view text;
    bool haveText = false;
    for (size_t ci = from != nullptr ? from->column : 0; ci < fColumnIds.size(); ++ci) {
        const int32_t id = fColumnIds[ci];
        // Resuming inside this column's text.
        const bool resume = from != nullptr && ci == from->column && from->byte != TKeySpot::kColumnStart;
        const bool last = static_cast<uint32_t>(id) + 1 == count;
        int r = 1;
        if (id == fiTimeId || id < 3) {
            aTrack.Column(ci, false);
            if (id == fiTimeId) {
                // The time's text, all zeros for none: as the values order.
                FormatTime(fTimes->TimeOf(aLine), buf);
                r = feedChars(buf, kTimeTextLength);
            } else if (id == 0) {
                FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
                r = feedChars(buf, 9);
            } else if (id == 1) {
                buf[0] = aLine.FileId();
                r = feedChars(buf, 1);
            } else {
                FormatLineNoHex(aLine.LineNo(), buf);
                r = feedChars(buf, 8);
            }
        } else if (model.AutoFields()) {
            // A field of the file's layout: the level as its severity's text, the source or the
            // message as the column shows it. Its characters are not tracked in the line's
            // text, so a walk that resumes here begins at the column's start.
            aTrack.Column(ci, false);
            if (id == 3) {
                const std::string_view rank = LevelSortText(LevelOfLine(aLine, model));
                const UChar c = static_cast<UChar>(rank[0]);
                r = feedChars(&c, 1);
            } else {
                const UString field = aLine.GetCol(static_cast<uint32_t>(id), model);
                r = feedChars(field.data(), field.size());
            }
        } else if (quick) {
            // A one-byte separator: the field is found by walking to it and ends at a separator
            // or the line feed, so the line is never measured. The last column goes on when
            // more fields follow, through the separators between them (not those that end the
            // line when they are merged).
            bool rest = resume && from->toTextEnd;
            aTrack.Column(ci, rest);
            const char* p = resume ? aLine.TextStart() + from->byte
                                   : model.FieldStart(aLine.TextStart(), static_cast<uint32_t>(id - 3));
            while (p != nullptr) {
                const auto [fed, q] = feedWhile(p, inField);
                r = fed;
                if (r <= 0 || !last || *q == '\n') break;
                const char* next = pastSeparator(q);
                if (*next == '\n' && (!rest || model.MergeSeparators())) break;
                if (!rest) {
                    rest = true;
                    aTrack.Column(ci, true);
                }
                if (r = feedSeparator(q); r <= 0) break;
                p = q + 1;
            }
        } else {
            if (!haveText) {
                text = aLine.Text();
                haveText = true;
            }
            // The field; the last column goes on with the rest of the line when more fields
            // follow.
            size_t begin, end;
            bool toTextEnd;
            if (resume) {
                begin = from->byte;
                toTextEnd = from->toTextEnd;
                end = toTextEnd ? model.TextEnd(text) : std::min(model.FindSeparator(text, begin), text.size());
            } else {
                const TLineModel::TField field = model.FieldAt(text, static_cast<uint32_t>(id - 3));
                begin = field.Begin;
                toTextEnd = last && field.Next < text.size();
                end = toTextEnd ? model.TextEnd(text) : field.End;
            }
            aTrack.Column(ci, toTextEnd);
            if (begin < end) r = feedText(text, begin, end);
        }
        if (r <= 0) return r == 0;
        if (!sink(sorting::kColumnEndEntry)) return true;
    }
    if (!aWithLineId) return true;
    aTrack.Column(fColumnIds.size(), false);
    FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
    const int r = feedChars(buf, 9);
    return r >= 0;
}

} // namespace mirvan
