#include "tests/support/tool_helpers.h"
#include "tests/writers/odbc/driver_lookup_helpers.h"
#include "writers/odbc/ConnectionString.h"
#include "writers/odbc/ConnectionStringGuard.h"
#include "writers/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const ConnectionStringGuard::DriverLookup kRegistered =
    RegisteredAmong({QStringLiteral("SQLite3"), QStringLiteral("PostgreSQL Unicode")});

QString Refusal(const char16_t* text) {
    return ConnectionStringGuard::Refusal(QString::fromUtf16(text), kRegistered, DriverPassage::Wide);
}

// Every way a key the guard refuses could be hidden from one reader while another finds it.
TEST(ConnectionStringGuard, RefusesEveryFormOfAGuardedKey) {
    const struct {
        const char* form;
        const char16_t* text;
        const char* says; // a part of the reason
    } cases[] = {
        {"plain", u"DRIVER=SQLite3;LoadExt=/tmp/evil.so", "\"LoadExt\" would load code"},
        {"inside braces", u"DRIVER=SQLite3;Database=/tmp/c.db;X={;LoadExt=/tmp/evil.so;}", "LoadExt"},
        {"in a braced value", u"DRIVER=SQLite3;X={a;b};Y={;Tracefile=/tmp/t;}", "Tracefile"},
        {"after a closing brace", u"DRIVER=SQLite3;X={a}DRIVER=/tmp/evil.so", "library path"},
        {"after doubled braces", u"DRIVER=SQLite3;X={a}}b}LoadExt=/tmp/evil.so", "LoadExt"},
        {"in double quotes", u"DRIVER=SQLite3;X=\"a;LoadExt=/tmp/evil.so\"", "LoadExt"},
        {"a quoted value", u"DRIVER=SQLite3;LoadExt=\"/tmp/evil.so\"", "LoadExt"},
        {"a space before the key", u"DRIVER=SQLite3; LoadExt=/tmp/evil.so", "LoadExt"},
        {"a space after the key", u"DRIVER=SQLite3;LoadExt =/tmp/evil.so", "LoadExt"},
        {"tabs around the key", u"DRIVER=SQLite3;\tLoadExt\t=/tmp/evil.so", "LoadExt"},
        {"a value of a space", u"DRIVER=SQLite3;LoadExt= ", "LoadExt"},
        {"empty braces", u"DRIVER=SQLite3;LoadExt={}", "LoadExt"},
        {"lower case", u"driver=SQLite3;loadext=/tmp/evil.so", "loadext"},
        {"upper case", u"DRIVER=SQLite3;TRACEFILE=/tmp/t", "TRACEFILE"},
        {"mixed case", u"DRIVER=SQLite3;TraceFile=/tmp/t", "TraceFile"},
        {"an empty key first", u"DRIVER=SQLite3;LoadExt=;LoadExt=/tmp/evil.so", "LoadExt"},
        {"a driver repeated", u"DRIVER=SQLite3;DRIVER=/tmp/evil.so", "library path"},
        {"a driver after a data source", u"DSN=x;DRIVER=/tmp/evil.so", "library path"},
        {"an unregistered driver repeated", u"DRIVER=SQLite3;Driver={Other}", "\"Other\" is not registered"},
        {"behind the ODBC prefix", u"ODBC;DRIVER=SQLite3;LoadExt=/tmp/evil.so", "LoadExt"},
        {"a driver behind the prefix", u"ODBC;DRIVER=/tmp/evil.so", "library path"},
        {"empty parts", u";;DRIVER=SQLite3;;;LoadExt=/tmp/evil.so;;", "LoadExt"},
        {"an empty key", u"DRIVER=SQLite3;=x;LoadExt=/tmp/evil.so", "LoadExt"},
        {"after a part without \"=\"", u"junk;LoadExt=/tmp/evil.so", "LoadExt"},
        {"a driver read by its low bytes", u"\u0144RIVER=/tmp/evil.so;Database=/tmp/c.db", "library path"},
        {"a \";\" read by its low byte", u"DRIVER=SQLite3;X=a\u013BDRIVER=/tmp/evil.so", "library path"},
        {"a file data source", u"FILEDSN=/tmp/evil.dsn", "FILEDSN"},
        {"a file saved", u"DRIVER=SQLite3;SAVEFILE=/tmp/x.dsn", "SAVEFILE"},
        {"driver manager attributes", u"DRIVER=SQLite3;DMConnAttr={[105]=/tmp/trace}", "DMConnAttr"},
        {"driver manager environment", u"DRIVER=SQLite3;DMEnvAttr=x", "DMEnvAttr"},
        {"driver manager statements", u"DRIVER=SQLite3;DMStmtAttr=", "DMStmtAttr"},
        {"a log switched on", u"DRIVER={PostgreSQL Unicode};Debug=1", "\"Debug\" would make the driver"},
        {"a log by its abbreviation", u"DRIVER={PostgreSQL Unicode};B2=1", "B2"},
        {"a communication log", u"DRIVER={PostgreSQL Unicode};CommLog=1", "CommLog"},
        {"its abbreviation", u"DRIVER={PostgreSQL Unicode};B3=01", "B3"},
        {"a switch that is no number", u"DRIVER={PostgreSQL Unicode};Debug=yes", "Debug"},
        {"both logs in the flags", u"DRIVER={PostgreSQL Unicode};CX=1cc00", "CX"},
        {"one log in the flags", u"DRIVER={PostgreSQL Unicode};CX=1c400", "CX"},
        {"flags the driver reads differently", u"DRIVER={PostgreSQL Unicode};CX= 1c0", "CX"},
        {"flags with a prefix", u"DRIVER={PostgreSQL Unicode};CX=1c0x800", "CX"},
        {"a count without flags", u"DRIVER={PostgreSQL Unicode};CX=1c", "CX"},
        {"flags too long to read", u"DRIVER={PostgreSQL Unicode};CX=1c100000000", "CX"},
        {"libpq options", u"DRIVER={PostgreSQL Unicode};pqopt={sslkey=/tmp/evil.so:k}", "pqopt"},
        {"their abbreviation", u"DRIVER={PostgreSQL Unicode};D5={sslkey=/tmp/evil.so:k}", "D5"},
    };
    for (const auto& c : cases) {
        const QString why = Refusal(c.text);
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << c.form << ": " << why.toStdString();
    }
}

// What drivers complete and users write keeps working: guarded keys switched off, braces, other letters.
TEST(ConnectionStringGuard, AcceptsWhatDoesNoHarm) {
    const struct {
        const char* form;
        const char16_t* text;
    } cases[] = {
        {"a driver", u"DRIVER=SQLite3;Database=/tmp/x.db"},
        {"a braced driver", u"DRIVER={PostgreSQL Unicode};Servername=h"},
        {"a braced driver and a space", u"DRIVER={SQLite3} ;Database=/tmp/x.db"},
        {"a data source", u"DSN=mine"},
        {"a braced value with \";\"", u"DRIVER=SQLite3;Database={/tmp/a;b.db}"},
        {"other letters", u"DRIVER=SQLite3;Database=/tmp/j\u00f6rg/\u4e00.db"},
        {"the SQLite driver's completion",
         u"DSN=files;Database=/tmp/d.db;StepAPI=;Timeout=100000;SyncPragma=NORMAL;NoTXN=;ShortNames=;"
         u"LongNames=;NoCreat=;NoWCHAR=;FKSupport=;Tracefile=;JournalMode=;LoadExt=;BigInt=;JDConv=;PWD="},
        {"the PostgreSQL driver's logs off", u"DRIVER={PostgreSQL Unicode};Debug=0;CommLog=0;B2=00;B3= 0"},
        {"abbreviated flags without logs", u"DRIVER={PostgreSQL Unicode};CX=1c20000a"},
        {"flags the count keeps from the logs", u"DRIVER={PostgreSQL Unicode};CX=03c00"},
        {"a one-digit count", u"DRIVER={PostgreSQL Unicode};CX=f"},
        {"no libpq options", u"DRIVER={PostgreSQL Unicode};pqopt="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.text), QString()) << c.form;
}

// A string is judged only when every reader gets all of it: the driver manager counts its length in 16
// bits, the PostgreSQL driver counts its UTF-8 bytes in 16 bits, the SQLite driver keeps 4,095 bytes.
// The harmless flags "CX=04C000" read as "CX=04C00" (both logs on) when the string is cut after them.
TEST(ConnectionStringGuard, JudgesOnlyWhatReachesTheDriverWhole) {
    const QString head =
        QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=h;UID=u;PWD=secret;CX=04C000;X=");
    const auto padded = [&head](qsizetype length, QChar fill) {
        QString text = head;
        const qsizetype step = QString(fill).toUtf8().size();
        qsizetype bytes = text.toUtf8().size();
        for (; bytes + step <= length; bytes += step)
            text += fill;
        return text + QString(length - bytes, u'a');
    };
    const struct {
        qsizetype bytes; // UTF-8 bytes of the string
        QChar fill;      // what pads it: one, two or three bytes of UTF-8 each
        bool refused;
    } cases[] = {
        {200, u'a', false},       {4095, u'a', false},          {4095, QChar(0x00E9), false},
        {4096, u'a', true},       {4097, QChar(0x20AC), true}, // 1,3xx characters, 4,097 bytes
        {32767, u'a', true},      {32768, u'a', true},          {65535, u'a', true},
        {65536, u'a', true},      {65536 + 60, u'a', true},     // reaches a driver as its first 60 characters
        {65536 + 70, u'a', true}, {66000, QChar(0x20AC), true}, // 22,000 characters whose UTF-8 wraps in the
                                                                // PostgreSQL driver
    };
    for (const auto& c : cases) {
        const QString text = padded(c.bytes, c.fill);
        const QString why = ConnectionStringGuard::Refusal(text, kRegistered, DriverPassage::Wide);
        EXPECT_EQ(!why.isEmpty(), c.refused) << c.bytes << " bytes: " << why.toStdString();
        if (c.refused) {
            EXPECT_TRUE(why.contains(QStringLiteral("%1 bytes long").arg(text.toUtf8().size())))
                << why.toStdString();
        }
    }
    // A NUL ends the string for the drivers that read it as a C string.
    EXPECT_TRUE(ConnectionStringGuard::Refusal(QStringLiteral("DRIVER={PostgreSQL Unicode};CX=04C00") +
                                                   QChar(0) + QStringLiteral("0"),
                                               kRegistered, DriverPassage::Narrow)
                    .contains(QLatin1String("NUL")));
}

// The string is judged as its passage delivers it: a narrow driver gets the UTF-8 bytes (where a
// character's low byte means nothing), a wide driver's manager also reads the low bytes; half of a
// surrogate pair reaches no driver as written, and where the passage is unknown nothing beyond ASCII does.
TEST(ConnectionStringGuard, JudgesTheFormItsPassageDelivers) {
    const QString lowSemicolon = QStringLiteral("DRIVER=SQLite3;X=a\u013BDRIVER=/tmp/evil.so");
    const QString german = QStringLiteral("DRIVER=SQLite3;Database=/x/Dokumente/\u00DCbersicht.db");
    const QString emoji =
        QStringLiteral("DRIVER=SQLite3;Database=/x/") + QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString lone =
        QStringLiteral("DRIVER=SQLite3;Database=/x/a") + QChar(0xDCE9) + QStringLiteral(".db");
    const struct {
        const char* what;
        QString text;
        DriverPassage passage;
        const char* says; // a part of the reason; nullptr when the string is taken
    } cases[] = {
        {"a low byte read as \";\", narrow", lowSemicolon, DriverPassage::Narrow, nullptr},
        {"a low byte read as \";\", wide", lowSemicolon, DriverPassage::Wide, "library path"},
        {"umlauts, narrow", german, DriverPassage::Narrow, nullptr},
        {"umlauts, wide", german, DriverPassage::Wide, nullptr},
        {"umlauts, unknown", german, DriverPassage::Unknown, "\"\u00DC\" (U+00DC)"},
        {"outside the BMP, narrow", emoji, DriverPassage::Narrow, nullptr},
        {"outside the BMP, unknown", emoji, DriverPassage::Unknown, "(U+1F600)"},
        {"ASCII, unknown", QStringLiteral("DRIVER=SQLite3;Database=/x/a.db"), DriverPassage::Unknown,
         nullptr},
        {"half a pair, narrow", lone, DriverPassage::Narrow, "U+DCE9"},
        {"half a pair, wide", lone, DriverPassage::Wide, "U+DCE9"},
    };
    for (const auto& c : cases) {
        const QString why = ConnectionStringGuard::Refusal(c.text, kRegistered, c.passage);
        if (c.says == nullptr)
            EXPECT_EQ(why, QString()) << c.what;
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.what << ": " << why.toStdString();
    }
}

TEST(ConnectionString, ReadingsSplitAsTheirReadersDo) {
    using Reading = CAmConnectionString::Reading;
    const auto keys = [](const char16_t* text, Reading reading) {
        QStringList found;
        for (const CAmConnectionString::Pair& pair :
             CAmConnectionString::Pairs(QString::fromUtf16(text), reading))
            found << pair.key + u'=' + pair.value;
        return found;
    };
    EXPECT_EQ(keys(u"A={x;y}}z}B=1; C=2", Reading::DriverManager),
              (QStringList{QStringLiteral("A=x;y}z"), QStringLiteral("B=1"), QStringLiteral("C=2")}));
    EXPECT_EQ(keys(u"A={x;y}}z}B=1; C=2", Reading::EverySemicolon),
              (QStringList{QStringLiteral("A={x"), QStringLiteral("y}}z}B=1"), QStringLiteral(" C=2")}));
    EXPECT_EQ(keys(u"junk;K=v", Reading::DriverManager), QStringList{QStringLiteral("junk;K=v")});
    EXPECT_EQ(keys(u"A={open", Reading::DriverManager), QStringList{QStringLiteral("A=open")});
    // The driver manager keeps the last of a repeated key.
    EXPECT_EQ(CAmConnectionString(QStringLiteral("DSN=a;dsn = b;DSN=c")).Value(QStringLiteral("DSN")),
              QStringLiteral("c"));
    // A password is hidden however the text is split.
    EXPECT_EQ(CAmConnectionString(QStringLiteral("DSN=a;X={b;PWD=secret}")).Masked(),
              QStringLiteral("DSN=a;X={b;PWD=***"));
}

} // namespace

namespace {

const char kSqliteDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// The driver manager's configuration of this test program: set once, as unixODBC reads ODBCSYSINI only
// once in a process. Besides the SQLite driver, a driver registered with an empty "Driver64" and one
// without a library.
QString PrivateOdbcFolder() {
    static const QString folder = [] {
        static QTemporaryDir dir;
        const QByteArray sqlite(kSqliteDriver);
        QFile ini(dir.filePath(QStringLiteral("odbcinst.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[SQLite3]\nDriver=" + sqlite + "\n\n[Empty64]\nDriver64=\nDriver=" + sqlite +
                      "\n\n[NoLibrary]\nDescription=registered without a library\n");
        ini.close();
        QFile(dir.filePath(QStringLiteral("odbc.ini"))).open(QIODevice::WriteOnly);
        setenv("ODBCSYSINI", qPrintable(dir.path()), 1);
        setenv("ODBCINI", qPrintable(dir.filePath(QStringLiteral("odbc.ini"))), 1);
        return dir.path();
    }();
    return folder;
}

// Whether isql connects with the string, as the driver manager reads it from a narrow caller.
bool IsqlConnects(const QString& connection) {
    QProcess isql;
    isql.start(QStringLiteral("isql"), {QStringLiteral("-k"), QStringLiteral("-b"), connection});
    isql.closeWriteChannel();
    isql.waitForFinished(20000);
    return isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0;
}

} // namespace

// A driver's name is compared as the driver manager compares it: byte for byte, only ASCII letters of
// either case alike. Each name the guard takes, isql connects with; each it refuses, isql finds no
// driver for (it loads the name as a library file instead), except the empty name, for which the driver
// manager takes the first driver registered.
TEST(ConnectionStringGuard, DriverNamesAreFoundAsTheDriverManagerFindsThem) {
    if (!QFile::exists(QString::fromUtf8(kSqliteDriver)))
        GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    const QString folder = PrivateOdbcFolder();
    const QString hasIsql = QStandardPaths::findExecutable(QStringLiteral("isql"));
    CTestFolder databases;
    const struct {
        const char* what;
        const char16_t* driver;
        bool taken;
        bool isqlConnects;
    } cases[] = {
        {"as registered", u"SQLite3", true, true},
        {"in braces", u"{SQLite3}", true, true},
        {"ASCII letters of the other case", u"sQLITE3", true, true},
        {"a blank after \"=\"", u" SQLite3", false, false},
        {"a blank at the end", u"SQLite3 ", false, false},
        {"a blank inside braces", u"{ SQLite3}", false, false},
        {"a no-break space at the end", u"SQLite3\u00A0", false, false},
        {"a long s for \"S\"", u"\u017FQLite3", false, false},
        {"a Kelvin sign at the end", u"SQLite3\u212A", false, false},
        {"an empty Driver64 falls back to Driver", u"Empty64", true, true},
        {"registered without a library", u"NoLibrary", false, false},
        {"empty", u"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString connection = QStringLiteral("DRIVER=") + QString::fromUtf16(c.driver) +
                                   QStringLiteral(";Database=") + databases.File(QStringLiteral("a.db"));
        for (const DriverPassage passage : {DriverPassage::Narrow, DriverPassage::Wide}) {
            const QString why =
                ConnectionStringGuard::Refusal(connection, CAmOdbcConnection::IsRegisteredDriver, passage);
            EXPECT_EQ(why.isEmpty(), c.taken) << why.toStdString();
            if (!c.taken) {
                EXPECT_TRUE(why.contains(QStringLiteral("is not registered"))) << why.toStdString();
            }
        }
        if (!hasIsql.isEmpty()) {
            EXPECT_EQ(IsqlConnects(connection), c.isqlConnects) << folder.toStdString();
        }
    }
}

// The driver manager connects through the first of DSN and DRIVER, with the last value given to that
// key; other spellings of the keys are no keys to it.
TEST(ConnectionString, TheDriverManagersTarget) {
    using Kind = CAmConnectionString::Target::Kind;
    const struct {
        const char16_t* text;
        Kind kind;
        const char16_t* name;
    } cases[] = {
        {u"DSN=a;DRIVER=b", Kind::DataSource, u"a"},
        {u"DRIVER=b;DSN=a", Kind::Driver, u"b"},
        {u"DRIVER=a;DSN=x;DRIVER=b", Kind::Driver, u"b"},
        {u"DSN=a;Database=d;dsn=b", Kind::DataSource, u"b"},
        {u" driver={a;b}", Kind::Driver, u"a;b"},
        {u"DRIVER= a ", Kind::Driver, u" a "},
        {u"DRIVER =a", Kind::None, u""},
        {u"D\u017FN=a", Kind::None, u""},
        {u"Database=d", Kind::None, u""},
        {u"ODBC;DSN=a", Kind::None, u""},
        {u"DSN=", Kind::DataSource, u""},
    };
    for (const auto& c : cases) {
        const CAmConnectionString::Target target =
            CAmConnectionString::ManagerTarget(QString::fromUtf16(c.text));
        EXPECT_EQ(int(target.kind), int(c.kind)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(target.name, QString::fromUtf16(c.name)) << QString::fromUtf16(c.text).toStdString();
    }
}

// A string by which the driver manager would connect through no data source or driver, or through
// another one than its text names, is refused.
TEST(ConnectionStringGuard, RefusesWhatTheDriverManagerWouldConnectThroughOtherwise) {
    const struct {
        const char* what;
        const char16_t* text;
        DriverPassage passage;
        const char* says; // nullptr when taken
    } cases[] = {
        {"neither key", u"Database=/tmp/x.db", DriverPassage::Narrow, "neither a data source"},
        {"a key with a blank", u"DRIVER =SQLite3;Database=/tmp/x.db", DriverPassage::Narrow,
         "neither a data source"},
        {"a data source hidden by a low byte, wide", u"X=\u013BDSN=other;DRIVER=SQLite3", DriverPassage::Wide,
         "another data source or driver"},
        {"the same, narrow", u"X=\u013BDSN=other;DRIVER=SQLite3", DriverPassage::Narrow, nullptr},
        {"an empty data source", u"DSN=;Database=/tmp/x.db", DriverPassage::Narrow, nullptr},
    };
    for (const auto& c : cases) {
        const QString why =
            ConnectionStringGuard::Refusal(QString::fromUtf16(c.text), kRegistered, c.passage);
        if (c.says == nullptr)
            EXPECT_EQ(why, QString()) << c.what;
        else
            EXPECT_TRUE(why.contains(QLatin1String(c.says))) << c.what << ": " << why.toStdString();
    }
}
