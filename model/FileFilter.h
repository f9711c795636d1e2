#pragma once

#include <QString>

// A file-dialog filter of the text table ("Description (*.ext)|*.ext|All files (*.*)|*.*", "%am" for the
// product name) in the form QFileDialog takes ("Description (*.ext);;All files (*)").
QString QtFileFilter(const QString& tableFilter);
