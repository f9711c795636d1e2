// ELF dynamic-symbol reader: read the table of the input as a shared object, query each name it defines.
#include "FuzzInput.h"
#include "platform/ElfDynamicSymbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAmElfDynamicSymbols symbols;
    if (!symbols.Read(FuzzInputFile(data, size))) {
        if (symbols.Error().isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (const QByteArrayView name : symbols.Defined()) {
        if (static_cast<size_t>(name.size()) >= size || name.indexOf('\0') >= 0)
            __builtin_trap(); // a name is one string of the file's string table
        symbols.DefinesFunction(name);
    }
    return 0;
}
