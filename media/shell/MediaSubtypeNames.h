#pragma once

#include <QString>
#include <QUuid>

// The display name of a DirectShow media subtype: true, replacing name, when the table has the GUID
// (the first row that matches); false, leaving name, otherwise.
bool GetMediaSubtypeName(const QUuid& subtype, QString& name);
