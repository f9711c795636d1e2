/*
 * Five office documents are copied from the test data, and a FictionBook book and an HTML page are
 * written beside them. A Python script in tests/tools reads each file and returns the expected
 * fields as JSON. The program then writes a semicolon-separated listing of the folder with the
 * document columns. Each listed row is keyed by its Name cell, and each column is compared with
 * the matching JSON field. Fields the script leaves out are skipped.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {

// A CSV listing of office documents, books and a page, with the text and count columns of documents,
// against exiftool (packages) and the XML and HTML readers of tests/tools.
TEST(CommandLineDocumentListing, DocumentColumnsAgreeWithReferenceReaders) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/documents");
    QDir().mkpath(tree);
    // AM_SOURCE_DIR is a build-time macro, so the data is read from the source tree and not from
    // the build folder.
    const QString data = QStringLiteral(AM_SOURCE_DIR "/tests/data/documents/");
    // Holds pairs of reader name and path, for example "exiftool" followed by ".../props.docx";
    // the script gets them as its arguments in that order.
    QStringList request;
    for (const char* name : {"props.docx", "props.xlsx", "props.pptx", "props.odt", "props.ods"}) {
        ASSERT_TRUE(QFile::copy(data + name, tree + u'/' + QLatin1String(name)));
        request << QStringLiteral("exiftool") << tree + u'/' + QLatin1String(name);
    }
    WriteFile(
        tree + QStringLiteral("/book.fb2"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook><description><title-info>"
                       "<genre>prose</genre><author><first-name>Лев</first-name><last-name>Толстой"
                       "</last-name></author><book-title>Война и мир</book-title><annotation><p>Один.</p>"
                       "<p>Два.</p></annotation></title-info><document-info><program-used>Editor"
                       "</program-used></document-info></description></FictionBook>")
            .toUtf8());
    request << QStringLiteral("fb2") << tree + QStringLiteral("/book.fb2");
    WriteFile(
        tree + QStringLiteral("/page.html"),
        "<!DOCTYPE html>\n<html>\n<head>\n<title>Page title</title>\n<meta name=\"author\" content=\"Web "
        "Author\">\n<meta name=\"keywords\" content=\"k1, k2\">\n</head>\n<body></body>\n</html>\n");
    request << QStringLiteral("html") << tree + QStringLiteral("/page.html");
    const QByteArray json =
        RunTool(QStringLiteral("python3"),
                QStringList{QStringLiteral(AM_SOURCE_DIR "/tests/tools/document_fields.py")} + request);
    const QJsonObject expected = QJsonDocument::fromJson(json).object();
    // Seven is the five copied documents, the book and the page, with one JSON key per file.
    ASSERT_EQ(expected.size(), 7) << json.toStdString();

    const QString out = runner.Home() + QStringLiteral("/out.csv");
    // CSV, file rows only: name, title, subject, author, keywords, comments, last author, revision,
    // page count, application name, category.
    const QStringList options =
        QStringLiteral("1414=1 1391=0 1215=0 1220=0 1402=0 1514=0 1519=0 1252=0 1245=1 "
                       "1228=1 1231=1 1227=1 1232=1 1268=1 1270=1 1271=1 1230=1 1277=1 "
                       "1229=1")
            .split(u' ');
    const ProgramResult r = runner.Run(
        QStringList{QStringLiteral("-l"), tree, out, QStringLiteral("-c"), QStringLiteral("1420=")} +
        options);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString text = QString::fromUtf8(ReadFile(out));
    // A leading byte order mark would otherwise stick to the first header name, and
    // indexOf("Name") would then fail.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The listing ends its lines with CRLF. SkipEmptyParts drops the empty piece after the last
    // one, which leaves the header and the seven file rows.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8) << text.toStdString();
    const QStringList header = lines[0].split(u';');
    QMap<QString, QStringList> rows;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(u';');
        // A second row with the same name would replace the first.
        rows[cells[header.indexOf(QStringLiteral("Name"))]] = cells;
    }
    const struct {
        const char* column;
        const char* field;
    } columns[] = {{"Title", "Title"},       {"Subject", "Subject"},
                   {"Author", "Author"},     {"Keywords", "Keywords"},
                   {"Comments", "Comments"}, {"Last author", "LastAuthor"},
                   {"Revision", "Revision"}, {"Application name", "Application"},
                   {"Category", "Category"}, {"Page count", "Pages"}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // The script's keys are full paths, and the last path part is what the Name cell holds.
        const QString name = it.key().section(u'/', -1);
        ASSERT_TRUE(rows.contains(name)) << name.toStdString();
        const QJsonObject fields = it.value().toObject();
        for (const auto& c : columns) {
            const QJsonValue value = fields.value(QLatin1String(c.field));
            // exiftool reports LibreOffice's custom "Category" of the docx under the same name
            if (value.isUndefined() || (name == "props.docx" && QLatin1String(c.field) == "Category"))
                continue;
            const qsizetype at = header.indexOf(QLatin1String(c.column));
            ASSERT_GE(at, 0) << c.column;
            // An array is read as a present flag and a count. For example, [true, 3] expects the
            // cell "3", while a false flag expects an empty cell.
            const QString want =
                value.isArray()
                    ? (value.toArray()[0].toBool() ? QString::number(value.toArray()[1].toInt()) : QString())
                    : value.toString();
            // value(at) gives an empty string for a row with fewer cells than the header, so a
            // short row fails the check instead of reading past the end.
            EXPECT_EQ(rows[name].value(at), want) << name.toStdString() << " " << c.column;
        }
    }
}

} // namespace
