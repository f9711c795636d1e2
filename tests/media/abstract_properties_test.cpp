#include "engine/FileInfo.h"
#include "engine/ListingEngine.h"
#include "engine/ListingNotifier.h"
#include "media/AbstractProperties.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>

namespace {

// A reader that takes the bytes it is told to, with the helpers of the base.
class ProbeReader : public CAbstractProperties {
public:
    using CAbstractProperties::CAbstractProperties;
    bool ReadProperties(const QString& path) override {
        if (!m_file.Open(path))
            return false;
        m_pMedia->m_strVideoFormat = QStringLiteral("probe");
        return true;
    }
    bool Bytes(void* destination, uint32_t count) { return ReadBytes(destination, count); }
    bool Skip(uint64_t n) { return m_file.Skip(n); }
    void Report() { ReportReadProgress(); }
};

class AbstractPropertiesTest : public ::testing::Test {
protected:
    QString Make(const QByteArray& bytes) {
        const QString path = m_dir.filePath("f");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
    CAmListingEngine m_engine;
    CFileInfo m_file;
};

} // namespace

TEST_F(AbstractPropertiesTest, ReadBytesZeroFillsWhatTheFileDoesNotHold) {
    ProbeReader reader(m_file, m_engine);
    ASSERT_TRUE(reader.ReadProperties(Make("ABCDEFGHIJKLMNOPQRSTU"))); // 21 bytes
    std::array<char, 16> block;
    block.fill('x');
    EXPECT_FALSE(reader.Bytes(block.data(), 0));
    EXPECT_EQ(block[0], 'x'); // nothing written for a count of 0
    ASSERT_TRUE(reader.Skip(16));
    EXPECT_TRUE(reader.Bytes(block.data(), 16)); // 5 left
    EXPECT_EQ(QByteArray(block.data(), 16), QByteArray("QRSTU\0\0\0\0\0\0\0\0\0\0\0", 16));
    block.fill('x');
    EXPECT_FALSE(reader.Bytes(block.data(), 16)); // at the end: all zeros
    EXPECT_EQ(QByteArray(block.data(), 16), QByteArray(16, '\0'));
}

TEST_F(AbstractPropertiesTest, AFileThatCannotBeOpenedLeavesTheRecords) {
    m_file.m_media.m_nWidth = 640;
    ProbeReader reader(m_file, m_engine);
    EXPECT_FALSE(reader.ReadProperties(m_dir.filePath("missing")));
    EXPECT_EQ(m_file.m_media.m_nWidth, 640);
    EXPECT_TRUE(m_file.m_media.m_strVideoFormat.isEmpty());
}

TEST_F(AbstractPropertiesTest, ProgressCountsTheBytesReadOfThisFile) {
    m_engine.m_pNotifier = std::make_shared<CAmListingNotifier>();
    m_engine.m_pNotifier->SetTickSource([] { return uint64_t(1) << 40; });
    m_engine.m_nBytesDone = 5000;
    m_engine.m_nBytesTotal = 9000000;
    ProbeReader reader(m_file, m_engine);
    ASSERT_TRUE(reader.ReadProperties(Make(QByteArray(2000000, 'z'))));
    ASSERT_TRUE(reader.Skip(1000000));
    reader.Report();
    EXPECT_EQ(m_engine.m_progress.m_nBytesDone, 1005000u);
    EXPECT_EQ(m_engine.m_progress.m_nBytesTotal, 9000000u);
}
