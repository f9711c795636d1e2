#pragma once

#include <QString>

#include <cstdint>

// Technical properties of an image, audio or video file; 0 and empty when unknown.
struct CMultimediaInfo {
    uint8_t m_bMulCounted = 0;     // 1 once the multimedia properties were read
    QString m_strVideoFormat;      // MulVideoFormat (40): format or codec name
    int32_t m_nWidth = 0;          // MulWidth (41): pixels
    int32_t m_nHeight = 0;         // MulHeight (42): pixels
    uint8_t m_nBPP = 0;            // MulBPP (43): bits per pixel
    int32_t m_nFrames = 0;         // MulFrames (44)
    int32_t m_nFPS = 0;            // MulFPS (45): frames per second times 100
    QString m_strAudioFormat;      // MulAudioFormat (46)
    int32_t m_nFrequency = 0;      // MulFrequency (47): units of 10 Hz
    uint8_t m_nBPC = 0;            // MulBPC (48): bits per sample
    uint8_t m_nChannels = 0;       // MulChannels (49)
    int64_t m_nLength = 0;         // MulLength (50): milliseconds (a folder row: the sum of its files)
    int32_t m_nVideoRate = 0;      // MulVideoRate (62): kbit/s
    int32_t m_nAudioRate = 0;      // MulAudioRate (63): kbit/s
    uint8_t m_bIsVBR = 0;          // IsVBR (76)
    QString m_strCamera;           // MulCamera (65): maker and model
    int32_t m_nHorzResolution = 0; // MulHorzResolution (66): dots per inch
    int32_t m_nVertResolution = 0; // MulVertResolution (82): dots per inch
    QString m_strBodySerial;       // MulBodySerial (67)
    QString m_strLens;             // MulLens (68)
    QString m_strLensSerial;       // MulLensSerial (69)
    float m_fFocalLength = 0;      // MulFocalLength (72): millimetres
    float m_fExposure = 0;         // MulExposure (71): seconds
    float m_fAperture = 0;         // MulAperture (70): f-number
    int32_t m_nISOSpeed = 0;       // MulISOSpeed (73)

    bool operator==(const CMultimediaInfo&) const = default;
};
