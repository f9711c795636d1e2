/*
 * Parses the reference text line by line into a two-level hash of lower-cased section and key
 * names, keeping the first of each, and answers lookups from it. Load reads the file and hands its
 * text to LoadText; both start by emptying the hash. A command-line override is applied to each
 * looked-up value last.
 */
#include "app/core/ReferenceIni.h"

#include "app/core/CmdLineInfo.h"
#include "platform/UnicodeTextFile.h"

namespace {

// Trims, then removes one matching pair of " or ' quotes, so 'abc' gives abc while a mismatched
// pair stays. The result is cut to kMaxValue characters.
QString ProfileValue(QStringView raw) {
    QString value = raw.trimmed().toString();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(CAmReferenceIni::kMaxValue);
}

} // namespace

bool CAmReferenceIni::Load(const QString& path) {
    m_sections.clear();
    QString text;
    if (!ReadUnicodeTextFile(path, text))
        return false;
    LoadText(text);
    return true;
}

void CAmReferenceIni::LoadText(const QString& text) {
    m_sections.clear();
    QHash<QString, QString>* current = nullptr;
    bool duplicate = false;
    const qsizetype size = text.size();
    // A line ends at CR or LF. A CR LF pair leaves an empty line between them, which is skipped
    // below because it has no "=".
    for (qsizetype start = 0; start < size;) {
        qsizetype end = start;
        while (end < size && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start).trimmed();
        start = end + 1;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Without a closing bracket the name runs to the line's end, so "[Foo" gives "foo".
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString().toLower();
            // A repeated section sets current to null, and its keys are dropped up to the next
            // header.
            duplicate = m_sections.contains(name);
            current = duplicate ? nullptr : &m_sections[name];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines before any section, lines without "=", and lines starting with "=" (an empty key)
        // are ignored.
        if (!current || duplicate || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString().toLower();
        if (!current->contains(key))
            current->insert(key, ProfileValue(line.mid(equals + 1)));
    }
}

QString CAmReferenceIni::ReadIniString(const QString& key, const QString& section, const QString& def) const {
    QString value = def;
    auto s = m_sections.constFind(section.toLower());
    if (s != m_sections.constEnd()) {
        auto k = s->constFind(key.toLower());
        if (k != s->constEnd())
            value = k.value();
    }
    // The override is looked up with the key as given, after the file, so the pair wins for its
    // key.
    if (m_cmdLine)
        m_cmdLine->FindOverride(key, value);
    return value;
}
