// Loading several files: they are read on threads of their own, a few ahead of the one that is
// being put into the table, and put in strictly in their order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "model/LogFileInfo.h"
#include "platform/Paths.h"
#include "files/CompressedText.h"
#include "table/LineSorter.h"
#include "table/LineTable.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {

// How often the progress hears from a load that waits for a file.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

} // namespace

UString ReadingText(const TLogFileInfo& aFile) {
    const bool compressed = CompressionOfFile(aFile.FileName()) != TCompression::None;
    return (compressed ? u"Decompressing " : u"Reading ") + ExtractFileName(aFile.FileName());
}

bool TLineTable::LoadFiles(const std::vector<TLogFileInfo*>& aFiles, bool aWholeLinesOnly, const TLoadEach& aEach,
                           const TTableProgress& aProgress) {
    const size_t n = aFiles.size();
    if (n == 0) return true;
    const TLogReading reading = Reading();

    struct TSlot {
        std::atomic<uint64_t> taken{0};
        std::atomic<uint64_t> size{0};
        bool done = false;
        TFileRead read;
        std::exception_ptr failure;
    };
    std::unique_ptr<TSlot[]> slots(new TSlot[n]);
    std::mutex mutex;
    std::condition_variable changed;
    // Under the mutex: the next file to read, the files put into the table, whether to stop.
    size_t next = 0, taken = 0;
    bool stop = false;
    std::atomic<bool> stopping{false};
    // The files read ahead of the one put in: more would hold their texts for no gain in time.
    const size_t ahead = std::min<size_t>(WorkerCount(), n);

    const auto readOne = [&](size_t i) {
        TSlot& slot = slots[i];
        try {
            slot.read.file = TLogFile::Read(*aFiles[i], aWholeLinesOnly, reading, slot.read.typeCounts, slot.read.error,
                                            [&slot, &stopping](uint64_t aTaken, uint64_t aSize) {
                                                slot.taken.store(aTaken, std::memory_order_relaxed);
                                                slot.size.store(aSize, std::memory_order_relaxed);
                                                return !stopping.load(std::memory_order_relaxed);
                                            });
        } catch (...) {
            slot.failure = std::current_exception();
        }
    };
    const auto worker = [&] {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next >= n || next < taken + ahead; });
                if (stop || next >= n) return;
                i = next++;
            }
            readOne(i);
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[i].done = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    const auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        stopping = true;
        changed.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    };
    try {
        for (size_t t = 0; t < ahead; ++t) threads.emplace_back(worker);
    } catch (const std::exception&) {
        // No thread to be had: the files are read here, one after the other.
    }

    // The share of the files read: each file counts alike, by the share of its bytes taken.
    const auto share = [&](size_t aFrom) {
        double done = static_cast<double>(aFrom);
        for (size_t i = aFrom; i < n && i < aFrom + ahead; ++i) {
            const uint64_t size = slots[i].size.load(std::memory_order_relaxed);
            if (size > 0) done += std::min(1.0, static_cast<double>(slots[i].taken.load(std::memory_order_relaxed)) / static_cast<double>(size));
        }
        return done / static_cast<double>(n);
    };
    const auto goOn = [&](size_t i, const UString& aWhat) { return !aProgress || aProgress(aWhat, share(i)); };

    bool whole = true;
    // The files put in are listed together at the end.
    const size_t listedFiles = fFiles.size();
    try {
        for (size_t i = 0; i < n && whole; ++i) {
            const UString what = aProgress ? ReadingText(*aFiles[i]) : UString();
            if (!goOn(i, what)) {
                whole = false;
                break;
            }
            if (threads.empty()) {
                // On this thread the watch itself asks the progress whether to go on.
                TSlot& slot = slots[i];
                try {
                    slot.read.file = TLogFile::Read(*aFiles[i], aWholeLinesOnly, reading, slot.read.typeCounts,
                                                    slot.read.error, [&](uint64_t aTaken, uint64_t aSize) {
                                                        slot.taken = aTaken;
                                                        slot.size = aSize;
                                                        return goOn(i, what);
                                                    });
                } catch (const ECancelled&) {
                    whole = false;
                    break;
                } catch (...) {
                    slot.failure = std::current_exception();
                }
            } else {
                std::unique_lock<std::mutex> lock(mutex);
                while (!slots[i].done) {
                    changed.wait_for(lock, kProgressEvery);
                    if (slots[i].done) break;
                    lock.unlock();
                    const bool more = goOn(i, what);
                    lock.lock();
                    if (!more) {
                        whole = false;
                        break;
                    }
                }
                if (!whole) break;
                ++taken;
                lock.unlock();
                changed.notify_all();
            }
            TSlot& slot = slots[i];
            TFileRead read = std::move(slot.read);
            const std::exception_ptr failure = slot.failure;
            slot.failure = nullptr;
            whole = aEach(i, [&] {
                if (failure) std::rethrow_exception(failure);
                TakeFile(*aFiles[i], std::move(read), false);
            });
            if (!whole && i + 1 == n) whole = true;
        }
    } catch (...) {
        finish();
        ListFiles(listedFiles);
        throw;
    }
    finish();
    ListFiles(listedFiles);
    return whole;
}

} // namespace mirvan
