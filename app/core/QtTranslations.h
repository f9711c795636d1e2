#pragma once

#include <QLocale>
#include <QString>

// Qt's own texts (the file dialog's labels, standard buttons, its error strings) in the window's
// language, from Qt's translation catalogues (qtbase_<language>.qm).
namespace QtTranslations {

// The locale of a language named as a language file is: the Qt language whose English name it is
// ("German"), compared without case; English for any other name.
QLocale LocaleOfLanguage(const QString& name);

// Replaces the installed catalogue by the one of locale, from folder (Qt's translations folder when
// empty). English needs none and removes it. False, with Qt's texts left English, when the catalogue is
// missing or cannot be read.
bool Install(const QLocale& locale, const QString& folder = QString());

} // namespace QtTranslations
