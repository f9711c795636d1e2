#pragma once

#include "model/ListingOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a program (no shell) and returns what it printed; fails the current test on a non-zero exit.
QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                   const QStringList& extraEnvironment = QStringList());

// Runs python3 with a script and arguments.
QByteArray RunPython(const QString& script, const QStringList& args = QStringList());

// A fresh private folder for one test, removed with everything in it when the object goes.
class CTestFolder {
public:
    CTestFolder();
    ~CTestFolder();
    QString Path() const { return m_path; }
    QString File(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

QByteArray ReadAllBytes(const QString& path);
void WriteAllBytes(const QString& path, const QByteArray& bytes);

// A small tree of awkward names under root, every file and folder with a fixed last-write time
// (set with touch -d in UTC):
//   a.txt (10 bytes), "comma, name.csv" (1234), "say \"hi\".doc" (0), "new\nline.txt" (7),
//   "été 😀.txt" (3), sub/b.bin (2000), sub/deeper/c.tar.gz (123456), sub/deeper/.profile (5),
//   empty/ (no files)
void MakeFixtureTree(const QString& root);

// CSV output of the fields find prints for files (path, name, extension, size, modification time),
// without folder rows or thousands separators.
void UseFindCsvColumns(ListingOptions& o);
