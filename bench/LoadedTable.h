#pragma once
// Log files loaded into a line table, as the benchmarks start their scenarios.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "table/LineTable.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"

namespace mirvan::bench {

struct Loaded {
    std::unique_ptr<TLineTypeList> types;
    std::vector<std::unique_ptr<TLogFileInfo>> files;
    std::unique_ptr<TLineTable> table;
};

// Loads the files with ids from A on, then completes the table (no sort depth yet).
inline Loaded Load(const TIniFileIo& ini, const std::vector<std::string>& paths) {
    Loaded l;
    l.types = std::make_unique<TLineTypeList>(ini);
    l.table = std::make_unique<TLineTable>(ini);
    UChar id = u'A';
    for (const auto& p : paths) {
        l.files.push_back(std::make_unique<TLogFileInfo>(*l.types));
        l.files.back()->SetFileId(id++);
        l.files.back()->SetFileName(FromUtf8(p));
        l.table->LoadFile(*l.files.back());
    }
    l.table->Complete();
    return l;
}

// Loads the files as the window and mirvan-merge load several files: read on threads of their
// own (TLineTable::LoadFiles), then completes the table.
inline Loaded LoadTogether(const TIniFileIo& ini, const std::vector<std::string>& paths) {
    Loaded l;
    l.types = std::make_unique<TLineTypeList>(ini);
    l.table = std::make_unique<TLineTable>(ini);
    UChar id = u'A';
    std::vector<TLogFileInfo*> files;
    for (const auto& p : paths) {
        l.files.push_back(std::make_unique<TLogFileInfo>(*l.types));
        l.files.back()->SetFileId(id++);
        l.files.back()->SetFileName(FromUtf8(p));
        files.push_back(l.files.back().get());
    }
    l.table->LoadFiles(files, false, [](size_t, const std::function<void()>& aLoad) {
        aLoad();
        return true;
    });
    l.table->Complete();
    return l;
}

} // namespace mirvan::bench
