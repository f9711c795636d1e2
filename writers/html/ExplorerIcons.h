#pragma once

#include <QByteArray>

// The two 16 x 16 icons of the Explorer-mode page, drawn here and encoded as PNG files.
QByteArray FolderIconPng();
QByteArray FileIconPng();
