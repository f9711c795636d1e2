// The preview's number formats: the first 8 input bytes as a day serial, the rest (UTF-8) as a format
// code, shown by the code when it is a date code, never longer than the text of one cell may be; the
// built-in code of the first byte as an id.
#include "app/window/preview/XlsxNumberFormat.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(double))
        return 0;
    double serial = 0;
    std::memcpy(&serial, data, sizeof serial);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + sizeof serial),
                                           static_cast<qsizetype>(size - sizeof serial));
    const XlsxNumberFormat::DateCode code(text);
    if (code.IsDate() && code.Format(serial).size() > XlsxNumberFormat::kMaxDateText)
        __builtin_trap();
    const QString builtin = XlsxNumberFormat::BuiltinCode(data[0]);
    if (!builtin.isEmpty() && !XlsxNumberFormat::IsDateCode(builtin))
        __builtin_trap(); // the built-in codes it knows are the date formats
    return 0;
}
