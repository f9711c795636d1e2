#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Builds small Windows PE files with a version resource, for the tests' own fixtures.
struct PeRecipe {
    bool pe32plus = false;
    bool withFixed = true;
    std::array<uint16_t, 4> fileVersion = {0, 0, 0, 0};
    std::array<uint16_t, 4> productVersion = {0, 0, 0, 0};
    // String tables by name ("040904B0"), each with (key, value) pairs.
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> tables;
    // (language, code page) pairs of \VarFileInfo\Translation.
    std::vector<std::pair<uint16_t, uint16_t>> translations;
};

// Offsets of the places that crafted variants corrupt.
struct PeLayout {
    size_t peHeader = 0;      // "PE\0\0"
    size_t sectionTable = 0;  // the one section header (.rsrc)
    size_t resourceStart = 0; // file offset of the resource tree
    size_t dataEntry = 0;     // the RT_VERSION data entry (RVA, size)
    size_t versionBlock = 0;  // VS_VERSION_INFO
};

QByteArray BuildPe(const PeRecipe& recipe, PeLayout* layout = nullptr);

void PutU16(QByteArray& bytes, size_t offset, uint16_t value);
void PutU32(QByteArray& bytes, size_t offset, uint32_t value);
