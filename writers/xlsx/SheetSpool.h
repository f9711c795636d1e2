#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include <zlib.h>

// Text kept aside until it can be written where it belongs: deflated as it comes (fastest level) into a
// temporary file of the program's private folder that has no name (only its descriptor reaches it), then
// read back in order. Failures keep the system's reason in ErrorText.
class CAmSheetSpool {
public:
    CAmSheetSpool() = default;
    ~CAmSheetSpool();
    CAmSheetSpool(const CAmSheetSpool&) = delete;
    CAmSheetSpool& operator=(const CAmSheetSpool&) = delete;

    bool Open();
    bool IsOpen() const { return m_fd >= 0; }
    // Adds UTF-8 text.
    bool Append(const char* bytes, size_t count);
    // Bytes added so far.
    uint64_t Size() const { return m_size; }
    // Ends the adding and hands the text to sink in order, in pieces; a sink that returns false stops it
    // (the result is then false without an error text).
    bool Replay(const std::function<bool(const char* bytes, size_t count)>& sink);
    // Releases the file (also done by the destructor).
    void Close();
    const QString& ErrorText() const { return m_error; }

private:
    bool Deflate(int flush);
    bool Fail(const QString& step, int error);

    int m_fd = -1;
    z_stream m_stream{};
    bool m_deflating = false;
    std::vector<unsigned char> m_out;
    uint64_t m_written = 0; // compressed bytes in the file
    uint64_t m_size = 0;
    QString m_error;
};
