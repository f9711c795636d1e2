// Compound files and property sets: open the storage, read both summary streams of the root and every
// summary property, with every code page the set names.
#include "documents/OlePropertySets.h"
#include "documents/compound/CompoundFile.h"
#include "documents/compound/PropertySet.h"
#include "model/DocumentProperties.h"
#include "model/ShellPropertySource.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCompoundFile storage;
    if (storage.OpenMemory(data, size)) {
        DocumentProperties properties;
        if (ReadSummaryInformation(storage, properties))
            ReadDocumentSummaryInformation(storage, properties);
        std::vector<uint8_t> stream;
        if (storage.ReadRootStream(QStringLiteral("WordDocument"), 1 << 20, stream) && stream.size() > size)
            __builtin_trap(); // a stream never holds more than the file
    }
    // The bytes as a property set stream of their own.
    const std::vector<uint8_t> stream(data, data + size);
    CPropertySet set;
    if (set.Parse(stream, ShellFormat::kSummaryInformation)) {
        const uint16_t codePage = GetPropertySetCodePage(set);
        for (uint32_t pid = 0; pid < 32; ++pid) {
            PropValue value;
            if (!set.Read(pid, value))
                continue;
            QString text;
            PropVariantToText(value, codePage, text);
            int32_t number = 0;
            uint8_t present = 0;
            PropVariantToInt(value, number, present);
        }
    }
    return 0;
}
