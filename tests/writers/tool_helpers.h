#pragma once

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
