#pragma once
// The files of one drop on the main window: their full names in the order the file manager gave
// them, and where the drop happened.

#include <QPoint>
#include <QStringList>

class QMimeData;

namespace mirvan {

class TQuorvelDropFileList {
public:
    TQuorvelDropFileList(const QMimeData& aData, const QPoint& aDropPoint);

    int Count() const { return static_cast<int>(fNames.size()); }
    QPoint DropPoint() const { return fDropPoint; }
    QString GetFile(int aIndex) const { return fNames.value(aIndex); }

private:
    QStringList fNames;
    QPoint fDropPoint;
};

} // namespace mirvan
