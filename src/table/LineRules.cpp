// The rules applied to the lines (each line's first matching rule, the counts, which lines a
// filter lets through) and the search: a rule's text is looked for in the files' texts as a
// whole where it can be, part after part on the cores.

#include <algorithm>
#include <optional>

#include "model/Highlighting.h"
#include "model/LineMatcher.h"
#include "table/LineTable.h"
#include "util/ByteSearch.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {
bool MatchesWithMarks(const TLineMatcher& aMatcher, const BigVector<uint64_t>& aMarks, uint32_t aRef,
                      const TLine& aLine) {
    return aMatcher.MatchesFound(aLine, aMatcher.ByBytes() && ((aMarks[aRef / 64] >> (aRef % 64)) & 1));
}
// The same for the rules of one line model, which share what they learn of the line.
bool MatchesWithMarks(const TLineMatcher& aMatcher, const BigVector<uint64_t>& aMarks, uint32_t aRef,
                      const TLine& aLine, TLineMatcher::TLineFacts& aFacts) {
    return aMatcher.MatchesFound(aLine, aMatcher.ByBytes() && ((aMarks[aRef / 64] >> (aRef % 64)) & 1), aFacts);
}
} // namespace

TLineRules::TLineRules(const std::vector<THighlighting*>& aList, const TLineModel& aModel) : fList(aList) {
    for (THighlighting* rule : aList) {
        fMatchers.emplace_back(rule->Text(), aModel, rule->Options());
        fLetsThrough.push_back(rule->State() < esHide);
        if (fLetsThrough.back() && fLetsThrough.size() <= kMaxMatchedRules)
            fiLetsThrough |= uint32_t{1} << (fLetsThrough.size() - 1);
    }
}

std::vector<TLineTable::Stretch> TLineTable::Stretches() const {
    // A multiple of 64 lines each, so that no two share a word of a bit set.
    constexpr size_t kStretch = size_t{1} << 18;
    std::vector<Stretch> stretches;
    for (size_t f = 0; f < fFiles.size(); ++f)
        for (size_t b = 0; b < fFiles[f]->lines.size(); b += kStretch)
            stretches.push_back({f, b, std::min(b + kStretch, fFiles[f]->lines.size())});
    return stretches;
}

template <class Scan>
void TLineTable::ForEachBlockPart(const Stretch& aStretch, Scan&& scan) const {
    const TLogFile& file = *fFiles[aStretch.file];
    const size_t blocks = file.blocks.size();
    for (size_t b = 0; b < blocks; ++b) {
        const size_t blockFirst = file.blocks[b].firstLine;
        const size_t blockLast = b + 1 < blocks ? file.blocks[b + 1].firstLine : file.lines.size();
        const size_t first = std::max(aStretch.first, blockFirst), last = std::min(aStretch.last, blockLast);
        if (first >= last) continue;
        scan(first, last, last < blockLast ? file.lines[last].TextStart() : file.blocks[b].end);
    }
}

TLineTable::TLineMarks TLineTable::MarkByBytes(const TLineMatcher& aMatcher) const {
    std::vector<TLineMarks> marks = MarkByBytes(std::vector<const TLineMatcher*>{&aMatcher});
    return std::move(marks[0]);
}

std::vector<TLineTable::TLineMarks> TLineTable::MarkByBytes(const std::vector<const TLineMatcher*>& aMatchers) const {
    // The text is looked through a part at a time by every matcher, while it is in the cache.
    constexpr size_t kPartBytes = size_t{256} << 10;
    std::vector<TLineMarks> marks(aMatchers.size());
    bool any = false;
    for (size_t r = 0; r < aMatchers.size(); ++r) {
        if (!aMatchers[r]->ByBytes()) continue;
        marks[r].assign(static_cast<size_t>((fiNextBase + 63) / 64), 0);
        any = true;
    }
    if (!any) return marks;
    const std::vector<Stretch> tasks = Stretches();
    ParallelRanges(tasks.size(), PartsFor(fiNextBase), [&](unsigned, size_t tb, size_t te) {
        for (size_t t = tb; t < te; ++t) {
            const TLogFile& file = *fFiles[tasks[t].file];
            // Each file's text is searched for the text in its own form.
            const bool utf8 = fModel.IsUtf8File(file.id);
            const TLine* lines = file.lines.data();
            ForEachBlockPart(tasks[t], [&](size_t first, size_t last, const char* stop) {
                struct Look {
                    size_t rule;
                    TTextScan scan;
                    size_t i;
                    const char* from;
                };
                std::vector<Look> looks;
                looks.reserve(aMatchers.size());
                for (size_t r = 0; r < aMatchers.size(); ++r)
                    if (aMatchers[r]->ByBytes(utf8))
                        looks.push_back({r, TTextScan(aMatchers[r]->Pattern(), utf8, lines[first].TextStart(), stop),
                                         first, lines[first].TextStart()});
                for (size_t partFirst = first; partFirst < last;) {
                    // The part ends at the start of a line, or at the end of the block.
                    const char* partStop = lines[partFirst].TextStart() + kPartBytes;
                    const size_t partLast =
                        partStop >= stop ? last
                                         : static_cast<size_t>(std::lower_bound(lines + partFirst + 1, lines + last, partStop,
                                                                                [](const TLine& l, const char* p) {
                                                                                    return l.TextStart() < p;
                                                                                }) -
                                                               lines);
                    partStop = partLast < last ? lines[partLast].TextStart() : stop;
                    for (Look& look : looks) {
                        TLineMarks& m = marks[look.rule];
                        look.scan.SetStop(partStop);
                        size_t& i = look.i;
                        const char*& from = look.from;
                        while (from < partStop) {
                            const char* hit = look.scan.Next(from);
                            if (hit == nullptr) {
                                i = partLast;
                                from = partStop;
                                break;
                            }
                            // The line of the hit: a few steps, then leaps of growing length and a
                            // binary search within the last one for far hits.
                            for (int step = 0; step < 4 && i + 1 < last && lines[i + 1].TextStart() <= hit; ++step) ++i;
                            if (i + 1 < last && lines[i + 1].TextStart() <= hit) {
                                size_t below = i + 1, leap = 8;
                                while (below + leap < last && lines[below + leap].TextStart() <= hit) {
                                    below += leap;
                                    leap *= 2;
                                }
                                const size_t above = std::min(below + leap, last);
                                i = static_cast<size_t>(std::upper_bound(lines + below + 1, lines + above, hit,
                                                                         [](const char* p, const TLine& l) {
                                                                             return p < l.TextStart();
                                                                         }) -
                                                        lines) - 1;
                            }
                            const char* start = lines[i].TextStart();
                            // The hit counts when it lies within the line's text, before its line feed.
                            if (hit == start || std::memchr(start, '\n', static_cast<size_t>(hit - start)) == nullptr) {
                                const size_t ref = file.base + i;
                                m[ref / 64] |= uint64_t{1} << (ref % 64);
                            }
                            ++i;
                            from = i < last ? lines[i].TextStart() : stop;
                        }
                    }
                    partFirst = partLast;
                }
            });
        }
    });
    return marks;
}

void TLineTable::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid) {
    if (fProgress) (void)fProgress(u"Applying rules", 0);
    fRules = aList;
    std::optional<TLineRules> ruleSet(std::in_place, aList, fModel);
    fbRulesLookAtLevels = fModel.AutoFields() && ruleSet->LookAtLevels();
    // The rules see the levels noted from now on.
    if (fbRulesLookAtLevels && NoteLevels()) ruleSet.emplace(aList, fModel);
    const TLineRules& lineRules = *ruleSet;
    std::vector<const TLineMatcher*> matchers;
    for (size_t r = 0; r < lineRules.Size(); ++r) matchers.push_back(&lineRules.Matcher(r));
    const std::vector<TLineMarks> marks = MarkByBytes(matchers);
    const size_t rules = aList.size();
    // Every line, deleted ones too (they are in no list), in the order of the files.
    const std::vector<Stretch> tasks = Stretches();
    std::vector<std::vector<int32_t>> counts(WorkerCount(), std::vector<int32_t>(rules, 0));
    if (fbRecords) {
        // A rule matches a record when it matches one of its lines, deleted ones too, as long as
        // one line of the record is left: deleting a line does not change what the others show.
        // Every line of the record takes the record's rule and filter mark; the record counts once.
        ParallelRanges(fFiles.size(), PartsFor(fiNextBase, static_cast<unsigned>(fFiles.size())),
                       [&](unsigned part, size_t fb, size_t fe) {
            std::vector<int32_t>& count = counts[part];
            std::vector<char> matched(rules);
            for (size_t f = fb; f < fe; ++f) {
                TLogFile& file = *fFiles[f];
                const size_t n = file.lines.size();
                for (size_t b = 0; b < n;) {
                    const size_t e = file.RecordEnd(b);
                    std::fill(matched.begin(), matched.end(), 0);
                    const bool left = file.AnyLineLeft(b, e);
                    for (size_t i = b; i < e && left; ++i) {
                        const TLine& line = file.lines[i];
                        const auto ref = static_cast<uint32_t>(file.base + i);
                        TLineMatcher::TLineFacts facts;
                        for (size_t r = 0; r < rules; ++r)
                            if (!matched[r] && MatchesWithMarks(lineRules.Matcher(r), marks[r], ref, line, facts))
                                matched[r] = 1;
                    }
                    for (size_t i = b; i < e; ++i)
                        lineRules.Apply(file.lines[i], [&](size_t r) { return matched[r] != 0; },
                                        i == b ? count.data() : nullptr);
                    b = e;
                }
            }
        });
    } else {
        // Where every rule matches a line just when its text was found there, the marks alone
        // tell which rules match.
        bool byMarks = rules <= TLineRules::kMaxMatchedRules;
        for (size_t r = 0; r < rules && byMarks; ++r) byMarks = lineRules.Matcher(r).MatchesAsFound();
        ParallelRanges(tasks.size(), PartsFor(fiNextBase), [&](unsigned part, size_t tb, size_t te) {
            std::vector<int32_t>& count = counts[part];
            for (size_t t = tb; t < te; ++t) {
                TLogFile& file = *fFiles[tasks[t].file];
                if (byMarks) {
                    for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                        TLine& line = file.lines[i];
                        const size_t ref = file.base + i;
                        uint32_t matched = 0;
                        for (size_t r = 0; r < rules; ++r)
                            matched |= static_cast<uint32_t>((marks[r][ref / 64] >> (ref % 64)) & 1) << r;
                        // A deleted line matches no rule.
                        lineRules.ApplyMatched(line, line.Deleted() ? 0 : matched, count.data());
                    }
                    continue;
                }
                for (size_t i = tasks[t].first; i < tasks[t].last; ++i) {
                    TLine& line = file.lines[i];
                    const auto ref = static_cast<uint32_t>(file.base + i);
                    TLineMatcher::TLineFacts facts;
                    // A deleted line matches no rule.
                    lineRules.Apply(
                        line,
                        [&](size_t r) {
                            return !line.Deleted() && MatchesWithMarks(lineRules.Matcher(r), marks[r], ref, line, facts);
                        },
                        count.data());
                }
            }
        });
    }
    for (size_t r = 0; r < rules; ++r) {
        int32_t total = 0;
        for (const auto& c : counts) total += c[r];
        aList[r]->AddToCounter(total);
    }
    if (aSortGrid)
        RefreshLines();
    else if (fGrid)
        fGrid->Repaint();
}

bool TLineTable::NoteLevels() {
    if (!fModel.AutoFields()) return false;
    bool noted = false;
    for (const auto& file : fFiles) noted = file->NoteLevels() || noted;
    return noted;
}

void TLineTable::Search(const UString& aText, std::vector<TLine*>& aList, TMatchOptions aOptions) const {
    aList.clear();
    const TLineMatcher matcher(aText, fModel, aOptions);
    if (matcher.Empty()) return;
    const TLineMarks marks = MarkByBytes(matcher);
    std::vector<std::vector<TLine*>> parts(WorkerCount());
    ParallelRanges(fiVisibleLines, [&](unsigned part, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            TLine& line = LineOf(fView[i]);
            if (MatchesWithMarks(matcher, marks, fView[i], line)) parts[part].push_back(&line);
        }
    });
    for (const auto& p : parts) aList.insert(aList.end(), p.begin(), p.end());
}

} // namespace mirvan
