/*
 * Support for the document tests: a read context that owns its options and extension table, a
 * shell property source answering from a fixed map, compound fixture files generated once per test
 * program, and converters from records and text to what the tests compare.
 */
#include "tests/documents/document_test_helpers.h"

#include "tests/support/tool_helpers.h"

#include <QFileInfo>

#include <mutex>

// The comma expression fills the extension table and sets the option before m_context is built
// from m_options. This works only because m_options and m_extensions are declared, and so
// constructed, ahead of m_context.
DocumentReadContext::DocumentReadContext(bool compoundProperties)
    : m_context((InitExtensionTable(m_extensions),
                 m_options.m_bCompoundProperties = compoundProperties ? 1 : 0, m_options),
                &m_extensions, nullptr, {}) {}

bool CFixedShellSource::GetDetails(const ShellPropertyKey& key, ShellValue& value) {
    // The key is the format ID as an upper-case braced UUID string plus the property id. On a
    // miss, value is left untouched.
    const auto found = values.find({key.fmtid.toString(QUuid::WithBraces).toUpper(), key.pid});
    if (found == values.end())
        return false;
    value = found->second;
    return true;
}

QString DebianPython() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

QString CompoundFixtureFolder() {
    static CTestFolder folder; // kept for the whole test program
    static std::once_flag once;
    // call_once runs the generator script once, even if several tests ask at the same time, and
    // the static folder outlives every test.
    std::call_once(once, [] {
        RunTool(DebianPython(),
                {QStringLiteral(AM_SOURCE_DIR "/tests/tools/make_compound_files.py"), folder.Path()});
    });
    return folder.Path();
}

QHash<QString, QString> TextFields(const DocumentProperties& p) {
    return {{"Title", p.m_strTitle},           {"Subject", p.m_strSubject},   {"Author", p.m_strAuthor},
            {"Keywords", p.m_strKeywords},     {"Comments", p.m_strComments}, {"Template", p.m_strTemplate},
            {"LastAuthor", p.m_strLastAuthor}, {"Revision", p.m_strRevision}, {"AppName", p.m_strAppName},
            {"Category", p.m_strCategory},     {"Manager", p.m_strManager},   {"Company", p.m_strCompany}};
}

// Each code unit becomes two bytes with no byte-order mark: u'A' gives 00 41 big-endian and 41 00
// little-endian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
