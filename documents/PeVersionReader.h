#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// The version resource of a Windows executable or DLL (PE32 or PE32+), read without trusting the file:
// every offset, size and count is checked against the file before it is used.
class CAmPeVersionReader {
public:
    // The fixed part of a version resource (VS_FIXEDFILEINFO).
    struct FixedInfo {
        uint32_t fileVersionMS = 0;
        uint32_t fileVersionLS = 0;
        uint32_t productVersionMS = 0;
        uint32_t productVersionLS = 0;
    };

    // Reads the version resource of the file (its access time kept); false when it has none.
    bool Load(const QString& path);
    // The same over the bytes of a whole file.
    bool LoadFromBytes(const QByteArray& file);

    // True when the root value is a fixed file information block (52 bytes).
    bool HasFixedInfo() const { return m_hasFixed; }
    const FixedInfo& Fixed() const { return m_fixed; }
    // The (language, code page) pairs of \VarFileInfo\Translation, each as "%04x%04x".
    const std::vector<QString>& Translations() const { return m_translations; }
    // \StringFileInfo\<table>\<key>, found with a length above 0; names compare case-insensitively.
    bool QueryString(const QString& table, const QString& key, QString& value) const;
    // True when a string table of that name exists.
    bool HasStringTable(const QString& table) const;

    // The maximum size of a version block read from a file.
    static constexpr uint32_t kMaxBlockSize = 65536;

private:
    struct StringEntry {
        QString key;
        QString value;
        uint16_t valueLength = 0;
    };
    struct StringTable {
        QString name;
        std::vector<StringEntry> entries;
    };

    bool ParseVersionBlock(const QByteArray& block);
    void Clear();

    bool m_hasFixed = false;
    FixedInfo m_fixed;
    std::vector<QString> m_translations;
    std::vector<StringTable> m_tables;
};
