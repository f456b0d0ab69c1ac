// The sort of lines whose sort columns hold few distinct texts (a level, a component): the
// texts are numbered on the cores, the numbers sorted by the collation once, and the lines put
// into their places by counting.
#include "table/SortInternals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "util/Parallel.h"

namespace mirvan::sorting {

namespace {
// Sort columns of few distinct texts, such as a level column. Each distinct text is weighed once,
// and the lines go to their places by counting, in the order of their references.
//
// A key is the sort texts S of the columns, the file id and the line number as eight hexadecimal
// digits. When every digit weighs one primary byte, in the digits' order, the primary weights of a
// key are P(S) (each column's weights and the end of a column) + P(file id) + one byte a digit.
// Where no P(S) + P(file id) of the lines is a prefix of another, the keys order by it and then
// by the line number alone: each such stretch holds the lines of one file, which its references
// list in the order of their numbers. Lines of equal primary weights would be the same line, so
// secondary weights never decide.
constexpr size_t kFewKeys = 4096;
constexpr size_t kKeySlots = 2 * kFewKeys;
// References a thread takes at a time.
constexpr uint32_t kChunk = uint32_t{1} << 16;

// The distinct sort-column bytes one thread meets, each with a number and a line that holds it.
class KeyDictionary {
public:
    // The number of the bytes, added when new; -1 when the dictionary is full.
    int32_t Find(std::string_view aKey, uint32_t aRef) {
        if (fSlots.empty()) fSlots.assign(kKeySlots, -1);
        uint64_t h = 0xcbf29ce484222325ull;
        for (const char c : aKey) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        for (size_t i = (h ^ (h >> 29)) & (kKeySlots - 1);; i = (i + 1) & (kKeySlots - 1)) {
            const int32_t code = fSlots[i];
            if (code < 0) {
                if (fKeys.size() >= kFewKeys) return -1;
                fSlots[i] = static_cast<int32_t>(fKeys.size());
                fKeys.emplace_back(aKey);
                fHashes.push_back(h);
                fRefs.push_back(aRef);
                return fSlots[i];
            }
            if (fHashes[static_cast<size_t>(code)] == h && fKeys[static_cast<size_t>(code)] == aKey) return code;
        }
    }
    size_t Size() const { return fKeys.size(); }
    const std::string& Key(size_t aCode) const { return fKeys[aCode]; }
    uint32_t Ref(size_t aCode) const { return fRefs[aCode]; }

private:
    std::vector<int32_t> fSlots;
    std::vector<std::string> fKeys;
    std::vector<uint64_t> fHashes;
    std::vector<uint32_t> fRefs;
};

// Calls fn(ref) for each reference in [aBegin, aEnd) whose bit is set, in ascending order; stops
// when fn returns false, and then returns false.
template <class Fn>
bool ForEachPresent(const BigVector<uint64_t>& aPresent, uint32_t aBegin, uint32_t aEnd, Fn&& fn) {
    for (size_t w = aBegin / 64; w * 64 < aEnd; ++w) {
        uint64_t bits = aPresent[w];
        if (w * 64 < aBegin) bits &= ~uint64_t{0} << (aBegin % 64);
        if ((w + 1) * 64 > aEnd) bits &= ~(~uint64_t{0} << (aEnd % 64));
        while (bits != 0) {
            const auto ref = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
            bits &= bits - 1;
            if (!fn(ref)) return false;
        }
    }
    return true;
}

} // namespace

bool SortByFewKeys(BigVector<uint32_t>& aRefs, const TLineRefs& aLines, const TSortKeys& aKeys,
                   const TCollationWeights& aWeights, Progress& aProgress) {
    const auto columnCount = static_cast<uint32_t>(aKeys.Model().ColumnCount());
    const std::vector<int32_t>& ids = aKeys.ColumnIds();
    for (int32_t id : ids)
        if (id < 3 || static_cast<uint32_t>(id) >= columnCount) return false;
    if (!HexDigitsWeighInOrder(aWeights)) return false;
    const size_t n = aRefs.size();
    const std::vector<uint32_t>& bases = aLines.Bases();
    if (bases.empty()) return false;

    // Which references are to be sorted, so that they can be read in ascending order.
    uint32_t maxRef = 0;
    for (const uint32_t ref : aRefs) maxRef = std::max(maxRef, ref);
    const uint32_t limit = maxRef + 1;
    if (limit == 0) return false;
    BigVector<uint64_t> present((size_t{limit} + 63) / 64, 0);
    for (const uint32_t ref : aRefs) present[ref / 64] |= uint64_t{1} << (ref % 64);

    // Parts of the files' ranges, in ascending order.
    struct Chunk {
        size_t file;
        uint32_t begin, end;
        // Of its lines: the file id, the first and the last line number.
        UChar fileId = 0;
        uint32_t firstNo = 0, lastNo = 0;
        bool any = false;
    };
    std::vector<Chunk> chunks;
    const size_t files = bases.size();
    for (size_t f = 0; f < files; ++f) {
        const uint32_t e = f + 1 < files ? std::min(bases[f + 1], limit) : limit;
        for (uint32_t b = bases[f]; b < e; b = e - b > kChunk ? b + kChunk : e)
            chunks.push_back({f, b, e - b > kChunk ? b + kChunk : e});
    }

    // Each thread numbers the distinct texts it meets and counts the lines of each text and file.
    const unsigned workers = PartsFor(n, static_cast<unsigned>(chunks.size()));
    BigVector<uint16_t> codes(limit);
    std::vector<KeyDictionary> dicts(std::max(workers, 1u));
    std::vector<std::vector<size_t>> counts(dicts.size());
    std::atomic<bool> failed{false};
    const auto fail = [&] {
        failed = true;
        return false;
    };
    // Lines of UTF-8 files beside others: equal bytes may be other characters.
    const bool mixed = aKeys.Model().HasUtf8Files();
    ParallelRanges(chunks.size(), workers, [&](unsigned part, size_t cb, size_t ce) {
        KeyDictionary& dict = dicts[part];
        std::vector<size_t>& count = counts[part];
        std::string joined;
        for (size_t c = cb; c < ce && !failed; ++c) {
            Chunk& chunk = chunks[c];
            const TLine* const lines = aLines.FileLines(chunk.file);
            const uint32_t base = bases[chunk.file];
            size_t done = 0;
            const bool ok = ForEachPresent(present, chunk.begin, chunk.end, [&](uint32_t ref) {
                const TLine& line = lines[ref - base];
                if (!chunk.any) {
                    chunk.any = true;
                    chunk.fileId = line.FileId();
                    chunk.firstNo = line.LineNo();
                } else if (line.FileId() != chunk.fileId || line.LineNo() <= chunk.lastNo) {
                    return fail();
                }
                chunk.lastNo = line.LineNo();
                std::string_view key;
                if (ids.size() == 1 && !mixed) {
                    key = aKeys.FieldBytes(line, ids[0]);
                } else {
                    // Each column's bytes after their length, so that no two rows of texts join alike;
                    // where files differ in their form, the same bytes are told apart by it.
                    joined.clear();
                    if (mixed) joined.push_back(aKeys.Model().IsUtf8File(line.FileId()) ? 'U' : 'A');
                    for (const int32_t id : ids) {
                        const std::string_view field = aKeys.FieldBytes(line, id);
                        const auto size = static_cast<uint32_t>(field.size());
                        joined.append(reinterpret_cast<const char*>(&size), sizeof size);
                        joined.append(field);
                    }
                    key = joined;
                }
                const int32_t code = dict.Find(key, ref);
                if (code < 0) return fail();
                codes[ref] = static_cast<uint16_t>(code);
                const size_t slot = static_cast<size_t>(code) * files + chunk.file;
                if (slot >= count.size()) count.resize((static_cast<size_t>(code) + 1) * files, 0);
                ++count[slot];
                ++done;
                return true;
            });
            if (!ok) return;
            aProgress.Add(done);
        }
    });
    if (failed) return false;

    // Each file's lines carry its id and ascend by their numbers across its parts too.
    std::vector<const Chunk*> lastOfFile(files, nullptr);
    for (const Chunk& chunk : chunks) {
        if (!chunk.any) continue;
        const Chunk* before = lastOfFile[chunk.file];
        if (before != nullptr && (before->fileId != chunk.fileId || before->lastNo >= chunk.firstNo)) return false;
        lastOfFile[chunk.file] = &chunk;
    }
    size_t counted = 0;
    for (const auto& count : counts)
        for (const size_t c : count) counted += c;
    if (counted != n) return false;  // a reference given twice

    // The distinct texts of all threads, and the primary weights of each.
    std::unordered_map<std::string_view, uint32_t> numbers;
    std::vector<std::vector<uint32_t>> global(dicts.size());
    std::vector<std::vector<uint8_t>> primary;
    for (size_t w = 0; w < dicts.size(); ++w) {
        for (size_t code = 0; code < dicts[w].Size(); ++code) {
            const auto [at, added] = numbers.try_emplace(dicts[w].Key(code), static_cast<uint32_t>(primary.size()));
            if (added) {
                std::vector<uint8_t> p;
                const auto sink = [&](const TCollationWeights::Entry& x) {
                    p.insert(p.end(), x.primary, x.primary + x.primaryCount);
                    return true;
                };
                if (!aKeys.ForEachKeyChar(aLines[dicts[w].Ref(code)], aWeights, sink, false)) return false;
                primary.push_back(std::move(p));
            }
            global[w].push_back(at->second);
        }
    }
    const size_t distinct = primary.size();

    // The stretches of lines of one text and file, ordered by P(S) + P(file id).
    std::vector<size_t> total(distinct * files, 0);
    for (size_t w = 0; w < dicts.size(); ++w)
        for (size_t slot = 0; slot < counts[w].size(); ++slot)
            total[global[w][slot / files] * files + slot % files] += counts[w][slot];
    struct Stretch {
        std::vector<uint8_t> weights;
        size_t slot;
    };
    std::vector<Stretch> stretches;
    for (size_t f = 0; f < files; ++f) {
        const Chunk* chunk = lastOfFile[f];
        if (chunk == nullptr) continue;
        const TCollationWeights::Entry* id = aWeights.ForChar(chunk->fileId);
        if (id == nullptr || id->whole) return false;
        for (size_t d = 0; d < distinct; ++d) {
            if (total[d * files + f] == 0) continue;
            Stretch s{primary[d], d * files + f};
            s.weights.insert(s.weights.end(), id->primary, id->primary + id->primaryCount);
            stretches.push_back(std::move(s));
        }
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.weights < b.weights; });
    // Stretches of equal weights in one file (texts such as "INFO" and "info") share a bucket, in
    // line order; where one stretch's weights begin another's, the line numbers take part in their
    // order and counting cannot sort them.
    std::vector<uint32_t> bucketOf(distinct * files, 0);
    std::vector<size_t> bucketSize;
    for (size_t i = 0; i < stretches.size(); ++i) {
        if (i > 0) {
            const std::vector<uint8_t>& a = stretches[i - 1].weights;
            const std::vector<uint8_t>& b = stretches[i].weights;
            if (a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin())) {
                if (a.size() != b.size() || stretches[i - 1].slot % files != stretches[i].slot % files) return false;
            } else {
                bucketSize.push_back(0);
            }
        } else {
            bucketSize.push_back(0);
        }
        bucketOf[stretches[i].slot] = static_cast<uint32_t>(bucketSize.size() - 1);
        bucketSize.back() += total[stretches[i].slot];
    }

    // Where each thread puts the lines of each bucket: after those of the threads before it.
    const size_t buckets = bucketSize.size();
    std::vector<std::vector<uint32_t>> bucket(dicts.size());
    std::vector<std::vector<size_t>> next(dicts.size(), std::vector<size_t>(buckets, 0));
    for (size_t w = 0; w < dicts.size(); ++w) {
        bucket[w].resize(counts[w].size());
        for (size_t slot = 0; slot < counts[w].size(); ++slot) {
            bucket[w][slot] = bucketOf[global[w][slot / files] * files + slot % files];
            next[w][bucket[w][slot]] += counts[w][slot];
        }
    }
    for (size_t b = 0, pos = 0; b < buckets; ++b) {
        for (size_t w = 0; w < dicts.size(); ++w) {
            const size_t c = next[w][b];
            next[w][b] = pos;
            pos += c;
        }
    }
    uint32_t* const out = aRefs.data();
    ParallelRanges(chunks.size(), workers, [&](unsigned part, size_t cb, size_t ce) {
        std::vector<size_t>& to = next[part];
        const std::vector<uint32_t>& into = bucket[part];
        for (size_t c = cb; c < ce; ++c) {
            const size_t file = chunks[c].file;
            ForEachPresent(present, chunks[c].begin, chunks[c].end, [&](uint32_t ref) {
                out[to[into[size_t{codes[ref]} * files + file]]++] = ref;
                return true;
            });
        }
    });
    return true;
}

} // namespace mirvan::sorting
