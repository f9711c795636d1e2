// Image header reader: every input is read from its file, then as an icon (the icon test needs a name ending
// in .ico, which the bytes get without a file of that name).
#include "FuzzInput.h"
#include "media/ImageReader.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/PropertyRecords.h"

namespace {

void Check(const CMultimediaInfo& media, const DocumentProperties& document, size_t size) {
    // Texts come from the file's bytes: never longer than the file.
    if (size_t(media.m_strCamera.size()) > 2 * size + 1 || size_t(media.m_strLens.size()) > size ||
        size_t(document.m_strComments.size()) > size)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMultimediaInfo media;
    DocumentProperties document;
    const CAmPropertyRecords records{&media, nullptr, &document, nullptr};
    ReadImageInfo(FuzzInputFile(data, size), records);
    Check(media, document, size);

    CMultimediaInfo icon;
    ReadIconInfo(QStringLiteral("input.ico"), data, size, icon);
    Check(icon, DocumentProperties(), size);
    return 0;
}
