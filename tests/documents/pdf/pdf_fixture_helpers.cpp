/*
 * Helpers that PDF tests use to build fixtures with Python scripts, to read a file with PdfReader,
 * and to run pdfinfo, exiftool and qpdf. Each tool's output is parsed into maps or JSON that tests
 * compare with DocumentProperties. Every tool run goes through RunCheckingTool, which records a
 * timeout or a nonzero exit as a test failure but still returns the output.
 */
#include "tests/documents/pdf/pdf_fixture_helpers.h"

#include "documents/pdf/PdfReader.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace {

// A tool run with minutes to finish: a loaded machine can make exiftool or pdfinfo slow to start.
QByteArray RunCheckingTool(const QString& program, const QStringList& args) {
    // The wait is 300000 ms, five minutes. The EXPECTs are not fatal, so after a failure the
    // caller still gets whatever output there was.
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(300000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

} // namespace

void MakeHandPdfFixtures(const QString& folder) {
    const QByteArray script =
        ReadAllBytes(QStringLiteral(AM_SOURCE_DIR "/tests/documents/pdf/make_pdf_fixtures.py"));
    // The script's text is passed to RunPython, whereas MakeReadingPdfFixtures below runs its
    // script as a file.
    RunPython(QString::fromUtf8(script), {folder});
}

void MakeReadingPdfFixtures(const QString& folder) {
    // Run as a file, so that it finds the helpers of make_pdf_fixtures.py beside it.
    RunTool(QStringLiteral("python3"),
            {QStringLiteral(AM_SOURCE_DIR "/tests/documents/pdf/make_pdf_reading_fixtures.py"), folder});
}

// succeeded may be null. The properties are returned even when ReadProperties fails, holding
// whatever the reader left in them.
DocumentProperties ReadPdf(const QString& path, bool* succeeded) {
    DocumentProperties properties;
    PdfReader reader;
    const bool ok = reader.ReadProperties(path, properties);
    if (succeeded)
        *succeeded = ok;
    return properties;
}

std::map<QString, QString> Pdfinfo(const QString& path) {
    std::map<QString, QString> fields;
    const QString text = QString::fromUtf8(
        RunCheckingTool(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), QStringLiteral("-enc"),
                                                    QStringLiteral("UTF-8"), path}));
    // The key is the text before the first colon, so a value containing colons stays whole. Lines
    // without a colon, or starting with one, are skipped. For example, "Title:     A: B " becomes
    // key "Title" and value "A: B ".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        // pdfinfo aligns the values with blanks after the colon; blanks that end a value are its own.
        qsizetype start = colon + 1;
        while (start < line.size() && line.at(start) == QLatin1Char(' '))
            ++start;
        fields[line.left(colon)] = line.mid(start);
    }
    return fields;
}

// info is taken by non-const reference because operator[] inserts an empty string for a key
// pdfinfo did not print. That field must then be empty in p, and a missing date must be 0, since
// IsoToFileTime of an empty string is 0.
void ExpectInformationOfPdfinfo(const DocumentProperties& p, std::map<QString, QString>& info) {
    EXPECT_EQ(p.m_strTitle, info[QStringLiteral("Title")]);
    EXPECT_EQ(p.m_strAuthor, info[QStringLiteral("Author")]);
    EXPECT_EQ(p.m_strSubject, info[QStringLiteral("Subject")]);
    EXPECT_EQ(p.m_strKeywords, info[QStringLiteral("Keywords")]);
    EXPECT_EQ(p.m_strAppName, info[QStringLiteral("Creator")]);
    EXPECT_EQ(p.m_ftCreated, IsoToFileTime(info[QStringLiteral("CreationDate")]));
    EXPECT_EQ(p.m_ftLastSaved, IsoToFileTime(info[QStringLiteral("ModDate")]));
}

FileTime IsoToFileTime(const QString& text) {
    QString iso = text;
    static const QRegularExpression exifDate(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2}) "));
    // Turns exiftool's date "2001:03:15 14:30:00+05:30" into the ISO form
    // "2001-03-15T14:30:00+05:30"; pdfinfo's ISO dates do not match the pattern and pass through
    // unchanged.
    iso.replace(exifDate, QStringLiteral("\\1-\\2-\\3T"));
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODate);
    if (!time.isValid())
        return 0;
    // Milliseconds since the Unix epoch times 10000 give 100-ns ticks, which are added to
    // kFileTimeUnixEpoch; precision below a millisecond is lost. An unparsable text gives 0.
    return kFileTimeUnixEpoch + time.toMSecsSinceEpoch() * 10000;
}

QJsonObject Exiftool(const QString& path) {
    const QByteArray json = RunCheckingTool(
        QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"),
                                     QStringLiteral("-PDF:all"), QStringLiteral("-XMP:all"), path});
    // exiftool -j prints a JSON array with one object per file, and this takes the first. -n keeps
    // numeric values raw, and -G1 prefixes each key with its group.
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

QString QpdfPages(const QString& path) {
    // --warning-exit-0 makes qpdf exit with 0 despite warnings, so RunCheckingTool's exit-code
    // check passes on damaged fixtures.
    return QString::fromUtf8(RunCheckingTool(QStringLiteral("qpdf"), {QStringLiteral("--warning-exit-0"),
                                                                      QStringLiteral("--show-npages"), path}))
        .trimmed();
}

QpdfXref QpdfShowXref(const QString& path) {
    QpdfXref xref;
    const QString text =
        QString::fromUtf8(RunCheckingTool(QStringLiteral("qpdf"), {QStringLiteral("--show-xref"), path}));
    static const QRegularExpression uncompressed(
        QStringLiteral("^(\\d+)/\\d+: uncompressed; offset = (\\d+)"));
    static const QRegularExpression compressed(QStringLiteral("^(\\d+)/\\d+: compressed; stream = (\\d+)"));
    // A line "12/0: uncompressed; offset = 345" gives offsets[12] = 345, and "14/0: compressed;
    // stream = 5, index = 2" gives compressed[14] = 5. The generation number is ignored, and lines
    // of any other shape are skipped.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (const auto m = uncompressed.match(line); m.hasMatch())
            xref.offsets[m.captured(1).toLongLong()] = m.captured(2).toLongLong();
        else if (const auto c = compressed.match(line); c.hasMatch())
            xref.compressed[c.captured(1).toLongLong()] = c.captured(2).toLongLong();
    }
    return xref;
}
