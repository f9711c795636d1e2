#pragma once

#include <functional>
#include <string>

// The test program defines mkdir, mkdirat, fchmod and flock itself and exports them, so that the dynamic
// linker binds the extension module's calls to them in place of the C library's. Each passes through to the C
// library unless a test has set what it does; a test's settings last while its InterposedCalls lives.
class InterposedCalls {
public:
    InterposedCalls() = default;
    ~InterposedCalls(); // every call passes through again
    InterposedCalls(const InterposedCalls&) = delete;
    InterposedCalls& operator=(const InterposedCalls&) = delete;

    // Runs after each mkdir or mkdirat that made a folder, with its path: another process's act in the
    // instant after the mkdir.
    void AfterMkdir(std::function<void(const std::string&)> act);
    // Makes fchmod or flock fail with the error, without acting.
    void FailFchmod(int error);
    void FailFlock(int error);
};
