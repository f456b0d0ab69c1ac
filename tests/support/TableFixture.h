#pragma once
// A line table over real files in a temporary folder, with the files' records: the fixture the
// table's tests build on.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "support/FakeGrid.h"
#include "support/TestUtil.h"
#include "table/LineTable.h"

namespace mirvan::test {

class TableFixture : public ::testing::Test {
protected:
    TempDir dir;
    TIniFileIo ini;
    FakeGrid grid;
    std::unique_ptr<TLineTypeList> types;
    std::unique_ptr<TLineTable> table;
    std::vector<std::unique_ptr<TLogFileInfo>> files;

    // A new, empty table under the configuration aConfig (the text of a configuration file).
    void Configure(const std::string& aConfig) { ConfigureFrom(dir.Write("Mirvan.ini", aConfig)); }
    void ConfigureFrom(const std::string& aPath) {
        table.reset();
        files.clear();
        ini.Load(FromUtf8(aPath));
        types = std::make_unique<TLineTypeList>(ini);
        table = std::make_unique<TLineTable>(ini, &grid);
    }
    // Writes the file aName, gives its record the next file id and loads it into the table.
    TLogFileInfo& AddFile(const std::string& aName, const std::string& aBytes, bool aWholeLinesOnly = false) {
        auto f = std::make_unique<TLogFileInfo>(*types);
        f->SetFileId(files.empty() ? u'A' : files.back()->GetNextFileId());
        f->SetFileName(FromUtf8(dir.Write(aName, aBytes)));
        files.push_back(std::move(f));
        table->LoadFile(*files.back(), aWholeLinesOnly);
        return *files.back();
    }
};

} // namespace mirvan::test
