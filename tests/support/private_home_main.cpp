// The main of every test program: the tests run with a home folder of their own, so that the windows and
// command lines they start read and write no file of the user's (the saved settings and folder selection
// under the configuration home above all). The folder is removed when the tests end. A test program that
// a test starts (a death test's child, a run of itself) keeps the home of the program that started it.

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

} // namespace

int main(int argc, char** argv) {
    const char* given = std::getenv("AM_TEST_HOME");
    std::error_code error;
    if (given && *given == '/' && std::filesystem::is_directory(given, error)) {
        testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    const std::string home = MakePrivateHome();
    if (home.empty())
        return EXIT_FAILURE;
    const std::string config = home + "/.config";
    if (!std::filesystem::create_directory(config, error)) {
        std::fprintf(stderr, "Cannot make \"%s\": %s\n", config.c_str(), error.message().c_str());
        return EXIT_FAILURE;
    }
    ::setenv("AM_TEST_HOME", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The other per-user folders follow the home folder.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home, error);
    return result;
}
