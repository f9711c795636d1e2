// A command-line listing of a folder holding a damaged archive, with archives listed as folders: the
// entries read before the damage are listed, and the archive is named on standard error and counted in
// the summary as not read.

#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(DamagedArchiveListing, EntriesBeforeTheDamageAreListedAndTheArchiveCountedAsNotRead) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    // Ten entries; the signature of the seventh central header is broken.
    ASSERT_FALSE(RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import os, struct, sys, zipfile
os.makedirs(sys.argv[1])
path = os.path.join(sys.argv[1], "bad.zip")
with zipfile.ZipFile(path, "w") as z:
    for i in range(10):
        z.writestr("e%d.txt" % i, b"x" * i)
data = bytearray(open(path, "rb").read())
at = struct.unpack_from("<I", data, len(data) - 6)[0]
for _ in range(6):
    at += 46 + sum(struct.unpack_from("<HHH", data, at + 28))
data[at] = 0
open(path, "wb").write(data)
print("ok")
)PY"),
                                                     tree})
                     .isEmpty());
    const QString out = runner.Home() + QStringLiteral("/out.csv");
    const ProgramResult r = runner.Run(
        {QStringLiteral("-l"), tree, out, QStringLiteral("-c"), QStringLiteral("1518=1"),
         QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-c"), QStringLiteral("1420=")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.err).trimmed(),
              QStringLiteral("ambrelon: 1 file or folder could not be read:\n  ") + tree +
                  QStringLiteral("/bad.zip: reading the archive: the central directory is damaged: 6 of the "
                                 "10 entries read"));
    const QString csv = QString::fromUtf8(ReadFile(out));
    QStringList listed;
    for (const QString& row : csv.split(QStringLiteral("\r\n"))) {
        if (row.startsWith(u'e') && row.contains(QLatin1String(".txt;")))
            listed << row.section(u';', 0, 0);
    }
    EXPECT_EQ(listed, (QStringList{"e0.txt", "e1.txt", "e2.txt", "e3.txt", "e4.txt", "e5.txt"}))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(", Could not be read: 1\r\n"))) << csv.toStdString();
}

} // namespace
