#pragma once

#include <QMap>
#include <QString>

// The selection to list: folder path to selection state. Kept sorted by path, so that a scan
// walks the selection in a stable order.
using SelectionMap = QMap<QString, QString>;

// The folder with all its subfolders.
inline const QString kSelectionWithSubfolders = QStringLiteral("3");
// The folder itself; its selected subfolders are entries of their own.
inline const QString kSelectionFolderOnly = QStringLiteral("2");
