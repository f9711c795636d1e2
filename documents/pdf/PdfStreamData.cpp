/*
 * Turns a stream's raw bytes into its decoded data in one pass. The /Filter text decides whether
 * the bytes are handed over unchanged or inflated. After inflating, the /Predictor of the decode
 * parameters decides whether the inflated bytes go out as they are or through the TIFF or PNG
 * predictor decoder.
 */
#include "documents/pdf/PdfStreamData.h"

#include "documents/pdf/PdfInflate.h"
#include "documents/pdf/PdfPredictor.h"
#include "documents/pdf/PdfText.h"

#include <utility>

PdfStreamDecoding DecodePdfStreamData(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters,
                                      std::vector<uint8_t> raw, size_t maxBytes, std::vector<uint8_t>& data,
                                      size_t* inflatedBytes) {
    // The outputs are reset first, so that a refusal leaves no bytes from an earlier call in data.
    data.clear();
    if (inflatedBytes)
        *inflatedBytes = 0;
    // An array's text is its elements' joined by blanks: one name, or nothing at all, reads as the name.
    const auto filter = dictionary.find("Filter");
    // A missing filter and one that reads as empty text both mean no filter; "/Filter null" gives
    // an empty text because the tokenizer clears the text for null.
    const QString filterName = filter == dictionary.end() ? QString() : filter->second;
    if (filterName.isEmpty()) {
        // On this path no inflater sees maxBytes, so the limit is checked here against the raw
        // size.
        if (raw.size() > maxBytes)
            return PdfStreamDecoding::kTooLong;
        data = std::move(raw);
        return PdfStreamDecoding::kDecoded;
    }
    // "Fl" is the abbreviation inline images use; readers take it in streams too.
    if (filterName != QLatin1String("FlateDecode") && filterName != QLatin1String("Fl"))
        return PdfStreamDecoding::kNotRead;

    std::vector<uint8_t> inflated;
    const PdfInflateResult result =
        InflatePdfStream(raw.data(), raw.size(), maxBytes, inflated, inflatedBytes);
    // Any inflater result other than kDone or kTooLong, such as damaged data, counts as not read.
    if (result != PdfInflateResult::kDone)
        return result == PdfInflateResult::kTooLong ? PdfStreamDecoding::kTooLong
                                                    : PdfStreamDecoding::kNotRead;
    // The raw bytes are no longer needed while the predictor's output is made.
    std::vector<uint8_t>().swap(raw);

    // Values go through PdfDecimal, so a missing key gives fallback but a present non-numeric
    // value gives 0; a /Predictor of 0 therefore takes the PNG branch.
    auto parameter = [&decodeParameters](const char* key, int64_t fallback) {
        const auto it = decodeParameters.find(key);
        return it == decodeParameters.end() ? fallback : PdfDecimal(it->second);
    };
    const int64_t predictor = parameter("Predictor", 1);
    if (predictor == 1) {
        data = std::move(inflated);
        return PdfStreamDecoding::kDecoded;
    }
    const int64_t colors = parameter("Colors", 1);
    const int64_t bits = parameter("BitsPerComponent", 8);
    const int64_t columns = parameter("Columns", 1);
    const int64_t written =
        predictor == 2 ? DecodeTiffPredictor(colors, bits, columns, inflated.data(), inflated.size(), data)
                       : DecodePngPredictor(colors, bits, columns, inflated.data(), inflated.size(), data);
    // A negative count from either decoder means it refused the parameters or the data; data is
    // emptied so that nothing half-decoded is returned.
    if (written < 0) {
        data.clear();
        return PdfStreamDecoding::kNotRead;
    }
    return PdfStreamDecoding::kDecoded;
}
