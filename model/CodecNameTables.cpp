#include "model/Globals.h"

#include "platform/Paths.h"
#include "platform/UnicodeTextFile.h"

#include <QStringList>

#include <cstdlib>

namespace {

// The lines of a UTF-8 text file without byte-order mark and line ends; false when it cannot be read.
bool ReadTableLines(const QString& path, QStringList& lines) {
    QByteArray bytes;
    if (!ReadRegularFile(path, bytes))
        return false;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return true;
}

// Code and name of an entry line; false for a comment, a line without a TAB or an empty part.
bool SplitEntry(const QString& line, QString& code, QString& name) {
    if (line.startsWith(u'#'))
        return false;
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0)
        return false;
    code = line.left(tab);
    name = line.mid(tab + 1);
    return !code.isEmpty() && !name.isEmpty();
}

} // namespace

void CAmGlobals::LoadFourCCNames() {
    QStringList lines;
    if (!ReadTableLines(JoinPath(m_strProgramFolder, QStringLiteral("FourCC.txt")), lines))
        return;
    for (const QString& line : lines) {
        QString code;
        QString name;
        if (!SplitEntry(line, code, name))
            continue;
        code = code.leftJustified(4, u' ', true);
        uint32_t key = 0;
        for (int i = 0; i < 4; ++i)
            key |= static_cast<uint32_t>(code.at(i).unicode() & 0xFF) << (8 * i);
        m_fourCCNames.insert(key, name);
    }
    // Compression values of bitmap headers that are no character codes.
    m_fourCCNames.insert(1, QStringLiteral("Microsoft RLE-8 Video"));
    m_fourCCNames.insert(2, QStringLiteral("Microsoft RLE-4 Video"));
    m_fourCCNames.insert(4, QStringLiteral("Microsoft Motion JPEG Video"));
}

void CAmGlobals::LoadTwoCCNames() {
    QStringList lines;
    if (!ReadTableLines(JoinPath(m_strProgramFolder, QStringLiteral("TwoCC.txt")), lines))
        return;
    for (const QString& line : lines) {
        QString code;
        QString name;
        if (!SplitEntry(line, code, name))
            continue;
        const std::string digits = code.toStdString();
        const unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
        m_twoCCNames.insert(static_cast<uint16_t>(value & 0xFFFF), name);
    }
}
