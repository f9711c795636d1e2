/*
 * Each thread keeps its own given-up test; a thread that set none is never given up.
 */
#include "platform/GivenUpRun.h"

namespace GivenUpRun {

namespace {

thread_local std::function<bool()> t_givenUp;

} // namespace

void SetThreadTest(std::function<bool()> givenUp) {
    t_givenUp = std::move(givenUp);
}

bool ThisThreadsRunGivenUp() {
    return t_givenUp && t_givenUp();
}

} // namespace GivenUpRun
