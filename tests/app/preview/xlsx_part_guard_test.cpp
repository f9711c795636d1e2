// The guard in front of Qt's XML reader for a workbook's parts, on parts given in pieces split anywhere:
// a document type is refused wherever it stands, only UTF-8 and UTF-16 are read (the declaration naming
// again what the first bytes show, written once and plainly), and shapes that cost the reader more than
// their length are refused before it sees them. Parts of the usual kinds read to their end.
#include "app/window/preview/XlsxGuardedXml.h"
#include "app/window/preview/XlsxMarkupScan.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

QByteArray Utf16(const QString& text, bool bigEndian, bool bom) {
    QByteArray bytes;
    if (bom)
        bytes += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1}
                           : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

QByteArray Repeat(const char* text, qsizetype count) {
    return QByteArray(text).repeated(count);
}

// The part read whole through the guard in pieces of pieceSize bytes: "read: " and its characters outside
// markup, or "refused: " and why.
QByteArray ReadThrough(const QByteArray& part, qsizetype pieceSize) {
    CAmXlsxGuardedXml guard;
    guard.Clear();
    qsizetype at = 0;
    QString text;
    for (;;) {
        const CAmXlsxGuardedXml::Step step = guard.Next();
        if (step == CAmXlsxGuardedXml::Step::Done)
            break;
        if (step == CAmXlsxGuardedXml::Step::NeedData) {
            if (at >= part.size())
                guard.End();
            else
                guard.Add(QByteArrayView(part).sliced(at, std::min(pieceSize, part.size() - at)));
            at += pieceSize;
        } else if (guard.Xml().isCharacters()) {
            text += guard.Xml().text();
        }
    }
    EXPECT_FALSE(guard.ReaderMetDeclarations());
    if (guard.Xml().hasError())
        return "refused: " + guard.Xml().errorString().toUtf8();
    return "read: " + text.toUtf8();
}

struct Case {
    const char* name;
    QByteArray part;
    QByteArray outcome; // the start of what ReadThrough gives
};

TEST(XlsxGuardedXml, RefusesDocumentTypesOtherEncodingsAndCostlyShapes) {
    const QByteArray documentType = "refused: It declares a document type";
    const QByteArray otherEncoding = "refused: It is not written in UTF-8 or UTF-16";
    const QByteArray declaration = "refused: Its XML declaration is not written as a workbook's is";
    const QByteArray sheet = "<worksheet><c>v</c></worksheet>";
    const QString utf16Sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><w>\u00e9</w>");
    const int kAttributes = CAmXlsxMarkupScan::kMaxAttributes;
    const int kDepth = CAmXlsxMarkupScan::kMaxDepth;
    const std::vector<Case> cases = {
        // Read as before.
        {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + sheet, "read: v"},
        {"bom, comment, instruction", "\xEF\xBB\xBF<?xml version='1.0'?><!-- <!DOCTYPE --><?pi <!D?>" + sheet,
         "read: v"},
        {"doctype as text",
         "<r><![CDATA[<!DOCTYPE x>]]><a b=\"/>\" c='>'/><!-- <!DOCTYPE x> --><?p <!DOCTYPE?></r>",
         "read: <!DOCTYPE x>"},
        {"utf-16le with bom", Utf16(utf16Sheet, false, true), "read: \xC3\xA9"},
        {"utf-16be with bom", Utf16(utf16Sheet, true, true), "read: \xC3\xA9"},
        {"utf-16le without bom", Utf16(utf16Sheet, false, false), "read: \xC3\xA9"},
        {"no declaration", Utf16(QStringLiteral("<w>x</w>"), true, false), "read: x"},
        // Read in the encoding the check took, not the one declared after it.
        {"utf-7 text in utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>+ADw-x/+AD4-</r>",
         "read: +ADw-x/+AD4-"},
        {"as many attributes as allowed",
         "<r" + QByteArray(" a=\"1\"").repeated(0) +
             [&] {
                 QByteArray a;
                 for (int i = 0; i < kAttributes; ++i)
                     a += " a" + QByteArray::number(i) + "=\"1\"";
                 return a;
             }() +
             ">x</r>",
         "read: x"},
        {"as deep as allowed", Repeat("<a>", kDepth) + "x" + Repeat("</a>", kDepth), "read: x"},
        // A document type anywhere.
        {"doctype in the prolog", "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"X\">]><w>&e;</w>",
         documentType},
        {"doctype inside the root", "<r><!DOCTYPE x [<!ENTITY e \"X\">]><a>&e;</a></r>", documentType},
        {"doctype after the root", "<r/><!DOCTYPE x>", documentType},
        {"other declaration", "<r><!ENTITY e \"X\"></r>", documentType},
        // Other encodings, and declarations the check and the reader could read differently.
        {"utf-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>+ADw-!DOCTYPE x+AD4-</r>", otherEncoding},
        {"hz", "<?xml version=\"1.0\" encoding=\"HZ-GB-2312\"?><r/>", otherEncoding},
        {"scsu", "<?xml version=\"1.0\" encoding=\"SCSU\"?><r/>", otherEncoding},
        {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>", otherEncoding},
        {"utf-16 named on utf-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", otherEncoding},
        {"utf-8 named on utf-16 bytes",
         Utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"), false, true), otherEncoding},
        {"utf-16be named on utf-16le bytes",
         Utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><r/>"), false, false),
         otherEncoding},
        {"utf-32", QByteArray("\xFF\xFE\0\0<\0\0\0", 8), "refused: It holds a NUL character"},
        {"two encodings", "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-7\"?><r/>", declaration},
        {"reference in the encoding", "<?xml version=\"1.0\" encoding=\"UTF&#45;7\"?><r/>", declaration},
        {"encoding before version", "<?xml encoding=\"UTF-8\" version=\"1.0\"?><r/>", declaration},
        {"declaration without end", "<?xml version=\"1.0\" encoding=\"UTF-8\"" + Repeat(" ", 600) + "?><r/>",
         "refused: Its XML declaration does not end"},
        // Shapes that cost the reader more than their length.
        {"attributes of one element",
         "<r" +
             [] {
                 QByteArray a;
                 for (int i = 0; i < 50000; ++i)
                     a += " a" + QByteArray::number(i) + "=\"1\"";
                 return a;
             }() +
             "/>",
         "refused: An element of it has more attributes"},
        {"one attribute too many",
         "<r" +
             [&] {
                 QByteArray a;
                 for (int i = 0; i <= kAttributes; ++i)
                     a += " a" + QByteArray::number(i) + "=\"1\"";
                 return a;
             }() +
             "/>",
         "refused: An element of it has more attributes"},
        {"nesting", Repeat("<a>", 100000) + Repeat("</a>", 100000), "refused: Its elements nest deeper"},
        {"namespaces at each level",
         [] {
             QByteArray a;
             for (int i = 0; i < 100; ++i)
                 a += "<a xmlns:p" + QByteArray::number(i) + "=\"u\">";
             return a + Repeat("</a>", 100);
         }(),
         "refused: It declares more namespaces"},
        {"namespaces closed again", Repeat("<a xmlns=\"u\"/>", 1000).prepend("<r>") + "x</r>", "read: x"},
        {"blanks",
         "<r>" + QByteArray(CAmXlsxMarkupScan::kMaxBlankRun / 2, ' ') + "<a/>" +
             QByteArray(CAmXlsxMarkupScan::kMaxBlankRun / 2 + 1, ' ') + "</r>",
         "refused: It holds more blanks in a row"},
        {"empty cells", "<r>" + Repeat("<c/>", CAmXlsxMarkupScan::kMaxMarkupRun) + "</r>",
         "refused: It holds more markup without text between"},
        {"cells with text", "<r>" + Repeat("<c/>1", 300000) + "</r>", "read: 111"},
        {"one long comment", "<r><!--" + QByteArray(CAmXlsxMarkupScan::kMaxLength, 'x') + "--></r>",
         "refused: It holds a tag, text or comment longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Split into single bytes (not for the large ones), into odd pieces and not at all.
        for (const qsizetype piece : {qsizetype(1), qsizetype(4093), c.part.size() + 1}) {
            if (piece == 1 && c.part.size() > 100000)
                continue;
            SCOPED_TRACE(piece);
            const QByteArray outcome = ReadThrough(c.part, piece);
            EXPECT_TRUE(outcome.startsWith(c.outcome)) << outcome.left(200).toStdString();
        }
    }
}

} // namespace
