/*
 * Reads the first worksheet of an XLSX archive into a flat list of cells, streaming its XML parts
 * one after another through a single CAmXlsxPartStream. Read takes the parts in a fixed order: the
 * workbook for the first sheet's name and relationship id, then the relationships for that sheet's
 * part name, the shared strings, the styles for date formats, and last the sheet itself. Each
 * later step uses what the earlier ones gathered. Opening the next part closes the one before. A
 * failing workbook, shared strings or sheet part ends the read with an error text, while a failing
 * styles part only loses the dates.
 */
#include "app/window/preview/XlsxSheetReader.h"

#include "app/window/preview/XlsxNumberFormat.h"
#include "app/window/preview/XlsxPartStream.h"
#include "archive/ZipReader.h"
#include "model/Globals.h"
#include "writers/xlsx/SheetXml.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// The text of a string item (<si> or <is>): its <t> elements, also inside runs, without phonetic runs, with
// their "_xHHHH_" escapes resolved.
QString ReadStringItem(CAmXlsxPartStream& part) {
    QXmlStreamReader& xml = part.Xml();
    QString text;
    // The item's own element name, so the loop stops at its end tag whether it began at <si> or
    // <is>.
    const QString end = xml.name().toString();
    // Depth of open <rPh> elements; a <t> inside any of them is a phonetic reading and is left
    // out.
    int phonetic = 0;
    while (part.Next()) {
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += UnescapeSheetText(part.ElementText());
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// A relationship target as a part name: relative to "xl/", or absolute from the archive's root. Each
// ".." folder takes away the folder before it, in one pass.
QString PartName(const QString& target) {
    // An absolute target only drops its leading slash, to match entry names such as
    // "xl/workbook.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    const QString name = QStringLiteral("xl/") + target;
    QList<QStringView> kept;
    qsizetype from = 0;
    // Each folder before a slash is kept, or removes the folder kept before it when it is "..":
    // "worksheets/../sheets/s.xml" gives "xl/sheets/s.xml". A ".." with nothing kept before it is
    // dropped, so the name never climbs above the archive's root.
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
std::vector<std::shared_ptr<const XlsxNumberFormat::DateCode>> ReadDateCodes(CAmXlsxPartStream& part) {
    // Custom format codes by numFmtId from <numFmt>; an id without one falls back to
    // XlsxNumberFormat::BuiltinCode.
    std::map<int, QString> custom;
    std::map<int, std::shared_ptr<const XlsxNumberFormat::DateCode>> parsed; // by number format id
    std::vector<std::shared_ptr<const XlsxNumberFormat::DateCode>> codes;
    QXmlStreamReader& xml = part.Xml();
    // <xf> elements also stand in <cellStyleXfs>; only those after <cellXfs> opens are cell
    // formats.
    bool inCellFormats = false;
    while (part.Next()) {
        if (xml.isEndElement() && xml.name() == u"cellXfs")
            break; // the number formats stand before the cell formats

        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"numFmt") {
            const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
            custom[id] = xml.attributes().value(QStringLiteral("formatCode")).toString();
            // A later <numFmt> with the same id replaces the code, and its cached parse is dropped
            // so that the next <xf> parses the new code.
            parsed.erase(id);
        } else if (xml.name() == u"cellXfs") {
            inCellFormats = true;
        } else if (inCellFormats && xml.name() == u"xf") {
            // A missing or unreadable numFmtId reads as 0 through toInt.
            const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
            auto found = parsed.find(id);
            if (found == parsed.end()) {
                const auto it = custom.find(id);
                auto code = std::make_shared<const XlsxNumberFormat::DateCode>(
                    it != custom.end() ? it->second : XlsxNumberFormat::BuiltinCode(id));
                // Formats that are not dates are cached as null, so each id is parsed once either
                // way and the sheet reader only has to test the pointer.
                found = parsed.emplace(id, code->IsDate() ? std::move(code) : nullptr).first;
            }
            // codes[i] belongs to the i-th <xf> of <cellXfs>, which is what a cell's "s" attribute
            // counts.
            codes.push_back(found->second);
            part.SkipElement();
        }
    }
    return codes;
}

} // namespace

// Reads the column letters as bijective base 26, then the row digits: for "AB7", col is 1*26+2 =
// 28 and r is 7, giving row 6, column 27. Both are checked against the limits after each
// character, so a long reference stops before int64_t could overflow.
bool CAmXlsxSheetReader::ParseReference(QStringView reference, int& row, int& column) {
    qsizetype i = 0;
    int64_t col = 0;
    while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z') {
        col = col * 26 + (reference[i].unicode() - u'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    // No letters, or letters with no digits after them, is no reference; lowercase letters are
    // refused as well.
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
    // "A0" is refused, since rows count from 1.
    if (r == 0)
        return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

bool CAmXlsxSheetReader::Read(const QString& path, QString* errorText) {
    // Clears the results of an earlier read on this object.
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
    // One stream serves every part in turn, and its inflate limit comes from the archive's size.
    CAmXlsxPartStream part(zip, zip.ArchiveSize());
    QXmlStreamReader& xml = part.Xml();

    // The first sheet of the workbook and its part.
    QString relationId;
    // Only the first <sheet> is taken. Its relationship attribute is matched by its local name
    // "id", whatever prefix it carries.
    if (part.Open(QStringLiteral("xl/workbook.xml"))) {
        while (part.Next()) {
            if (xml.isStartElement() && xml.name() == u"sheet") {
                m_strSheetName = xml.attributes().value(QStringLiteral("name")).toString();
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    if (a.name() == u"id")
                        relationId = a.value().toString();
                }
                break;
            }
        }
        // Inflating the rest unparsed lets the entry's checksum be checked, so a damaged workbook
        // part fails below even though the loop stopped early.
        part.Finish();
    }
    if (part.Failed())
        return fail(part.Failure(IDS_XLSX_WORKBOOK_DAMAGED));
    QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    // Without a relationship id, or when no matching Relationship is read, the sheet part keeps
    // the usual first-sheet name. A damaged relationships part is not an error here.
    if (!relationId.isEmpty() && part.Open(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        while (part.Next()) {
            if (xml.isStartElement() && xml.name() == u"Relationship" &&
                xml.attributes().value(QStringLiteral("Id")) == relationId) {
                sheetPart = PartName(xml.attributes().value(QStringLiteral("Target")).toString());
                break;
            }
        }
    }

    // Shared strings, when the workbook has them.
    std::vector<QString> shared;
    // Shared strings are optional. Without the entry, cells of type "s" are dropped below; with
    // it, a damaged part fails the read.
    if (zip.Entries().count(QStringLiteral("xl/sharedStrings.xml"))) {
        if (part.Open(QStringLiteral("xl/sharedStrings.xml"))) {
            while (part.Next()) {
                if (xml.isStartElement() && xml.name() == u"si")
                    shared.push_back(ReadStringItem(part));
            }
        }
        if (part.Failed())
            return fail(part.Failure(IDS_XLSX_STRINGS_DAMAGED));
    }

    // Cell formats: a number shown as a date is turned into that date's text.
    std::vector<std::shared_ptr<const XlsxNumberFormat::DateCode>> dateCodes;
    // A damaged styles part costs only the dates: cleared codes leave every number as its plain
    // text.
    if (zip.Entries().count(QStringLiteral("xl/styles.xml")) && part.Open(QStringLiteral("xl/styles.xml"))) {
        dateCodes = ReadDateCodes(part);
        if (part.Failed())
            dateCodes.clear();
    }

    // The cells, up to the last row the sheet can have: the rows of a sheet come in order.
    if (!part.Open(sheetPart))
        return fail(part.Failure(IDS_XLSX_SHEET_DAMAGED));
    int nextRow = 0;
    int nextColumn = 0;
    while (part.Next()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            // A row without a number follows the one before.
            const QStringView r = xml.attributes().value(QStringLiteral("r"));
            bool ok = false;
            const qint64 number = r.toLongLong(&ok);
            // A row number past the limit ends the sheet, since rows come in order and no later
            // row could be shown. A number below 1 is skipped along with its cells.
            if (ok && number > kMaxRows)
                break;
            if (ok && number < 1) {
                part.SkipElement();
                continue;
            }
            // r counts from 1 and cell rows from 0: r="3" gives nextRow 2. A new row restarts the
            // column count at 0.
            nextRow = ok ? static_cast<int>(number - 1) : nextRow;
            nextColumn = 0;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        // A cell without r takes the position after the cell before it.
        int row = nextRow;
        int column = nextColumn;
        const QStringView ref = xml.attributes().value(QStringLiteral("r"));
        if (!ref.isEmpty() && !ParseReference(ref, row, column)) {
            part.SkipElement(); // beyond the limits
            continue;
        }
        // Catches a cell without r that follows one in the last column: 16383 + 1 gives 16384.
        if (row >= kMaxRows || column >= kMaxColumns) {
            part.SkipElement();
            continue;
        }
        // The cell's own position sets where a following cell without r goes.
        nextRow = row;
        nextColumn = column + 1;
        const QString type = xml.attributes().value(QStringLiteral("t")).toString();
        // A missing s reads as 0, the default format, which the date check below leaves alone.
        const int style = xml.attributes().value(QStringLiteral("s")).toInt();
        QString value;
        bool hasValue = false;
        // Reads the cell's children up to </c>. <v> holds the value or a shared string index, <is>
        // an inline string, and any other child, such as a formula, is skipped.
        while (part.Next()) {
            if (xml.isEndElement() && xml.name() == u"c")
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"v") {
                value = part.ElementText();
                hasValue = true;
            } else if (xml.name() == u"is") {
                value = ReadStringItem(part);
                hasValue = true;
            } else {
                part.SkipElement();
            }
        }
        // A cell with no value, such as a styled empty cell, is not listed.
        if (!hasValue)
            continue;
        if (type == u"s") {
            bool ok = false;
            const qulonglong index = value.toULongLong(&ok);
            // An index that is no number, or past the shared strings, drops the cell.
            if (!ok || index >= shared.size())
                continue;
            value = shared[index];
        } else if (type == u"b") {
            // Booleans are stored as 0 or 1, and anything but "1" shows as FALSE.
            value = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if ((type.isEmpty() || type == u"n") && style > 0 &&
                   static_cast<size_t>(style) < dateCodes.size() && dateCodes[static_cast<size_t>(style)]) {
            // Only plain numbers whose format is a date are turned into text; when Format returns
            // nothing, the cell keeps its numeric text.
            bool ok = false;
            const double serial = value.toDouble(&ok);
            const QString date = ok ? dateCodes[static_cast<size_t>(style)]->Format(serial) : QString();
            if (!date.isEmpty())
                value = date;
        }
        // The table's size is the furthest row and column of any listed cell, counted from 1.
        m_cells.push_back({row, column, value});
        m_nRows = std::max(m_nRows, row + 1);
        m_nColumns = std::max(m_nColumns, column + 1);
    }
    // A damaged or refused sheet fails the whole read, even when cells were already gathered.
    if (part.Failed())
        return fail(part.Failure(IDS_XLSX_SHEET_DAMAGED));
    return true;
}
