#pragma once

#include "model/DocumentProperties.h"
#include "model/ExtensionClass.h"
#include "model/ListingOptions.h"
#include "model/ReadContext.h"
#include "model/ShellPropertySource.h"

#include <QHash>
#include <QString>

#include <map>
#include <string>
#include <string_view>

// A read context with every extension class known; "Display document properties of all files" as given.
class DocumentReadContext {
public:
    explicit DocumentReadContext(bool compoundProperties = false);
    CAmReadContext& Context() { return m_context; }

private:
    ListingOptions m_options;
    ExtensionTable m_extensions;
    CAmReadContext m_context;
};

// A shell property source of fixed values that counts its openings.
class CFixedShellSource : public CAmShellPropertySource {
public:
    std::map<std::pair<QString, uint32_t>, ShellValue> values;
    bool GetDetails(const ShellPropertyKey& key, ShellValue& value) override;
};

// The python3 that has Debian's modules (olefile), falling back to the one on the path.
QString DebianPython();

// The compound files of tests/tools/make_compound_files.py, written once into a private folder.
QString CompoundFixtureFolder();

// The record's fields by the names the oracle script uses.
QHash<QString, QString> TextFields(const DocumentProperties& p);

// Text as UTF-16 code units, in bytes of either order.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian);
