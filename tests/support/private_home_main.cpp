// The main of every test program: the tests run with a home folder of their own, so that the windows and
// command lines they start read and write no file of the user's (the saved settings and folder selection
// under the configuration home above all). The folder is removed when the tests end. A test program that
// a test starts (a death test's child, a run of itself) keeps the home of the program that started it, and
// makes its temporary files in that home: a death test's child ends without running destructors, so what
// it made goes with the home. Where no per-user runtime folder is given, the home holds one too (Qt would
// otherwise make one in the temporary folder and leave it).

#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace {

std::string MakePrivateHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp")) + "/am-test-home-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "Cannot make a home folder for the tests in \"%s\": %s\n", pattern.c_str(),
                     std::strerror(errno));
        return std::string();
    }
    return pattern;
}

// Makes the folder (for its owner only) unless it is there; false with a message where it cannot.
bool MakeOwnFolder(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return true;
    if (std::filesystem::create_directory(path, error)) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
        if (!error)
            return true;
    }
    std::fprintf(stderr, "Cannot make \"%s\": %s\n", path.c_str(), error.message().c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const char* given = std::getenv("AM_TEST_HOME");
    std::error_code error;
    if (given && *given == '/' && std::filesystem::is_directory(given, error)) {
        const std::string tmp = std::string(given) + "/tmp";
        if (!MakeOwnFolder(tmp))
            return EXIT_FAILURE;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    const std::string home = MakePrivateHome();
    if (home.empty())
        return EXIT_FAILURE;
    const std::string config = home + "/.config";
    const std::string runtime = home + "/.runtime";
    const char* givenRuntime = std::getenv("XDG_RUNTIME_DIR");
    const bool ownRuntime = !givenRuntime || !*givenRuntime;
    if (!MakeOwnFolder(config) || (ownRuntime && !MakeOwnFolder(runtime)))
        return EXIT_FAILURE;
    if (ownRuntime)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("AM_TEST_HOME", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The other per-user folders follow the home folder.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::string failure;
    if (!RemoveTree(home, &failure)) {
        std::fprintf(stderr, "Cannot remove the tests' home folder: %s\n", failure.c_str());
        return EXIT_FAILURE;
    }
    return result;
}
