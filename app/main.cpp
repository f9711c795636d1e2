/*
 * Prints the program's name and version and exits with 0, with or without "--version".
 */
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Ambrelon %s\n", AM_VERSION);
        return 0;
    }
    std::printf("Ambrelon %s\n", AM_VERSION);
    return 0;
}
