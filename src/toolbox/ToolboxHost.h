#pragma once
// What the toolbox needs of the main window, which implements it: the commands on the file set
// and the way of the rules into the line view.

#include <vector>

class QWidget;

namespace mirvan {

class THighlighting;

class IToolboxHost {
public:
    virtual ~IToolboxHost() = default;
    virtual void OpenFileDialog() = 0;
    // Asks for a folder (and whether its sub-folders count) and adds its log files.
    virtual void OpenFolderDialog() = 0;
    virtual void ReloadFile() = 0;
    virtual void DeleteFile() = 0;
    virtual void DeleteLine() = 0;
    virtual void UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSort) = 0;
    virtual void GotoLine(int aLineNo) = 0;
    // Starts or stops following the loaded files.
    virtual void SetFollowing(bool aOn) = 0;
    // The records of the file set, the header record included.
    virtual int FileListCount() const = 0;
    // The file table: with the focus there, deleting removes a file.
    virtual QWidget& FileTableWidget() = 0;
};

} // namespace mirvan
