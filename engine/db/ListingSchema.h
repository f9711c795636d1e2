#pragma once

#include "model/ColumnInfo.h"

#include <QString>
#include <QStringList>

#include <vector>

// The SQL texts that create the listing database's tables and indexes, from the column catalog.

// True when a catalog column has its own column in FileProperties (and a parameter of its write).
bool IsFilePropertyColumn(const std::vector<CColumnInfo>& catalog, int id);

// The column definitions of FileProperties, each followed by ",".
QString FilePropertiesColumnDefinitions(const std::vector<CColumnInfo>& catalog);

// The DROP statements, then the CREATE statements, in the order they run.
QStringList ListingSchemaStatements(const std::vector<CColumnInfo>& catalog);

// The SQL condition that table's folder path is the text path (an expression or parameter), through the
// index of the path hashes.
QString FolderPathMatch(const std::vector<CColumnInfo>& catalog, const QString& table, const QString& path);

// The index of the files by display folder (the listing reads each folder's files through it).
QString FileDisplayFolderIndexStatement();
// The indexes of the folders by parent and by display folder (the levels and the listing walk them).
QString FolderParentIndexStatement();
QString FolderDisplayFolderIndexStatement();
