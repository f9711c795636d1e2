#include "app/window/preview/XlsxSheetReader.h"

#include "app/window/preview/XlsxNumberFormat.h"
#include "app/window/preview/XlsxPartProlog.h"
#include "archive/ZipReader.h"
#include "model/Globals.h"
#include "writers/xlsx/SheetXml.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Room made for a part before its data arrive: a header may claim far more than the entry holds.
constexpr uint64_t kReserveAhead = 1024 * 1024;

// An entry of the archive, wholly read; false when it is missing, damaged or too large.
bool ReadPart(ZipReader& zip, const QString& name, QByteArray& data, QString* errorText) {
    const auto it = zip.Entries().find(name);
    if (it == zip.Entries().end()) {
        if (errorText)
            *errorText = Globals().Text(IDS_XLSX_NO_PART).arg(name);
        return false;
    }
    const ZipEntryInfo& info = it->second;
    if (info.uncompressedSize > CAmXlsxSheetReader::kMaxPartSize) {
        if (errorText)
            *errorText = Globals().Text(IDS_XLSX_PART_TOO_LARGE).arg(name);
        return false;
    }
    if (zip.OpenEntry(info) != kZipOk) {
        if (errorText)
            *errorText = Globals().Text(IDS_XLSX_PART_UNREADABLE).arg(name);
        return false;
    }
    data.clear();
    data.reserve(static_cast<qsizetype>(std::min(info.uncompressedSize, kReserveAhead)));
    char buffer[65536];
    for (;;) {
        const int64_t n = zip.Read(buffer, sizeof buffer);
        if (n < 0 || static_cast<uint64_t>(data.size()) + static_cast<uint64_t>(n) > info.uncompressedSize) {
            // A stream longer than its declared size is damaged (or a bomb).
            zip.CloseEntry();
            if (errorText)
                *errorText = Globals().Text(IDS_XLSX_PART_DAMAGED).arg(name);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(n));
    }
    if (zip.CloseEntry() != kZipOk) {
        if (errorText)
            *errorText = Globals().Text(IDS_XLSX_PART_DAMAGED).arg(name);
        return false;
    }
    return true;
}

// The text of a string item (<si> or <is>): its <t> elements, also inside runs, without phonetic runs, with
// their "_xHHHH_" escapes resolved.
QString ReadStringItem(QXmlStreamReader& xml) {
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += UnescapeSheetText(xml.readElementText());
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// Why the XML of a part is not read: a document type (whose declarations the parser would take in and
// expand without bound; a workbook's parts have none), or an encoding declared against the part's first
// bytes. Empty when neither.
QString PrologRefusal(const QByteArray& data) {
    switch (ReadXlsxProlog(data)) {
    case XlsxProlog::DocumentType:
        return QStringLiteral("It declares a document type, which the parts of a workbook never do.");
    case XlsxProlog::OtherEncoding:
        return QStringLiteral("Its declared encoding reads it otherwise than its first bytes show.");
    case XlsxProlog::Plain:
        break;
    }
    return QString();
}

// A relationship target as a part name: relative to "xl/", or absolute from the archive's root. Each
// ".." folder takes away the folder before it, in one pass.
QString PartName(const QString& target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    const QString name = QStringLiteral("xl/") + target;
    QList<QStringView> kept;
    qsizetype from = 0;
    for (qsizetype slash; (slash = name.indexOf(u'/', from)) >= 0; from = slash + 1) {
        const QStringView folder = QStringView(name).sliced(from, slash - from);
        if (folder != u"..")
            kept.append(folder);
        else if (!kept.isEmpty())
            kept.removeLast();
    }
    kept.append(QStringView(name).sliced(from));
    QString part;
    part.reserve(name.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            part += u'/';
        part += kept[i];
    }
    return part;
}

// The date codes of the cell formats, by cell-format index (the "s" of a cell); null for the others. Each
// number format is parsed once, however many cell formats use it.
std::vector<std::shared_ptr<const XlsxNumberFormat::DateCode>> ReadDateCodes(const QByteArray& styles) {
    std::map<int, QString> custom;
    std::map<int, std::shared_ptr<const XlsxNumberFormat::DateCode>> parsed; // by number format id
    std::vector<std::shared_ptr<const XlsxNumberFormat::DateCode>> codes;
    QXmlStreamReader xml(styles);
    bool inCellFormats = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"cellXfs")
            inCellFormats = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"numFmt") {
            const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
            custom[id] = xml.attributes().value(QStringLiteral("formatCode")).toString();
            parsed.erase(id);
        } else if (xml.name() == u"cellXfs") {
            inCellFormats = true;
        } else if (inCellFormats && xml.name() == u"xf") {
            const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
            auto found = parsed.find(id);
            if (found == parsed.end()) {
                const auto it = custom.find(id);
                auto code = std::make_shared<const XlsxNumberFormat::DateCode>(
                    it != custom.end() ? it->second : XlsxNumberFormat::BuiltinCode(id));
                found = parsed.emplace(id, code->IsDate() ? std::move(code) : nullptr).first;
            }
            codes.push_back(found->second);
            xml.skipCurrentElement();
        }
    }
    return codes;
}

} // namespace

bool CAmXlsxSheetReader::ParseReference(QStringView reference, int& row, int& column) {
    qsizetype i = 0;
    int64_t col = 0;
    while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z') {
        col = col * 26 + (reference[i].unicode() - u'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == reference.size())
        return false;
    int64_t r = 0;
    for (; i < reference.size(); ++i) {
        if (reference[i] < u'0' || reference[i] > u'9')
            return false;
        r = r * 10 + (reference[i].unicode() - u'0');
        if (r > kMaxRows)
            return false;
    }
    if (r == 0)
        return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

bool CAmXlsxSheetReader::Read(const QString& path, QString* errorText) {
    m_cells.clear();
    m_nRows = 0;
    m_nColumns = 0;
    m_strSheetName.clear();
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    ZipReader zip;
    if (!zip.Open(path))
        return fail(Globals().Text(IDS_XLSX_NO_ZIP));

    // The first sheet of the workbook and its part.
    QByteArray data;
    if (!ReadPart(zip, QStringLiteral("xl/workbook.xml"), data, errorText))
        return false;
    if (const QString refusal = PrologRefusal(data); !refusal.isEmpty())
        return fail(Globals().Text(IDS_XLSX_WORKBOOK_DAMAGED).arg(refusal));
    QString relationId;
    {
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"sheet") {
                m_strSheetName = xml.attributes().value(QStringLiteral("name")).toString();
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    if (a.name() == u"id")
                        relationId = a.value().toString();
                }
                break;
            }
        }
        if (xml.hasError())
            return fail(Globals().Text(IDS_XLSX_WORKBOOK_DAMAGED).arg(xml.errorString()));
    }
    QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!relationId.isEmpty() && ReadPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), data, nullptr) &&
        PrologRefusal(data).isEmpty()) {
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship" &&
                xml.attributes().value(QStringLiteral("Id")) == relationId) {
                sheetPart = PartName(xml.attributes().value(QStringLiteral("Target")).toString());
                break;
            }
        }
    }

    // Shared strings, when the workbook has them.
    std::vector<QString> shared;
    if (zip.Entries().count(QStringLiteral("xl/sharedStrings.xml"))) {
        if (!ReadPart(zip, QStringLiteral("xl/sharedStrings.xml"), data, errorText))
            return false;
        if (const QString refusal = PrologRefusal(data); !refusal.isEmpty())
            return fail(Globals().Text(IDS_XLSX_STRINGS_DAMAGED).arg(refusal));
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                shared.push_back(ReadStringItem(xml));
        }
        if (xml.hasError())
            return fail(Globals().Text(IDS_XLSX_STRINGS_DAMAGED).arg(xml.errorString()));
    }

    // Cell formats: a number shown as a date is turned into that date's text.
    std::vector<std::shared_ptr<const XlsxNumberFormat::DateCode>> dateCodes;
    if (zip.Entries().count(QStringLiteral("xl/styles.xml")) &&
        ReadPart(zip, QStringLiteral("xl/styles.xml"), data, nullptr) && PrologRefusal(data).isEmpty())
        dateCodes = ReadDateCodes(data);

    if (!ReadPart(zip, sheetPart, data, errorText))
        return false;
    if (const QString refusal = PrologRefusal(data); !refusal.isEmpty())
        return fail(Globals().Text(IDS_XLSX_SHEET_DAMAGED).arg(refusal));
    QXmlStreamReader xml(data);
    data.clear();
    int nextRow = 0;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            // A row without a number follows the one before.
            const QStringView r = xml.attributes().value(QStringLiteral("r"));
            bool ok = false;
            const qint64 number = r.toLongLong(&ok);
            if (ok && (number < 1 || number > kMaxRows)) {
                xml.skipCurrentElement();
                continue;
            }
            nextRow = ok ? static_cast<int>(number - 1) : nextRow;
            nextColumn = 0;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        int row = nextRow;
        int column = nextColumn;
        const QStringView ref = xml.attributes().value(QStringLiteral("r"));
        if (!ref.isEmpty() && !ParseReference(ref, row, column)) {
            xml.skipCurrentElement(); // beyond the limits
            continue;
        }
        if (row >= kMaxRows || column >= kMaxColumns) {
            xml.skipCurrentElement();
            continue;
        }
        nextRow = row;
        nextColumn = column + 1;
        const QString type = xml.attributes().value(QStringLiteral("t")).toString();
        const int style = xml.attributes().value(QStringLiteral("s")).toInt();
        QString value;
        bool hasValue = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"c")
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"v") {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == u"is") {
                value = ReadStringItem(xml);
                hasValue = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        if (!hasValue)
            continue;
        if (type == u"s") {
            bool ok = false;
            const qulonglong index = value.toULongLong(&ok);
            if (!ok || index >= shared.size())
                continue;
            value = shared[index];
        } else if (type == u"b") {
            value = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if ((type.isEmpty() || type == u"n") && style > 0 &&
                   static_cast<size_t>(style) < dateCodes.size() && dateCodes[static_cast<size_t>(style)]) {
            bool ok = false;
            const double serial = value.toDouble(&ok);
            const QString date = ok ? dateCodes[static_cast<size_t>(style)]->Format(serial) : QString();
            if (!date.isEmpty())
                value = date;
        }
        m_cells.push_back({row, column, value});
        m_nRows = std::max(m_nRows, row + 1);
        m_nColumns = std::max(m_nColumns, column + 1);
    }
    if (xml.hasError())
        return fail(Globals().Text(IDS_XLSX_SHEET_DAMAGED).arg(xml.errorString()));
    return true;
}
