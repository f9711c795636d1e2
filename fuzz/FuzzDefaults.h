#pragma once

#include <vector>

// Puts libFuzzer flags in front of those the target is started with (which, read later, win), so that a
// target has its own limits however it is run. Call from LLVMFuzzerInitialize with its arguments.
inline void AddDefaultFuzzFlags(int* argc, char*** argv, std::vector<char*> flags) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + 1);
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), *argv + 1, *argv + *argc);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
}
