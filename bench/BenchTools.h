#pragma once

#include <string>
#include <vector>

// What the benchmark programs share: running a program with its time and peak memory, and a generated tree.

struct RunResult {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs args[0] (a path) with its standard output into stdoutPath; the wall time, peak memory and exit status.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath);
// The fastest of three runs (peak memory the largest); the first failed run as it is.
RunResult BestOfThree(const std::vector<std::string>& args, const std::string& stdoutPath);
// files files of 0 to 4095 bytes ("file<n>.dat") spread over folders folders in two levels below root.
void MakeTree(const std::string& root, long files, long folders);
// The built ambrelon beside this benchmark program.
std::string ProgramPath(const char* argv0);
// A new private folder under /tmp; exits the program when none can be made.
std::string MakeWorkFolder();
// Runs the program under test headless, with a configuration folder of its own below work.
void UseHeadlessProgram(const std::string& work);
