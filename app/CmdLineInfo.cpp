/*
 * Turns the program's command-line words into settings. Each word is either a switch (a dash and a
 * letter) or a value, and the last switch that takes values decides which setting the following
 * values fill. Parse feeds the words in order through ParseParam, so the same words in another
 * order can give other results. The override pairs gathered this way are read back through
 * FindOverride.
 */
#include "app/CmdLineInfo.h"

#include <QFileInfo>

void CAmCmdLineInfo::Parse(const QStringList& params) {
    for (const QString& param : params)
        ParseParam(param);
}

void CAmCmdLineInfo::ParseParam(const QString& param) {
    // Only the letter right after the dash counts: "-config" acts as "-c". A lone "-" is dropped
    // and leaves the current target unchanged.
    if (param.startsWith(u'-')) {
        if (param.size() > 1)
            ParseSwitch(param.at(1));
        return;
    }
    ParseValue(param);
}

void CAmCmdLineInfo::ParseSwitch(QChar letter) {
    switch (letter.unicode()) {
    // Each letter that takes values sets its flag and makes later values go to its setting.
    // Unknown letters change nothing.
    case 'c':
        m_bOverrides = true;
        m_target = Target::Overrides;
        break;
    case 'e':
        m_bMail = true;
        m_target = Target::Mail;
        break;
    case 'j':
        m_bLanguage = true;
        m_target = Target::Language;
        break;
    case 'l':
        m_bList = true;
        m_target = Target::List;
        break;
    case 'o':
        m_bConfig = true;
        m_target = Target::Config;
        break;
    case 'r':
        // Values keep going to the switch before it.
        m_bDeleteSelection = true;
        break;
    default:
        break;
    }
}

void CAmCmdLineInfo::ParseValue(const QString& value) {
    switch (m_target) {
    // Values given before any switch that takes values are dropped.
    case Target::None:
        break;
    case Target::Config:
        m_strConfig = value;
        // A name with no dot gets the default extension: "work" becomes "work.amc". A dot
        // anywhere, even in a folder name, keeps the value as given.
        if (!m_strConfig.contains(u'.'))
            m_strConfig += QStringLiteral(".amc");
        break;
    case Target::List:
    case Target::Mail:
        // The first value is the selection and the second fills m_strSecond. Every later value
        // overwrites m_strThird.
        if (m_strSelection.isEmpty()) {
            m_strSelection = value;
            // ".ams" is added only to a value that is neither an existing folder nor dotted.
            if (!QFileInfo(value).isDir() && !value.contains(u'.'))
                m_strSelection += QStringLiteral(".ams");
        } else if (!m_strSecond.isEmpty()) {
            m_strThird = value;
        } else {
            m_strSecond = value;
        }
        break;
    case Target::Language:
        m_strLanguage = value;
        break;
    case Target::Overrides: {
        // The value is split at the first '=': "a=b=c" gives key "a" and value "b=c". A word
        // without '=' becomes a key with an empty value.
        const qsizetype eq = value.indexOf(u'=');
        if (eq < 0)
            m_overrides.insert(value, QString());
        else
            m_overrides.insert(value.left(eq), value.mid(eq + 1));
        break;
    }
    }
}

bool CAmCmdLineInfo::FindOverride(const QString& key, QString& value) const {
    // Pairs count only when a -c switch was seen.
    if (!m_bOverrides)
        return false;
    auto it = m_overrides.constFind(key);
    if (it == m_overrides.constEnd())
        return false;
    value = it.value();
    return true;
}
