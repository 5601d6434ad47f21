#pragma once
// A whole process timed from spawn to exit, as the benchmarks compare programs.

#include <string>
#include <vector>

struct ProcessRun {
    double seconds = 0;     // wall time
    double cpuSeconds = 0;  // the processor's time, user and system: steadier than the wall
                            // time where the disk's sync varies from run to run
};

// Runs the command with its standard output to outputFile. Throws when it cannot be
// started or exits with more than maxExitCode (grep -c exits with 1 when it counts nothing).
// environment: variables ("NAME=value") set for the command over the benchmark's own.
ProcessRun runProcess(const std::vector<std::string>& command, const char* outputFile = "/dev/null",
                      int maxExitCode = 0, const std::vector<std::string>& environment = {});

// The peak resident memory of the command in megabytes, as GNU time tells it. A child's
// own rusage would not do: it starts out with the peak of the benchmark that spawned it.
double peakMegabytes(const std::vector<std::string>& command);
