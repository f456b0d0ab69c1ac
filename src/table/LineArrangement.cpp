// Arranging the lines: sorted on the first sort columns (by the collation) or merged by time
// (each file's lines come in the order of their times already), records kept together, then
// the line list drawn from the arrangement: the shown lines in its order, then the others.

#include <algorithm>
#include <numeric>
#include <string>

#include "platform/Collation.h"
#include "table/LineSorter.h"
#include "table/LineTable.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {
// 3109939 as "3,109,939".
UString GroupedNumber(size_t aValue) {
    std::string digits = std::to_string(aValue);
    for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
    return UString(digits.begin(), digits.end());
}
} // namespace

void TLineTable::SetSortColCount(int aValue) {
    fiSortColCount = aValue;
    fbArranged = false;
    RefreshLines();
}

void TLineTable::SortLines(int aDepth) {
    if (!fbArranged) {
        if (aDepth >= GetColCount()) aDepth = GetColCount() - 1;
        if (aDepth < 0) aDepth = 0;
        std::vector<int32_t> ids;
        for (int p = 1; p <= aDepth; ++p) ids.push_back(fColumns[static_cast<size_t>(p)].IdIndex());
        // Each line's level is looked at again and again.
        if (std::find(ids.begin(), ids.end(), 3) != ids.end()) NoteLevels();
        const TSortKeys keys(fModel, ids, fiTimeId, this);
        std::vector<UChar> fileIds;
        for (const auto& f : fFiles) fileIds.push_back(f->id);
        UString extra = KeyExtraChars(fModel, fileIds);
        if (fiTimeId >= 0) {
            // The characters of the time column's texts.
            extra += u" -.:";
            std::sort(extra.begin(), extra.end());
            extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
        }
        if (fWeightsCollator != fCollator || fsWeightsExtra != extra || !fWeights) {
            fWeights = fCollator->Weights(fModel.Codec(), extra);
            fWeightsCollator = fCollator;
            fsWeightsExtra = extra;
        }
        // Only a new order of the lines of the last arrangement can be cancelled: their previous
        // order is kept meanwhile, in the memory of the line list, which is drawn anew below.
        const bool cancellable = fProgress && !fbNewLines && fiArrangedSortColCount >= 0;
        BigVector<uint32_t> previous;
        if (cancellable && fView.size() == fArranged.size()) {
            std::copy(fArranged.begin(), fArranged.end(), fView.begin());
            previous.swap(fView);
        } else {
            BigVector<uint32_t>().swap(fView);
            if (cancellable) previous.assign(fArranged.begin(), fArranged.end());
        }
        TProgress progress;
        if (fProgress) {
            const UString what = u"Sorting " + GroupedNumber(fArranged.size()) + u" lines";
            progress = [this, what, cancellable](double aShare) { return fProgress(what, aShare) || !cancellable; };
        }
        try {
            if (progress && !progress(0)) throw ECancelled();
            const bool byTime = !ids.empty() && ids[0] == fiTimeId;
            if (fbRecords) {
                // The records are arranged by their first lines, then each line follows its first.
                if (byTime) {
                    BigVector<uint32_t>().swap(fArranged);
                    fArranged = ArrangedByTime(ids);
                } else {
                    BigVector<uint32_t> heads = LinesInIdOrder(true);
                    if (!ids.empty())
                        SortLinesByKey(heads, TLineRefs(fBases, fFileLines), keys, *fCollator, fWeights.get(), progress);
                    ExpandRecords(heads);
                }
            } else if (byTime) {
                BigVector<uint32_t>().swap(fArranged);
                fArranged = ArrangedByTime(ids);
            } else if (ids.empty()) {
                // Without a key the lines stand in the order of their ids: no sort is needed.
                fArranged = LinesInIdOrder(false);
            } else {
                SortLinesByKey(fArranged, TLineRefs(fBases, fFileLines), keys, *fCollator, fWeights.get(), progress);
            }
        } catch (const ECancelled&) {
            // The last arrangement comes back with its settings.
            fArranged.swap(previous);
            BigVector<uint32_t>().swap(previous);
            fColumns = fArrangedColumns;
            fiSortColCount = fiArrangedSortColCount;
            fbArranged = true;
            ShowArranged();
            if (fGrid) fGrid->Repaint();
            throw;
        } catch (...) {
            // The arrangement holds every line still, in some order.
            BigVector<uint32_t>().swap(previous);
            ShowArranged();
            throw;
        }
        BigVector<uint32_t>().swap(previous);
        fArrangedColumns = fColumns;
        fiArrangedSortColCount = fiSortColCount;
        fbNewLines = false;
        fbArranged = true;
    }
    ShowArranged();
}

std::vector<uint32_t> TLineTable::FileRanks() const {
    if (fWeights == nullptr || !HexDigitsWeighInOrder(*fWeights)) return {};
    std::vector<std::vector<uint8_t>> weights(fFiles.size());
    for (size_t f = 0; f < fFiles.size(); ++f) {
        const TCollationWeights::Entry* e = fWeights->ForChar(fFiles[f]->id);
        if (e == nullptr || e->whole || e->primaryCount == 0) return {};
        weights[f].assign(e->primary, e->primary + e->primaryCount);
    }
    std::vector<size_t> files(fFiles.size());
    std::iota(files.begin(), files.end(), size_t{0});
    std::sort(files.begin(), files.end(), [&](size_t a, size_t b) { return weights[a] < weights[b]; });
    std::vector<uint32_t> ranks(fFiles.size());
    for (size_t k = 0; k < files.size(); ++k) {
        // Sorted, so that one that begins another stands right before it.
        if (k > 0) {
            const std::vector<uint8_t>& x = weights[files[k - 1]];
            const std::vector<uint8_t>& y = weights[files[k]];
            if (x.size() <= y.size() && std::equal(x.begin(), x.end(), y.begin())) return {};
        }
        ranks[files[k]] = static_cast<uint32_t>(k);
    }
    return ranks;
}

BigVector<uint32_t> TLineTable::LinesInIdOrder(bool aHeads) const {
    // Line ids are ordered as the collation orders their texts: by the files' ranks and then the
    // line numbers where the collation allows (FileRanks), otherwise the ids are sorted.
    const std::vector<uint32_t> ranks = FileRanks();
    const bool simple = !ranks.empty() || fFiles.empty();
    std::vector<size_t> files(fFiles.size());
    for (size_t f = 0; f < files.size(); ++f) files[simple ? ranks[f] : f] = f;
    BigVector<uint32_t> refs;
    if (!aHeads) {
        // The lines left, file by file: stretches of the files' lines in that order, each part
        // counting the lines left in its stretches and then writing their references in place.
        constexpr size_t kStretch = size_t{1} << 18;
        std::vector<Stretch> stretches;
        for (const size_t f : files)
            for (size_t b = 0; b < fFiles[f]->lines.size(); b += kStretch)
                stretches.push_back({f, b, std::min(b + kStretch, fFiles[f]->lines.size())});
        std::vector<size_t> at(stretches.size() + 1, 0);
        const unsigned parts = PartsFor(fArranged.size());
        ParallelRanges(stretches.size(), parts, [&](unsigned, size_t sb, size_t se) {
            for (size_t k = sb; k < se; ++k) {
                const TLogFile& file = *fFiles[stretches[k].file];
                size_t left = 0;
                for (size_t i = stretches[k].first; i < stretches[k].last; ++i) left += !file.lines[i].Deleted();
                at[k + 1] = left;
            }
        });
        for (size_t k = 0; k < stretches.size(); ++k) at[k + 1] += at[k];
        refs.resize(at.back());
        ParallelRanges(stretches.size(), parts, [&](unsigned, size_t sb, size_t se) {
            for (size_t k = sb; k < se; ++k) {
                const TLogFile& file = *fFiles[stretches[k].file];
                uint32_t* out = refs.data() + at[k];
                for (size_t i = stretches[k].first; i < stretches[k].last; ++i)
                    if (!file.lines[i].Deleted()) *out++ = file.base + static_cast<uint32_t>(i);
            }
        });
        if (!simple) SortLinesByKey(refs, TLineRefs(fBases, fFileLines), TSortKeys(fModel, {}), *fCollator, fWeights.get());
        return refs;
    }
    for (const size_t f : files) {
        const TLogFile& file = *fFiles[f];
        const size_t n = file.lines.size();
        for (size_t i = 0; i < n;) {
            // A record counts while one of its lines is left.
            const size_t e = file.RecordEnd(i);
            if (file.AnyLineLeft(i, e)) refs.push_back(file.base + static_cast<uint32_t>(i));
            i = e;
        }
    }
    if (!simple) SortLinesByKey(refs, TLineRefs(fBases, fFileLines), TSortKeys(fModel, {}), *fCollator, fWeights.get());
    return refs;
}

void TLineTable::ExpandRecords(const BigVector<uint32_t>& aHeads) {
    fArranged.clear();
    for (const uint32_t head : aHeads) {
        const size_t f = static_cast<size_t>(std::upper_bound(fBases.begin(), fBases.end(), head) - fBases.begin()) - 1;
        const TLogFile& file = *fFiles[f];
        const size_t first = head - file.base;
        for (size_t i = first, e = file.RecordEnd(first); i < e; ++i)
            if (!file.lines[i].Deleted()) fArranged.push_back(file.base + static_cast<uint32_t>(i));
    }
}

BigVector<uint32_t> TLineTable::ArrangedByTime(const std::vector<int32_t>& aIds) const {
    // Each file's units (its records' first lines with a line left, or its lines left) come by
    // time; those of the files are merged, equal times in the order of the files' ranks, which
    // is the order of the line ids, and then by the other sort columns (OrderRun) where these
    // don't keep it. A file whose lines are not in the order of their times (or with lines
    // without a time among them, without records) has its units sorted first. The merge is
    // split at times into parts that the workers take, each writing its lines into its place.
    const std::vector<uint32_t> ranks = FileRanks();
    const std::vector<int32_t> rest(aIds.begin() + 1, aIds.end());
    // Whether the order of the line ids is that of the other sort columns (see OrderRun).
    const bool idOrder = !ranks.empty() && (rest.empty() || rest[0] == 0 ||
                                            (rest[0] == 1 && (rest.size() == 1 || rest[1] == 0 || rest[1] == 2)));
    const size_t files = fFiles.size();
    const auto timeAt = [&](size_t f, size_t i) { return fFiles[f]->times[i]; };
    const auto unitEnd = [&](size_t f, size_t i) { return fbRecords ? fFiles[f]->RecordEnd(i) : i + 1; };
    const auto linesLeft = [&](size_t f, size_t b, size_t e) {
        size_t left = 0;
        for (size_t i = b; i < e; ++i) left += !fFiles[f]->lines[i].Deleted();
        return left;
    };
    size_t total = 0;
    for (const auto& f : fFiles) total += f->lines.size();
    const unsigned workers = PartsFor(total);

    // The files whose times don't ascend: their units sorted by time, then by line.
    std::vector<char> ascending(files, 1);
    ParallelRanges(files, PartsFor(total, static_cast<unsigned>(files)), [&](unsigned, size_t fb, size_t fe) {
        for (size_t f = fb; f < fe; ++f) {
            const BigVector<TTimeValue>& times = fFiles[f]->times;
            for (size_t i = 1; i < times.size() && ascending[f]; ++i)
                ascending[f] = times[i] >= times[i - 1];
        }
    });
    std::vector<BigVector<uint32_t>> sorted(files);
    for (size_t f = 0; f < files; ++f) {
        if (ascending[f]) continue;
        std::vector<std::pair<TTimeValue, uint32_t>> units;
        const size_t n = fFiles[f]->lines.size();
        for (size_t i = 0; i < n;) {
            const size_t e = unitEnd(f, i);
            if (linesLeft(f, i, e) > 0) units.emplace_back(timeAt(f, i), static_cast<uint32_t>(i));
            i = e;
        }
        std::sort(units.begin(), units.end());
        sorted[f].reserve(units.size());
        for (const auto& u : units) sorted[f].push_back(u.second);
    }
    // The units of a file in their order: positions [0, UnitCount) of lines or of sorted[f].
    const auto unitCount = [&](size_t f) { return ascending[f] ? fFiles[f]->lines.size() : sorted[f].size(); };
    const auto unitLine = [&](size_t f, size_t at) { return ascending[f] ? at : size_t{sorted[f][at]}; };

    // The times that split the merge into parts: from a sample of the times, each part's first
    // (the parts hold equal times together).
    std::vector<TTimeValue> splits;
    if (workers > 1) {
        std::vector<TTimeValue> sample;
        for (size_t f = 0; f < files; ++f) {
            const size_t n = unitCount(f);
            const size_t take = std::min<size_t>(n, 1 + 4096 * n / std::max<size_t>(total, 1));
            for (size_t k = 0; k < take; ++k) sample.push_back(timeAt(f, unitLine(f, k * n / take)));
        }
        std::sort(sample.begin(), sample.end());
        for (unsigned p = 1; p < workers && !sample.empty(); ++p) {
            const TTimeValue t = sample[sample.size() * p / workers];
            if (splits.empty() ? t > sample.front() : t > splits.back()) splits.push_back(t);
        }
    }
    const size_t parts = splits.size() + 1;
    // Where each part begins in each file, and the lines it gives.
    std::vector<std::vector<size_t>> begin(parts + 1, std::vector<size_t>(files, 0));
    for (size_t f = 0; f < files; ++f) {
        const size_t n = unitCount(f);
        for (size_t p = 1; p < parts; ++p) {
            size_t lo = begin[p - 1][f], hi = n;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (timeAt(f, unitLine(f, mid)) < splits[p - 1]) lo = mid + 1;
                else hi = mid;
            }
            begin[p][f] = lo;
        }
        begin[parts][f] = n;
    }
    std::vector<size_t> at(parts + 1, 0);
    ParallelRanges(parts, static_cast<unsigned>(parts), [&](unsigned, size_t pb, size_t pe) {
        for (size_t p = pb; p < pe; ++p) {
            size_t lines = 0;
            for (size_t f = 0; f < files; ++f) {
                if (ascending[f]) {
                    lines += linesLeft(f, begin[p][f], begin[p + 1][f]);
                    continue;
                }
                for (size_t u = begin[p][f]; u < begin[p + 1][f]; ++u)
                    lines += linesLeft(f, sorted[f][u], unitEnd(f, sorted[f][u]));
            }
            at[p + 1] = lines;
        }
    });
    for (size_t p = 0; p < parts; ++p) at[p + 1] += at[p];
    BigVector<uint32_t> arranged(at[parts]);

    ParallelRanges(parts, static_cast<unsigned>(parts), [&](unsigned, size_t pb, size_t pe) {
        for (size_t p = pb; p < pe; ++p) MergeByTime(p, begin, ascending, sorted, ranks, rest, idOrder, arranged.data() + at[p]);
    });
    return arranged;
}

void TLineTable::MergeByTime(size_t aPart, const std::vector<std::vector<size_t>>& aBegin,
                             const std::vector<char>& aAscending, const std::vector<BigVector<uint32_t>>& aSorted,
                             const std::vector<uint32_t>& aRanks, const std::vector<int32_t>& aRest, bool aIdOrder,
                             uint32_t* aOut) const {
    const size_t files = fFiles.size();
    // A cursor a file: the unit it stands at (a line, by its place in aSorted where the file has
    // its units sorted), its end and time.
    struct Cursor {
        TTimeValue time;
        uint32_t rank;
        uint32_t file;
        size_t at, end;   // its place among the file's units, and where the part ends there
        size_t line, lineEnd;
    };
    const auto later = [](const Cursor& x, const Cursor& y) {
        return x.time != y.time ? x.time > y.time : x.rank > y.rank;
    };
    // Moves a cursor to the next unit with a line left from its place on; false at its end.
    const auto settle = [&](Cursor& c) {
        const TLogFile& file = *fFiles[c.file];
        for (; c.at < c.end; ++c.at) {
            const size_t line = aAscending[c.file] ? c.at : size_t{aSorted[c.file][c.at]};
            const size_t e = fbRecords ? file.RecordEnd(line) : line + 1;
            bool left = false;
            for (size_t i = line; i < e && !left; ++i) left = !file.lines[i].Deleted();
            if (aAscending[c.file]) c.at = e - 1;
            if (!left) continue;
            c.line = line;
            c.lineEnd = e;
            c.time = file.times[line];
            return true;
        }
        return false;
    };
    std::vector<Cursor> heap;
    for (size_t f = 0; f < files; ++f) {
        Cursor c{0, aRanks.empty() ? static_cast<uint32_t>(f) : aRanks[f], static_cast<uint32_t>(f),
                 aBegin[aPart][f], aBegin[aPart + 1][f], 0, 0};
        if (settle(c)) heap.push_back(c);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    const auto emit = [&](size_t f, size_t b, size_t e) {
        const TLogFile& file = *fFiles[f];
        for (size_t i = b; i < e; ++i)
            if (!file.lines[i].Deleted()) *aOut++ = file.base + static_cast<uint32_t>(i);
    };
    // The units of one time, where the other sort columns order them.
    BigVector<uint32_t> run;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor c = heap.back();
        const TTimeValue time = c.time;
        const auto next = [&] {
            ++c.at;
            if (settle(c)) {
                heap.back() = c;
                std::push_heap(heap.begin(), heap.end(), later);
            } else {
                heap.pop_back();
            }
        };
        if (aIdOrder) {
            emit(c.file, c.line, c.lineEnd);
            next();
            continue;
        }
        // Every unit of this time, then ordered.
        run.clear();
        for (;;) {
            run.push_back(fFiles[c.file]->base + static_cast<uint32_t>(c.line));
            next();
            if (heap.empty() || heap.front().time != time) break;
            std::pop_heap(heap.begin(), heap.end(), later);
            c = heap.back();
        }
        if (run.size() > 1) OrderRun(run, aRest, aRanks);
        for (const uint32_t ref : run) {
            const size_t f = static_cast<size_t>(std::upper_bound(fBases.begin(), fBases.end(), ref) - fBases.begin()) - 1;
            const size_t line = ref - fBases[f];
            emit(f, line, fbRecords ? fFiles[f]->RecordEnd(line) : line + 1);
        }
    }
}

void TLineTable::OrderRun(BigVector<uint32_t>& aRun, const std::vector<int32_t>& aRest,
                          const std::vector<uint32_t>& aRanks) const {
    // The columns File (1), Line (2) and the line id (0) order as numbers where the collation
    // orders the file ids by their ranks: the leading ones of them, while they leave lines tied,
    // make a number of each line (rank and line number, 48 bits at most).
    size_t numeric = 0;
    bool withFile = false, withLine = false;
    for (; numeric < aRest.size() && !aRanks.empty() && !(withFile && withLine); ++numeric) {
        const int32_t id = aRest[numeric];
        if (id != 0 && id != 1 && id != 2) break;
        withFile = withFile || id != 2;
        withLine = withLine || id != 1;
    }
    const bool textFollows = numeric < aRest.size() && !(withFile && withLine);
    const TSortKeys rest(fModel, aRest, fiTimeId, this);
    // Lines tied on everything before, [b, e): by the text columns (or the line ids) with the
    // collation.
    const auto byText = [&](size_t b, size_t e) {
        BigVector<TLine*> lines;
        for (size_t i = b; i < e; ++i) lines.push_back(&LineOf(aRun[i]));
        SortLinesByKey(lines, rest, *fCollator, fWeights.get());
        for (size_t i = b; i < e; ++i) {
            const TLine* line = lines[i - b];
            const TLogFile& file = *fFiles[static_cast<size_t>(fFileIndex[line->FileId()])];
            aRun[i] = file.base + static_cast<uint32_t>(line - file.lines.data());
        }
    };
    if (numeric == 0) {
        byText(0, aRun.size());
        return;
    }
    // A line's number: the numeric columns in turn, then (where no text column follows) what
    // the line id adds.
    const auto numberOf = [&](uint32_t aRef) {
        const size_t f = static_cast<size_t>(std::upper_bound(fBases.begin(), fBases.end(), aRef) - fBases.begin()) - 1;
        const uint64_t rank = aRanks[f], line = fFiles[f]->lines[aRef - fBases[f]].LineNo();
        uint64_t number = 0;
        bool file = false, lineNo = false;
        for (size_t c = 0; c < numeric; ++c) {
            if (aRest[c] != 2 && !file) number = number << 16 | rank, file = true;
            if (aRest[c] != 1 && !lineNo) number = number << 32 | line, lineNo = true;
        }
        if (!textFollows) {
            if (!file) number = number << 16 | rank;
            if (!lineNo) number = number << 32 | line;
        }
        return number;
    };
    std::vector<std::pair<uint64_t, uint32_t>> byNumber;
    for (const uint32_t ref : aRun) byNumber.emplace_back(numberOf(ref), ref);
    std::sort(byNumber.begin(), byNumber.end());
    for (size_t i = 0; i < aRun.size(); ++i) aRun[i] = byNumber[i].second;
    for (size_t i = 0; textFollows && i < aRun.size();) {
        size_t j = i + 1;
        while (j < aRun.size() && byNumber[j].first == byNumber[i].first) ++j;
        if (j - i > 1) byText(i, j);
        i = j;
    }
}

void TLineTable::ShowArranged() {
    // Whether each line is shown, by reference: the records are read in the order they lie in.
    BigVector<uint64_t> shown(static_cast<size_t>((fiNextBase + 63) / 64), 0);
    const std::vector<Stretch> tasks = Stretches();
    ParallelRanges(tasks.size(), PartsFor(fiNextBase), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const TLogFile& file = *fFiles[tasks[t].file];
            for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                const size_t ref = file.base + i;
                if (IsShown(file.lines[i])) shown[ref / 64] |= uint64_t{1} << (ref % 64);
            }
        }
    });
    const auto isShown = [&](uint32_t ref) { return (shown[ref / 64] >> (ref % 64)) & 1; };

    // Each part of the arrangement counts its shown lines, then puts them and the others in place.
    const size_t n = fArranged.size();
    const unsigned parts = PartsFor(n);
    std::vector<size_t> shownIn(parts, 0);
    ParallelRanges(n, parts, [&](unsigned part, size_t b, size_t e) {
        size_t c = 0;
        for (size_t i = b; i < e; ++i) c += isShown(fArranged[i]);
        shownIn[part] = c;
    });
    size_t visible = 0;
    for (size_t c : shownIn) visible += c;
    fView.resize(n);
    std::vector<size_t> shownAt(parts), hiddenAt(parts);
    for (size_t part = 0, s = 0, h = visible; part < parts; ++part) {
        shownAt[part] = s;
        hiddenAt[part] = h;
        s += shownIn[part];
        h += n * (part + 1) / parts - n * part / parts - shownIn[part];
    }
    ParallelRanges(n, parts, [&](unsigned part, size_t b, size_t e) {
        uint32_t* s = fView.data() + shownAt[part];
        uint32_t* h = fView.data() + hiddenAt[part];
        for (size_t i = b; i < e; ++i) {
            const uint32_t ref = fArranged[i];
            if (isShown(ref))
                *s++ = ref;
            else
                *h++ = ref;
        }
    });
    fiVisibleLines = visible;
}

} // namespace mirvan
