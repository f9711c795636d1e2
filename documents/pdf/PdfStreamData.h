#pragma once

#include "documents/pdf/PdfTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class PdfStreamDecoding { kDecoded, kNotRead, kTooLong };

// Decodes the data of a cross-reference or object stream, raw as the file holds it, by the stream's
// /Filter: none gives the bytes as they are; FlateDecode (or Fl) alone, also as an array of one, inflates
// them and undoes the /Predictor of the decode parameters: 1 or none, 2 (TIFF) or any other (PNG). kTooLong
// when the data comes to more than maxBytes; kNotRead under any other filter, when the data is damaged or
// the predictor's parameters are out of range. inflatedBytes, when given, takes the bytes inflated, also
// when the data was then refused.
PdfStreamDecoding DecodePdfStreamData(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters,
                                      std::vector<uint8_t> raw, size_t maxBytes, std::vector<uint8_t>& data,
                                      size_t* inflatedBytes = nullptr);
