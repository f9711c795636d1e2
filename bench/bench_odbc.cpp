// Times storing the rows of a generated tree in PostgreSQL: ambrelon's database listing through the ODBC
// driver against psql inserting the same rows from a file of INSERT statements in one transaction.
//
//   bench_odbc [--files N] [--keep]
//
// Starts a private PostgreSQL server (tests/support/pg_server.sh), builds a tree of N files (default
// 100,000) in N / 100 folders, then runs once each "ambrelon -l TREE TABLE" with the database output type
// (file rows with Name, Extension, Size and Last write date) and "psql --single-transaction -f" on the
// same rows. Prints both times and their ratio.

#include "BenchTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The rows ambrelon stores, as INSERT statements.
void WriteInserts(const std::string& tree, const std::string& path) {
    std::ofstream out(path);
    out << "CREATE TABLE peer (\"Name\" VARCHAR(2048),\"Extension\" VARCHAR(2048),\"Size\" BIGINT,"
           "\"LastWriteDate\" TIMESTAMP);\n";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().stem().string();
        const std::string extension = entry.path().extension().string().substr(1);
        struct stat st {};
        stat(entry.path().c_str(), &st);
        char date[32];
        std::tm utc{};
        gmtime_r(&st.st_mtime, &utc);
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc);
        out << "INSERT INTO peer VALUES ('" << name << "','" << extension << "'," << st.st_size << ",'"
            << date << "');\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    long files = 100000;
    bool keep = false;
    if (!ParseFilesAndKeep(argc, argv, 1, files, keep)) {
        std::fprintf(stderr, "usage: %s [--files N] [--keep]\n", argv[0]);
        return 2;
    }
    if (files < 100) {
        std::fprintf(stderr, "files must be at least 100\n");
        return 2;
    }
    const std::string work = MakeWorkFolder();
    chmod(work.c_str(), 0755); // the server's account reaches its folder inside
    const std::string tree = work + "/tree";
    mkdir(tree.c_str(), 0755);
    std::printf("Generating %ld files under %s ...\n", files, tree.c_str());
    std::fflush(stdout);
    MakeTree(tree, files, files / 100);

    const std::string script = AM_SOURCE_DIR "/tests/support/pg_server.sh";
    const std::string server = work + "/pg";
    if (RunProgram({"/bin/sh", script, "start", server}, work + "/port.txt").status != 0) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        return 1;
    }
    std::string port;
    std::getline(std::ifstream(work + "/port.txt"), port);
    {
        std::ofstream ini(work + "/odbcinst.ini");
        ini << "[PostgreSQL "
               "Unicode]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\nCommLog=0\nDebug=0\n";
    }
    setenv("ODBCSYSINI", work.c_str(), 1);
    UseHeadlessProgram(work);

    const std::string connection = "1587=DRIVER={PostgreSQL Unicode};Servername=" + server + ";Port=" + port +
                                   ";Database=postgres;Username=postgres";
    // Database output; file rows only; Name, Extension (its own column), Size, Last write date.
    const RunResult a =
        RunProgram({ProgramPath(argv[0]), "-l", tree, "files", "-c", "1585=1", connection, "1389=1", "1390=1",
                    "1719=1", "1391=1", "1215=1", "1220=0", "1402=0", "1514=0"},
                   work + "/ambrelon.log");
    const std::string inserts = work + "/inserts.sql";
    WriteInserts(tree, inserts);
    const RunResult p =
        RunProgram({"/usr/bin/psql", "-h", server, "-p", port, "-U", "postgres", "-d", "postgres", "-q", "-v",
                    "ON_ERROR_STOP=1", "--single-transaction", "-f", inserts},
                   "/dev/null");
    RunProgram({"/usr/bin/psql", "-h", server, "-p", port, "-U", "postgres", "-d", "postgres", "-At", "-c",
                "SELECT (SELECT COUNT(*) FROM files), (SELECT COUNT(*) FROM peer)"},
               work + "/counts.txt");
    RunProgram({"/bin/sh", script, "stop", server}, "/dev/null");

    std::ifstream counts(work + "/counts.txt");
    std::string rows;
    std::getline(counts, rows);
    std::printf("files: %ld; rows stored (ambrelon|psql): %s\n", files, rows.c_str());
    std::printf("ambrelon database listing: %.3f s (status %d, log in %s)\n", a.seconds, a.status,
                (work + "/ambrelon.log").c_str());
    std::printf("psql --single-transaction: %.3f s (status %d)\n", p.seconds, p.status);
    std::printf("ratio ambrelon/psql:       %.2f\n", Ratio(a.seconds, p.seconds));
    if (!keep && a.status == 0)
        std::filesystem::remove_all(work);
    return a.status == 0 && p.status == 0 ? 0 : 1;
}
