/*
 * Keeps the records of the open logs in step with the line table: each record past the first
 * stands for a file, and its file id ties it to its lines in the table. Configure must run before
 * Add, which numbers new files on from the last record, and a table must be attached before files
 * are added, read again, removed or followed. Add and Reload pass their reading through fRun, so
 * the caller decides how the work is shown and cancelled.
 */
#include "logs/OpenLogs.h"

#include "files/FolderFiles.h"
#include "settings/IniFileIo.h"
#include "util/Exception.h"

namespace mirvan {

TOpenLogs::TOpenLogs() : fTypes(std::make_unique<TLineTypeList>(std::vector<UString>{})) {
    fRun = [](const UString&, const std::function<void(const TTableProgress&)>& aWork) {
        aWork({});
        return true;
    };
}

// The old records go before the line types they were made with are replaced. An error is kept back
// until the header record exists, because Add takes fRecords.back() for granted.
void TOpenLogs::Configure(const TIniFileIo& aIni) {
    fsFileFilter = aIni.FileFilter();
    fRecords.clear();
    UString error;
    try {
        fTypes = std::make_unique<TLineTypeList>(aIni);
    } catch (const Exception& e) {
        error = e.Message();
        fTypes = std::make_unique<TLineTypeList>(std::vector<UString>{});
    }
    auto header = std::make_unique<TLogFileInfo>(*fTypes);
    header->InitHeaderObject();
    fRecords.push_back(std::move(header));
    if (!error.empty()) throw Exception(error);
}

TLogFileInfo* TOpenLogs::Find(UChar aFileId) const {
    for (const auto& r : fRecords)
        if (r->FileId() == aFileId) return r.get();
    return nullptr;
}

TAddOutcome TOpenLogs::Add(const std::vector<UString>& aNames, bool aFolders, bool aRecursive, bool aWholeLinesOnly) {
    TAddOutcome outcome;
    // A folder gives its files.
    std::vector<UString> names;
    for (const UString& name : aNames) {
        if (!aFolders || !IsFolder(name)) {
            names.push_back(name);
            continue;
        }
        TFolderFiles folder = FolderFiles(name, fsFileFilter, aRecursive);
        for (const UString& reason : folder.unreadable) outcome.errors.push_back(u"Cannot read folder " + reason);
        if (folder.files.empty() && folder.unreadable.empty()) outcome.emptyFolders.push_back({name, folder.filteredOut});
        names.insert(names.end(), folder.files.begin(), folder.files.end());
    }
    if (names.empty()) return outcome;
    SortNamesForAdding(names);
    std::vector<std::unique_ptr<TLogFileInfo>> records =
        NewFileRecords(names, fRecords.back()->GetNextFileId(), *fTypes);
    std::vector<TLogFileInfo*> files;
    for (const auto& record : records) files.push_back(record.get());
    // The records are listed once their files were read (the file table shows the records, and
    // must not meet the work reading them); a cancel keeps the files read before it.
    size_t read = 0;
    std::vector<UString> failures;
    try {
        outcome.cancelled = !fRun(files.empty() ? UString() : ReadingText(*files.front()), [&](const TTableProgress& aProgress) {
            fTable->LoadFiles(
                files, aWholeLinesOnly,
                [&](size_t aIndex, const std::function<void()>& aLoad) {
                    // Counted before the load, so a file that fails is listed too. The count takes
                    // in every index up to this one and relies on rising order: after indexes 0
                    // and 1, read is 2 and the first two records are listed.
                    read = aIndex + 1;
                    try {
                        aLoad();
                    } catch (const Exception& e) {
                        failures.push_back(e.Message());
                    }
                    return true;
                },
                aProgress);
        });
    } catch (...) {
        // Even when the work ends in an exception, the files begun so far keep their records, as
        // their lines may already be in the table.
        for (size_t i = 0; i < read; ++i) fRecords.push_back(std::move(records[i]));
        throw;
    }
    for (size_t i = 0; i < read; ++i) fRecords.push_back(std::move(records[i]));
    outcome.added = read;
    outcome.errors.insert(outcome.errors.end(), failures.begin(), failures.end());
    // NewFileRecords may give fewer records than names: with 5 names and 3 records, names[3] is
    // the first left over. After an early cancel the message is left out.
    if (records.size() < names.size() && read == files.size())
        outcome.errors.push_back(u"No file id is left for \"" + names[records.size()] + u"\": remove files first.");
    return outcome;
}

void TOpenLogs::Reload(TLogFileInfo& aRecord, bool aWholeLinesOnly) {
    fTable->DeleteFile(aRecord.FileId());
    aRecord.Reset();
    fRun(ReadingText(aRecord), [&](const TTableProgress&) { fTable->LoadFile(aRecord, aWholeLinesOnly); });
}

void TOpenLogs::Remove(UChar aFileId) {
    fTable->DeleteFile(aFileId);
    // Starts at 1, so the header record stays whatever id is passed.
    for (size_t i = 1; i < fRecords.size(); ++i)
        if (fRecords[i]->FileId() == aFileId) {
            fRecords.erase(fRecords.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

TReadOnOutcome TOpenLogs::ReadOn(const TTake& aTake) {
    TReadOnOutcome outcome;
    for (size_t i = 1; i < fRecords.size(); ++i) {
        TLogFileInfo& record = *fRecords[i];
        TAppendedLines lines;
        const TFollowStatus status = fTable->ReadAppended(record, lines);
        switch (status) {
        case TFollowStatus::Appended:
            // Read before the lines are moved away to aTake.
            outcome.more = outcome.more || lines.more;
            aTake(record, std::move(lines));
            outcome.appended = true;
            break;
        case TFollowStatus::Replaced:
        case TFollowStatus::Truncated:
        case TFollowStatus::Recoded:
            outcome.changed.push_back({&record, status});
            break;
        case TFollowStatus::Unchanged:
        case TFollowStatus::Unreadable:
            break;
        }
    }
    return outcome;
}

} // namespace mirvan
