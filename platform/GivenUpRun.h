#pragma once

#include <functional>

// Whether the run of the calling thread was given up. A listing worker that does not stop within the
// time-out is abandoned and may wake later: from then on it writes nothing that others see. The worker
// thread names its test once; the writers ask it before they create, write or rename a file. A thread
// that named none (the window's, a test's) is never given up.
namespace GivenUpRun {

void SetThreadTest(std::function<bool()> givenUp);
bool ThisThreadsRunGivenUp();

} // namespace GivenUpRun
