#pragma once

#include "model/ShellValue.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <cstdint>

// A property of a file as the classic shell columns name it: the property set's format id and the
// property id within it.
struct ShellPropertyKey {
    QUuid fmtid;
    uint32_t pid = 0;
};

namespace ShellFormat {
inline const QUuid kSummaryInformation{0xF29F85E0, 0x4FF9, 0x1068, 0xAB, 0x91, 0x08,
                                       0x00,       0x2B,   0x27,   0xB3, 0xD9};
inline const QUuid kDocumentSummaryInformation{0xD5CDD502, 0x2E9C, 0x101B, 0x93, 0x97, 0x08,
                                               0x00,       0x2B,   0x2C,   0xF9, 0xAE};
inline const QUuid kImageSummary{0x6444048F, 0x4C8B, 0x11D1, 0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03};
inline const QUuid kVideoSummary{0x64440491, 0x4C8B, 0x11D1, 0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03};
inline const QUuid kAudioSummary{0x64440490, 0x4C8B, 0x11D1, 0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03};
inline const QUuid kMusicSummary{0x56A3372E, 0xCE9C, 0x11D2, 0x9F, 0x0E, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6};
inline const QUuid kMediaFileSummary{0x64440492, 0x4C8B, 0x11D1, 0x8B, 0x70, 0x08,
                                     0x00,       0x36,   0xB1,   0x1A, 0x03};
} // namespace ShellFormat

// Where the properties of one file come from, in place of the shell's property handlers.
class CAmShellPropertySource {
public:
    virtual ~CAmShellPropertySource() = default;
    // False, leaving value as it was, when the file has no such property.
    virtual bool GetDetails(const ShellPropertyKey& key, ShellValue& value) = 0;
};

// The properties that the file system keeps for any file: the user.xdg.* and user.dublincore.* extended
// attributes (UTF-8 texts), answered as the document summary properties they stand for.
class CAmAttributeShellSource : public CAmShellPropertySource {
public:
    explicit CAmAttributeShellSource(const QString& path);
    explicit CAmAttributeShellSource(QHash<QByteArray, QByteArray> attributes);
    bool GetDetails(const ShellPropertyKey& key, ShellValue& value) override;

private:
    QHash<QByteArray, QByteArray> m_attributes;
};
