/*
 * Copies local paths and the drop point at construction, so the list stays usable after the mime
 * data is gone.
 */
#include "app/QuorvelDropFileList.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace mirvan {

TQuorvelDropFileList::TQuorvelDropFileList(const QMimeData& aData, const QPoint& aDropPoint)
    : fDropPoint(aDropPoint) {
    for (const QUrl& url : aData.urls())
        if (url.isLocalFile()) fNames << QDir::toNativeSeparators(url.toLocalFile());
}

} // namespace mirvan
