/*
 * Maps file names to extension classes. InitExtensionTable loads a hash from the blank-separated
 * extension lists of each class. GetExtensionClass looks up the lower-cased last extension, then
 * the last two extensions joined by a dot.
 */
#include "model/ExtensionClass.h"

#include "model/Utilities.h"

namespace {

struct ClassExtensions {
    EXTENSION_CLASS cls;
    const char* extensions; // blank-separated
};

// clang-format off
const ClassExtensions kExtensions[] = {
    {EC_OLE, "doc dot xls xlt xla xlb ppt pot pps mdb mde pst ost cub dat mpp msi msm msp mst pcp rpt vsd vss vst "
             "wid wim"},
    {EC_OOXML, "docx docm dotx dotm xlsx xlsm xltx xltm xlsb xlam pptx pptm potx potm ppam ppsx ppsm"},
    {EC_IMAGE, "bmp eps gif jpg fpx jpeg pcd pcx pict png tga tif tiff ico cur"},
    {EC_WAVE, "wav wave rmi"},
    {EC_AVI, "avi divx"},
    {EC_ASF, "wma wmv asf dvr-ms"},
    {EC_MATROSKA, "mkv mka mks mk3d"},
    {EC_MPEG, "mpg mpeg ts vob"},
    {EC_MIDI, "mid midi kar"},
    {EC_PDF, "pdf"},
    {EC_MP4, "mp4 m4a m4b m4p m4r m4v f4v f4p f4a f4b mov qt 3gpp 3gp 3gpp2 3g2 k3g mqv ismv isma"},
    {EC_DWG, "dwg dws dwt"},
    {EC_M2TS, "mts m2ts"},
    {EC_FLAC, "flac"},
    {EC_FLV, "flv"},
    {EC_EPUB, "epub"},
    {EC_FB2, "fb2"},
    {EC_FB2_ZIP, "fb2.zip"},
    {EC_MP3, "mp3"},
    {EC_MXF, "mxf"},
    {EC_ODF, "odt ods odp odg odf"},
    {EC_OTHER_MEDIA, "ogg ogv oga ogx ogm spx opus mpgv mpv m1v m2v mp2 rm rmvb ra ifo ac3 dts aac ape mac "
                     "aif aiff aifc au iff paf sd2 irca w64 mat pvf xi sds avr exr swf jp2 j2k jpf jpx jpm "
                     "mj2 wtv"},
    {EC_HTML, "htm html"},
};
// clang-format on

} // namespace

void InitExtensionTable(ExtensionTable& table) {
    // QHash::insert replaces an existing key, so an extension listed under two classes keeps the
    // later class; multi-part keys such as fb2.zip are entered whole.
    for (const ClassExtensions& c : kExtensions)
        for (const QString& ext : QString::fromLatin1(c.extensions).split(u' ', Qt::SkipEmptyParts))
            table.insert(ext, c.cls);
}

EXTENSION_CLASS GetExtensionClass(const ExtensionTable& table, const QString& name) {
    QString before, ext;
    // An empty extension, as in a name that ends in a dot, yields EC_UNKNOWN.
    if (!SplitString(name, before, ext, u'.', true) || ext.isEmpty())
        return EC_UNKNOWN;
    ext = AsciiLower(ext);
    if (const auto it = table.constFind(ext); it != table.constEnd())
        return it.value();
    // This is the fallback for two-part extensions. "Book.FB2.ZIP" misses on "zip", then looks up
    // "fb2" + "." + "zip" and gives EC_FB2_ZIP.
    QString rest, ext2;
    if (!SplitString(before, rest, ext2, u'.', true) || ext2.isEmpty())
        return EC_UNKNOWN;
    return table.value(AsciiLower(ext2) + u'.' + ext, EC_UNKNOWN);
}
