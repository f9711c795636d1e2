/*
 * Keeps at most one Qt translation catalogue installed at a time. The catalogue lives in a
 * function-local static, and each Install removes and frees the previous one before loading the
 * next. LocaleOfLanguage turns a language file's name into the locale that Install expects.
 */
#include "app/core/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace QtTranslations {

namespace {

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

QLocale LocaleOfLanguage(const QString& name) {
    // Every language after C up to LastLanguage is tried in turn, so "german" matches
    // QLocale::German's English name; the first match wins.
    for (int value = QLocale::C + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = static_cast<QLocale::Language>(value);
        if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
            return QLocale(language);
    }
    return QLocale(QLocale::English);
}

bool Install(const QLocale& locale, const QString& folder) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // The old catalogue is already gone at this point, so choosing English brings back Qt's
    // built-in texts.
    if (locale.language() == QLocale::English)
        return true;
    auto translator = std::make_unique<QTranslator>();
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // A failed load leaves no catalogue installed, because the previous one was removed above.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), from))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace QtTranslations
