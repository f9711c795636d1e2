#pragma once

#include <string>
#include <vector>

// What the benchmark programs share: running a program with its time and peak memory, a generated tree,
// fixture links, argument parsing and the printed comparisons.

struct RunResult {
    double seconds = 0;
    double cpuSeconds = 0; // user + system time of the child
    long maxRssKb = 0;
    int status = -1;
};

// Runs args[0] (a path) with its standard output into stdoutPath; the wall and CPU time, peak memory and exit
// status.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath);
// The fastest of three runs (peak memory the largest); the first failed run as it is.
RunResult BestOfThree(const std::vector<std::string>& args, const std::string& stdoutPath);
// files files of 0 to 4095 bytes ("file<n>.dat") spread over folders folders in two levels below root.
void MakeTree(const std::string& root, long files, long folders);
// The shapes of MakeShapedTree.
enum class TreeShape {
    Wide,  // a few folders of about 5,000 files each
    Bushy, // about 20 files a folder in a random tree, names of 3 to 60 characters, some not ASCII
    Deep,  // chains of 200 nested folders, about 20 files in each
};
// The shape's name ("wide", "bushy", "deep"); false from ParseTreeShape for any other name.
const char* TreeShapeName(TreeShape shape);
bool ParseTreeShape(const char* name, TreeShape& shape);
// About files files of sparse sizes up to 1 MiB and last write times between 2000 and 2024 below root, in
// the given shape, always the same for the same seed. Exits the program when a file cannot be made.
void MakeShapedTree(const std::string& root, long files, TreeShape shape, unsigned seed);
// The built ambrelon beside this benchmark program.
std::string ProgramPath(const char* argv0);
// A new private folder under /tmp; exits the program when none can be made.
std::string MakeWorkFolder();
// Runs the program under test headless, with a configuration folder of its own below work.
void UseHeadlessProgram(const std::string& work);

// Runs args with its standard output discarded; true when it exits with status 0.
bool RunQuietly(const std::vector<std::string>& args);
// BestOfThree, or on failure "NAME failed with status S" on standard error and false.
bool BestOfThreeOrReport(const char* name, const std::vector<std::string>& args,
                         const std::string& stdoutPath, RunResult& result);
// a followed by b.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b);
// a / b, or 0 when b is not positive.
double Ratio(double a, double b);
// Reads "--files N", "--keep" and, when extraName is given, "extraName N" into extra, from argv[first] on;
// false on any other argument.
bool ParseFilesAndKeep(int argc, char** argv, int first, long& files, bool& keep,
                       const char* extraName = nullptr, long* extra = nullptr);
// A hard link name to source; on failure perror(name) and false.
bool HardLink(const std::string& source, const std::string& name);
// A hard link name to source, or else a copy; on failure "NAME: REASON" on standard error and false.
bool LinkOrCopy(const std::string& source, const std::string& name);
// Removes work, or with keep prints "kept WORK".
void RemoveOrKeep(const std::string& work, bool keep);
// "ambrelon -l folder csv" with file rows of name and the video, audio, length and rate columns, "Use
// MediaInfo" off.
std::vector<std::string> MediaColumnsListing(const std::string& program, const std::string& folder,
                                             const std::string& csv);
// "mediainfo --Output=JSON" on files.
std::vector<std::string> MediainfoJson(const std::vector<std::string>& files);
// The files line, the ambrelon media listing and mediainfo times, and their ratio.
void PrintMediaTimes(long files, const RunResult& ambrelon, const RunResult& mediainfo);
// In work: the media listing of folder (the extra "-c" settings appended) and mediainfo on files, best of
// three each, then their times for a count of files. False when either run failed.
bool CompareMediaListing(const std::string& program, const std::string& work, const std::string& folder,
                         const std::vector<std::string>& files, const std::vector<std::string>& extraSettings,
                         long count);
