// Language files and the English reference they translate through: the input is read as both, and texts
// of the reference's kind are translated with the language's map.
#include "FuzzInput.h"
#include "app/core/LanguageFile.h"
#include "app/core/ReferenceIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size);
    LanguageFile::Map map;
    if (!LanguageFile::Load(path, map))
        return 0;
    // A text of one part that the map holds becomes its translation.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().contains(u'|'))
            continue;
        const QString expected =
            QString(it.value()).replace(QStringLiteral("%am"), QStringLiteral("Ambrelon"));
        if (LanguageFile::TranslateText(it.key(), map) != expected)
            __builtin_trap();
    }
    CAmReferenceIni reference;
    if (!reference.Load(path))
        return 0;
    for (const int id : {1442, 5000, 32814})
        LanguageFile::TranslateText(reference.Caption(id) + u'|' + reference.Hint(id), map);
    return 0;
}
