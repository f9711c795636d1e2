#pragma once

#include "model/ShellPropertySource.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class CAmReadContext;

// The property source of one file in place of the shell's property handlers: the summary properties of
// an image from its EXIF data (the XP tags, ImageDescription, Artist, Software), the video, audio, music
// and media-file summaries from MediaInfoLib's values (read on the first such request), and the summary
// properties the file system keeps as extended attributes for what those leave.
class CAmMediaShellSource : public CAmShellPropertySource {
public:
    CAmMediaShellSource(const QString& path, const CAmReadContext& context);
    bool GetDetails(const ShellPropertyKey& key, ShellValue& value) override;

    // The answer to a media key from MediaInfoLib's values by "Stream.Parameter"; false when they lack it.
    static bool MediaValue(const QHash<QString, QString>& values, const ShellPropertyKey& key,
                           ShellValue& value);
    // The summary properties from the IFD0 of EXIF data (a TIFF-structured block) by tag.
    static bool ExifValue(const QHash<uint16_t, QString>& tags, const ShellPropertyKey& key,
                          ShellValue& value);

    // The shell source opener for read contexts.
    static std::unique_ptr<CAmShellPropertySource> Open(const QString& path, const CAmReadContext& context);

private:
    const QHash<QString, QString>& MediaValues();

    QString m_path;
    const CAmReadContext& m_context;
    CAmAttributeShellSource m_attributes;
    QHash<uint16_t, QString> m_exif;
    std::optional<QHash<QString, QString>> m_media;
};

// The text tags of IFD0 that stand for summary properties (the XP tags as UTF-16LE, the others as eight-bit
// text), by tag, from a TIFF-structured block.
QHash<uint16_t, QString> ReadExifSummaryTags(const uint8_t* block, size_t size);
// The same from a JPEG (its APP1 EXIF segment) or TIFF file; empty for other files.
QHash<uint16_t, QString> ReadImageSummaryTags(const QString& path);
