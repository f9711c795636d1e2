/*
 * Tests the base reader's helpers through a small subclass whose ReadProperties opens the file and
 * marks the media record. ReadBytes zero-fills what the file no longer holds, a failed open leaves
 * the records as they were, and a progress report gives the bytes taken from this file. The
 * fixture writes each test's bytes to one file in a temporary folder. It builds the four records
 * and a read context whose progress callback appends each reported count to m_reported, and hands
 * both to the reader.
 */
#include "media/AbstractProperties.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A reader that takes the bytes it is told to, with the helpers of the base.
class ProbeReader : public CAbstractProperties {
public:
    using CAbstractProperties::CAbstractProperties;
    // The video format is set only after the open succeeds, so an empty format shows that a failed
    // open returned before touching any record.
    bool ReadProperties(const QString& path) override {
        if (!m_file.Open(path))
            return false;
        m_pMedia->m_strVideoFormat = QStringLiteral("probe");
        return true;
    }
    // Forwards to the protected helpers so the tests can drive reads, skips and progress reports
    // directly.
    bool Bytes(void* destination, uint32_t count) { return ReadBytes(destination, count); }
    bool Skip(uint64_t n) { return m_file.Skip(n); }
    void Report() { ReportReadProgress(); }
};

class AbstractPropertiesTest : public ::testing::Test {
protected:
    // Every call writes to the same name "f", so a second call replaces the first file; the QFile
    // closes at the end of the method, which writes the bytes out before the path is used.
    QString Make(const QByteArray& bytes) {
        const QString path = m_dir.filePath("f");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
    CMultimediaInfo m_media;
    CMusicTagInfo m_tags;
    DocumentProperties m_document;
    CVersionInfo m_version;
    CAmPropertyRecords m_records{&m_media, &m_tags, &m_document, &m_version};
    std::vector<uint64_t> m_reported;
    // Options come from a default-built context, and the lambda keeps every reported count in
    // order so a test can compare the whole sequence.
    CAmReadContext m_context{CAmReadContext().Options(), nullptr, nullptr,
                             [this](uint64_t bytes, bool) { m_reported.push_back(bytes); }};
};

} // namespace

TEST_F(AbstractPropertiesTest, ReadBytesZeroFillsWhatTheFileDoesNotHold) {
    ProbeReader reader(m_records, m_context);
    ASSERT_TRUE(reader.ReadProperties(Make("ABCDEFGHIJKLMNOPQRSTU"))); // 21 bytes
    std::array<char, 16> block;
    block.fill('x');
    // A count of 0 returns false and leaves the buffer as it was.
    EXPECT_FALSE(reader.Bytes(block.data(), 0));
    EXPECT_EQ(block[0], 'x'); // nothing written for a count of 0
    ASSERT_TRUE(reader.Skip(16));
    // After skipping 16 of the 21 bytes only 5 remain: the read still returns true, copying
    // "QRSTU" and zeroing the other 11 bytes.
    EXPECT_TRUE(reader.Bytes(block.data(), 16)); // 5 left
    EXPECT_EQ(QByteArray(block.data(), 16), QByteArray("QRSTU\0\0\0\0\0\0\0\0\0\0\0", 16));
    block.fill('x');
    // With no bytes left the read returns false, yet all 16 bytes are still overwritten with
    // zeros.
    EXPECT_FALSE(reader.Bytes(block.data(), 16)); // at the end: all zeros
    EXPECT_EQ(QByteArray(block.data(), 16), QByteArray(16, '\0'));
}

TEST_F(AbstractPropertiesTest, AFileThatCannotBeOpenedLeavesTheRecords) {
    m_media.m_nWidth = 640;
    ProbeReader reader(m_records, m_context);
    EXPECT_FALSE(reader.ReadProperties(m_dir.filePath("missing")));
    EXPECT_EQ(m_media.m_nWidth, 640);
    EXPECT_TRUE(m_media.m_strVideoFormat.isEmpty());
}

TEST_F(AbstractPropertiesTest, ProgressCountsTheBytesReadOfThisFile) {
    ProbeReader reader(m_records, m_context);
    ASSERT_TRUE(reader.ReadProperties(Make(QByteArray(2000000, 'z'))));
    ASSERT_TRUE(reader.Skip(1000000));
    reader.Report();
    // Skipping 1000000 bytes of a 2000000-byte file and reporting once gives a single count of
    // 1000000, the position reached, not the file size.
    EXPECT_EQ(m_reported, std::vector<uint64_t>{1000000u});
}
