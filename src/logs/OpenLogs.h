#pragma once
// The logs that are open: their records (the file table's rows: a header record, then one a
// file in the order of adding), the line types that count their lines, and the line table that
// holds the lines. The window and mirvan-merge add, reload, remove and follow files through it
// alike; each shows what changed in its own way.

#include <functional>
#include <memory>
#include <vector>

#include "model/LogFileInfo.h"
#include "table/LineTable.h"
#include "util/UString.h"

namespace mirvan {

class TIniFileIo;

// What adding names gave.
struct TAddOutcome {
    // The records listed (the files put into the table, those that failed among them).
    size_t added = 0;
    // One message a failure: a file that could not be read (or only in part), a folder that
    // could not be listed, a name for which no file id was left.
    std::vector<UString> errors;
    // The folders named that gave no file, and how many files the file filter passed over in each.
    struct TEmptyFolder {
        UString name;
        size_t filteredOut = 0;
    };
    std::vector<TEmptyFolder> emptyFolders;
    // The loading was cancelled: the files put in before stay.
    bool cancelled = false;
};

// What reading on found of the files.
struct TReadOnOutcome {
    bool appended = false;  // lines came to a file
    bool more = false;      // a file has more lines waiting than were read
    // Files to be read again whole, and why.
    struct TChanged {
        TLogFileInfo* record = nullptr;
        TFollowStatus why = TFollowStatus::Replaced;  // Replaced, Truncated or Recoded
    };
    std::vector<TChanged> changed;
};

class TOpenLogs {
public:
    // How long work runs: aWork gets the progress to report to (it cancels where the work can
    // stop); returns false when the work was cancelled. By default the work runs at once.
    using TRunWork = std::function<bool(const UString& aWhat, const std::function<void(const TTableProgress&)>& aWork)>;

    // The line types of the configuration; an error in them is raised after the records are
    // made without line types (the logs still open).
    TOpenLogs();
    TOpenLogs(const TOpenLogs&) = delete;
    TOpenLogs& operator=(const TOpenLogs&) = delete;

    // Takes the configuration's line types and file filter and makes the header record; raises
    // the configuration's error in the line types after taking none.
    void Configure(const TIniFileIo& aIni);
    // The table the lines go to (the line view's, or mirvan-merge's own).
    void Attach(TLineTable& aTable) { fTable = &aTable; }
    TLineTable& Table() const { return *fTable; }
    void SetRunWork(TRunWork aRun) { fRun = std::move(aRun); }

    // The header record and then a record a file.
    const std::vector<std::unique_ptr<TLogFileInfo>>& Records() const { return fRecords; }
    TLineTypeList& LineTypes() { return *fTypes; }
    TLogFileInfo* Find(UChar aFileId) const;

    // Adds the named files, and with aFolders the files of the named folders that pass the file
    // filter (with aRecursive those of their sub-folders too; without aFolders a folder fails as
    // a file), in the order of their names, each with the next file id. The files are read
    // several at once; one that fails is listed with its error and the others are read all the
    // same. With aWholeLinesOnly a last line without line end is left out (it is being written,
    // and is read once it is whole).
    TAddOutcome Add(const std::vector<UString>& aNames, bool aFolders, bool aRecursive, bool aWholeLinesOnly = false);
    // Reads the file of the record anew: its old lines go first. Raises what reading raises
    // (the lines read before a failure stay, the record shows no count). With aWholeLinesOnly
    // a last line without line end is left out.
    void Reload(TLogFileInfo& aRecord, bool aWholeLinesOnly = false);
    // Removes the file's lines and its record.
    void Remove(UChar aFileId);

    // Reads the lines added to the files since they were read, file by file: aTake takes those
    // of a file (into the table: TLineTable::Append, and what a view adds to that). A file that
    // shrank or was replaced is left to the caller to read again (Reload).
    using TTake = std::function<void(TLogFileInfo& aRecord, TAppendedLines&& aLines)>;
    TReadOnOutcome ReadOn(const TTake& aTake);

private:
    std::unique_ptr<TLineTypeList> fTypes;
    std::vector<std::unique_ptr<TLogFileInfo>> fRecords;
    TLineTable* fTable = nullptr;
    TRunWork fRun;
    UString fsFileFilter;
};

} // namespace mirvan
