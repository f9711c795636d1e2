#pragma once

#include <QByteArray>

#include <functional>

// Runs a piece of work in a forked child process under limits on its CPU time and address space, and
// measures how far its resident peak rose: a bound on time or memory checked without a clock.
struct BoundedRun {
    bool finished = false; // the work returned (within the limits)
    int signal = 0;        // the signal that ended the child (SIGXCPU past the CPU limit), 0 when none
    int exitCode = -1;     // 3 when the work threw (an allocation past the address-space limit)
    long peakRiseKiB = -1; // how far the resident peak rose above where the work started
    QByteArray report;     // what the work returned
};

// Runs work in a child that may use cpuSeconds of CPU time and extraMiB of address space beyond what it
// has when it starts; the child never returns into the test.
BoundedRun RunBoundedInChild(const std::function<QByteArray()>& work, int cpuSeconds, long extraMiB);
