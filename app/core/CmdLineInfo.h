#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The parsed command line: switches -o -l -e -j -r -c and the values that follow them.
class CAmCmdLineInfo {
public:
    CAmCmdLineInfo() = default;

    // All parameters after the program name, as the shell split them. "-x..." is the switch x (its first
    // letter only, case-sensitive); anything else is a value for the switch collected last. A lone "/" never
    // starts a switch, so absolute paths stay values.
    void Parse(const QStringList& params);

    // The switches of the command line, one per line, as -h prints them.
    static QString HelpText();

    // The override pair for key when -c gave one (the last one given for it).
    bool FindOverride(const QString& key, QString& value) const;
    // The keys of the override pairs in the order they were last given.
    const QStringList& OverrideKeys() const { return m_overrideKeys; }

    bool m_bConfig = false;
    bool m_bList = false;
    bool m_bMail = false;
    bool m_bDeleteSelection = false;
    bool m_bLanguage = false;
    bool m_bOverrides = false;
    QString m_strConfig;
    QString m_strSelection;
    QString m_strSelectionGiven; // the selection value as given, before ".ams" was added
    QString m_strSecond;
    QString m_strThird;
    QString m_strLanguage;
    QMap<QString, QString> m_overrides;
    bool m_bHelp = false;    // -h or --help
    bool m_bVersion = false; // --version
    // What the command line holds that cannot be acted on: unknown switches, values that follow no
    // switch or that no switch would read (a third value with -l, a fourth with -e), a second -l or -e,
    // an -o, -j or -c without a value, -c pairs that name no option or give it a value it cannot take.
    QStringList m_errors;

private:
    // Repeated: the values of a second -l or -e, which no run reads (the switch itself is the error).
    enum class Target { None, Config, List, Mail, Language, Overrides, Repeated };
    void ParseParam(const QString& param);
    void ParseSwitch(QChar letter);
    void ParseValue(const QString& value);
    // The switch collected so far has had all its values: one that needs a value and got none is an error.
    void EndSwitch();
    static QString ListingTakesTwo(const QString& value);

    Target m_target = Target::None;
    bool m_bTargetHasValue = false;
    QChar m_listingSwitch; // the letter of the first -l or -e
    QStringList m_overrideKeys;
};
