/*
 * Compares ErrnoText with the texts Python's os.strerror prints for the same errno values, passed
 * as arguments and matched line by line in order.
 */
#include "platform/ErrnoText.h"

#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>

// The texts are the system's, as Python's os.strerror gives them (an unknown value included).
TEST(ErrnoText, MatchesTheSystemsTexts) {
    // 0 and 9999 are included so that the texts for no error and for an unknown value are compared
    // too.
    const int errors[] = {ENOENT, EACCES, ENOSPC, EFBIG, ENAMETOOLONG, ELOOP, EIO, 0, 9999};
    QStringList args;
    for (int error : errors)
        args << QString::number(error);
    const QStringList expected =
        QString::fromLocal8Bit(RunPython(QStringLiteral("import os, sys\n"
                                                        "for a in sys.argv[1:]:\n"
                                                        "    print(os.strerror(int(a)))\n"),
                                         args))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each value must yield one non-empty line, or the index pairing below would compare texts
    // with the wrong values.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(std::size(errors)));
    for (size_t i = 0; i < std::size(errors); ++i)
        EXPECT_EQ(ErrnoText(errors[i]), expected.at(static_cast<qsizetype>(i))) << errors[i];
}
