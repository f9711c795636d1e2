#pragma once

#include <QString>

#include <cstdint>

// One styled element of an HTML listing as a configuration stores it: background and text colour
// (0x00BBGGRR) and the fields of a Windows logical font, "|"-separated.
struct CAmElementRecord {
    uint32_t m_clrBackground = 0;
    uint32_t m_clrText = 0;
    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nEscapement = 0;
    int32_t m_nOrientation = 0;
    int32_t m_nWeight = 0;
    uint8_t m_nItalic = 0;
    uint8_t m_nUnderline = 0;
    uint8_t m_nStrikeOut = 0;
    uint8_t m_nCharSet = 0;
    uint8_t m_nOutPrecision = 0;
    uint8_t m_nClipPrecision = 0;
    uint8_t m_nQuality = 0;
    uint8_t m_nPitchAndFamily = 0;
    QString m_strFaceName; // at most kMaxFaceName characters

    static constexpr qsizetype kMaxFaceName = 31;

    // Split at "|" into the sixteen parts; missing or non-numeric parts read as 0.
    static CAmElementRecord Parse(const QString& text);
    QString Format() const;

    // The point size of the font at the given dots per inch; 0 when dpi is not above 0.
    int PointSize(int dpi) const;
    // The logical height of a font of that point size.
    static int32_t HeightForPoints(int points, int dpi);

    bool operator==(const CAmElementRecord&) const = default;
};

// a * b / c rounded half away from zero, as the system's MulDiv; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
