// Image header reader: every input is read twice, as a .jpg and as an .ico (the icon test needs the name).
#include "FuzzInput.h"
#include "media/ImageReader.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/PropertyRecords.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <unistd.h>

namespace {

// A name ending in .ico for the fuzz input: a symbolic link to its descriptor in a private folder.
QString IconName(const QString& input) {
    static const QString link = [&] {
        char folder[] = "/tmp/image-fuzz-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        const QString name = QString::fromLocal8Bit(folder) + QStringLiteral("/input.ico");
        if (symlink(input.toLocal8Bit().constData(), name.toLocal8Bit().constData()) != 0)
            std::abort();
        return name;
    }();
    return link;
}

void Check(const CMultimediaInfo& media, const DocumentProperties& document, size_t size) {
    // Texts come from the file's bytes: never longer than the file.
    if (size_t(media.m_strCamera.size()) > 2 * size + 1 || size_t(media.m_strLens.size()) > size ||
        size_t(document.m_strComments.size()) > size)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size);
    for (const QString& name : {path, IconName(path)}) {
        CMultimediaInfo media;
        DocumentProperties document;
        const CAmPropertyRecords records{&media, nullptr, &document, nullptr};
        ReadImageInfo(name, records);
        Check(media, document, size);
    }
    return 0;
}
