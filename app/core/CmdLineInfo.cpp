/*
 * Turns the program's parameters into switch flags, values and a list of errors. Parse hands each
 * parameter to ParseParam. ParseParam sets the help and version flags, sends "-x" to ParseSwitch
 * and anything else to ParseValue. m_target records which switch the following values belong to.
 * EndSwitch runs before each new switch except -r, and once more at the end. A switch that needs a
 * value but got none adds an error. Problems never stop parsing; they pile up in m_errors.
 */
#include "app/core/CmdLineInfo.h"

#include "app/core/OverrideCheck.h"

#include "platform/PathKind.h"

void CAmCmdLineInfo::Parse(const QStringList& params) {
    for (const QString& param : params)
        ParseParam(param);
    // The last switch has no successor to close it, so a trailing "-o", "-j" or "-c" without a
    // value is caught here.
    EndSwitch();
}

QString CAmCmdLineInfo::HelpText() {
    return QStringLiteral(
        "Usage: ambrelon [-o CONFIG] [-j LANGUAGE] [-c KEY=VALUE ...] [-l SELECTION [OUTPUT] [-r]]\n"
        "   or: ambrelon [-o CONFIG] [-j LANGUAGE] [-c KEY=VALUE ...] -e SELECTION [RECIPIENT [SUBJECT]]\n"
        "  -o CONFIG            load this configuration (.amc is added to a name without a dot)\n"
        "                       instead of the per-user one\n"
        "  -l SELECTION [OUTPUT]\n"
        "                       list a selection file (.ams) or a folder with all its subfolders into\n"
        "                       OUTPUT; the output type's extension is added when OUTPUT lacks it\n"
        "                       (.htm or .html for HTML), unless OUTPUT is an existing FIFO or device\n"
        "                       (such as /dev/stdout)\n"
        "  -e SELECTION [RECIPIENT [SUBJECT]]\n"
        "                       mail the listing: to RECIPIENT through sendmail, without one through\n"
        "                       the desktop's mail program\n"
        "  -r                   with -l: delete the selection file once the run has started, as its\n"
        "                       scan begins; a run refused before keeps it, and a run stopped during\n"
        "                       the scan leaves neither the selection file nor a listing (never a\n"
        "                       folder, nor a file put at its name meanwhile; a link given as SELECTION\n"
        "                       is removed as rm removes it, the file it leads to stays)\n"
        "  -j LANGUAGE          the language, a plain name of a .lng file in the program folder\n"
        "  -c KEY=VALUE ...     override configuration keys (option control ids), e.g. -c 1414=1 for\n"
        "                       CSV output, 1411=1 text, 1413=1 HTML, 1713=1 XLSX, 1420=Title\n"
        "  -h, --help           print this help and exit\n"
        "      --version        print the version and exit\n");
}

void CAmCmdLineInfo::ParseParam(const QString& param) {
    if (param == QLatin1String("--help") || param == QLatin1String("-h")) {
        m_bHelp = true;
        return;
    }
    if (param == QLatin1String("--version")) {
        m_bVersion = true;
        return;
    }
    // Only the second character is looked at: "-lfoo" acts as -l. A lone "-" and "--x" are
    // reported as unknown switches.
    if (param.startsWith(u'-')) {
        if (param.size() > 1 && QStringLiteral("cejlor").contains(param.at(1)))
            ParseSwitch(param.at(1));
        else
            m_errors << QStringLiteral("unknown switch \"%1\"").arg(param);
        return;
    }
    ParseValue(param);
}

void CAmCmdLineInfo::ParseSwitch(QChar letter) {
    // -r leaves the target and its value state alone. In "-l sel -r out", "out" is still the
    // output of -l.
    if (letter != u'r') {
        EndSwitch();
        // Reset so that EndSwitch of this new switch sees whether it received any values.
        m_bTargetHasValue = false;
    }
    switch (letter.unicode()) {
    case 'c':
        m_bOverrides = true;
        m_target = Target::Overrides;
        break;
    case 'e':
    case 'l':
        // One listing per run: a second listing switch, with or without values, would be dropped.
        if (m_bList || m_bMail) {
            // "-l a -l b" reports -l given twice; "-e a -l b" reports -l after -e.
            m_errors << (letter == m_listingSwitch
                             ? QStringLiteral("-%1 is given twice: a run makes one listing").arg(letter)
                             : QStringLiteral(
                                   "-%1 after -%2: a run either saves its listing (-l) or mails it "
                                   "(-e)")
                                   .arg(letter, m_listingSwitch));
            m_target = Target::Repeated;
        } else {
            m_target = letter == u'l' ? Target::List : Target::Mail;
            m_listingSwitch = letter;
        }
        (letter == u'l' ? m_bList : m_bMail) = true;
        break;
    case 'j':
        m_bLanguage = true;
        m_target = Target::Language;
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

void CAmCmdLineInfo::EndSwitch() {
    if (m_bTargetHasValue)
        return;
    switch (m_target) {
    case Target::Config:
        m_errors << QStringLiteral("No configuration file was given: -o loads the configuration file that "
                                   "follows it.");
        break;
    case Target::Language:
        m_errors << QStringLiteral("No language was given: -j takes the name of a language file (NAME for "
                                   "NAME.lng in the program folder).");
        break;
    case Target::Overrides:
        m_errors << QStringLiteral("No KEY=VALUE pair was given: -c overrides the configuration keys that "
                                   "follow it.");
        break;
    default:
        break; // -l and -e without values: the run says what it lacks
    }
}

void CAmCmdLineInfo::ParseValue(const QString& value) {
    // Set for Target::None too, so a stray value does not add a missing-value error on top of its
    // own.
    m_bTargetHasValue = true;
    switch (m_target) {
    case Target::None:
        m_errors << QStringLiteral("\"%1\" follows no switch").arg(value);
        break;
    case Target::Config:
        m_strConfig = value;
        // "mine" becomes "mine.amc"; "my.cfg" is kept as given.
        if (!m_strConfig.contains(u'.'))
            m_strConfig += QStringLiteral(".amc");
        break;
    case Target::List:
    case Target::Mail:
        if (m_strSelection.isEmpty()) {
            m_strSelection = value;
            m_strSelectionGiven = value;
            // "docs" that is not a folder becomes "docs.ams", while m_strSelectionGiven keeps
            // "docs" for messages.
            if (!IsFolderPath(value) && !value.contains(u'.'))
                m_strSelection += QStringLiteral(".ams");
        } else if (m_strSecond.isEmpty()) {
            m_strSecond = value;
        } else if (!m_strThird.isEmpty()) {
            m_errors << QStringLiteral(
                            "\"%1\": -e takes a selection, a recipient and a subject, nothing more")
                            .arg(value);
        } else if (m_target == Target::List) {
            m_errors << ListingTakesTwo(value);
        } else {
            m_strThird = value;
        }
        break;
    case Target::Repeated:
        break; // refused with the switch
    case Target::Language:
        m_strLanguage = value;
        break;
    case Target::Overrides: {
        // "1420" without '=' is kept whole as the key with an empty setting. CheckOverride is told
        // that no '=' was given.
        const qsizetype eq = value.indexOf(u'=');
        const QString key = eq < 0 ? value : value.left(eq);
        const QString setting = eq < 0 ? QString() : value.mid(eq + 1);
        const QString problem = CheckOverride(key, setting, eq >= 0);
        if (!problem.isEmpty())
            m_errors << problem;
        // Stored even when CheckOverride found a problem. A later pair with the same key replaces
        // the earlier value.
        m_overrides.insert(key, setting);
        // Moves a repeated key to the end: "-c 1411=1 1414=1 1411=0" gives keys 1414, 1411, and
        // 1411 maps to "0".
        m_overrideKeys.removeAll(key);
        m_overrideKeys.append(key);
        break;
    }
    }
}

QString CAmCmdLineInfo::ListingTakesTwo(const QString& value) {
    return QStringLiteral("\"%1\": -l takes a selection and an output file, nothing more").arg(value);
}

bool CAmCmdLineInfo::FindOverride(const QString& key, QString& value) const {
    // -c sets m_bOverrides even without pairs; a map without -c is never consulted.
    if (!m_bOverrides)
        return false;
    auto it = m_overrides.constFind(key);
    if (it == m_overrides.constEnd())
        return false;
    value = it.value();
    return true;
}
