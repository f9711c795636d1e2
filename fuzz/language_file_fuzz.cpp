// Language files as -j loads them: the input is a program folder's language file and its Reference.ini,
// loaded as a run without a window loads a language (the text table and the column names translated);
// texts of one part that the map holds become their translations.
#include "FuzzInput.h"
#include "app/core/Language.h"
#include "model/Globals.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A program folder of its own: the input is written into it as "Fuzz.lng" and as Reference.ini.
const QString& ProgramFolder() {
    static QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

void Write(const QString& path, const uint8_t* data, size_t size) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& folder = ProgramFolder();
    // Each input starts from the built-in texts and column names, which loading translates.
    Globals().InitTextTableAndColumns();
    Write(folder + QStringLiteral("/Fuzz.lng"), data, size);
    Write(folder + QStringLiteral("/Reference.ini"), data, size);
    CAmLanguage language;
    QString error;
    if (!language.LoadWithoutWindow(folder, QStringLiteral("Fuzz"), &error, true))
        return 0;
    if (language.Name() != QStringLiteral("Fuzz"))
        __builtin_trap();
    const LanguageFile::Map& map = language.Map();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().contains(u'|'))
            continue;
        const QString expected =
            QString(it.value()).replace(QStringLiteral("%am"), QStringLiteral("Ambrelon"));
        if (language.Translate(it.key()) != expected)
            __builtin_trap();
    }
    return 0;
}
