#pragma once
// What every benchmark here measures beside its own work: the raw read of the book,
// the fastest the machine gives the bytes back, and the peak resident memory.

#include <chrono>
#include <cstdint>
#include <string>

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the whole file sequentially with large read calls into one reused buffer and
// returns the byte count; the floor any reading of the book stands on.
uint64_t rawRead(const std::string& path);

// Resident memory in bytes, now and at its peak since the last resetPeakMemory().
uint64_t residentMemory();
uint64_t peakMemory();
// Starts a new peak from what is resident now (Linux: /proc/self/clear_refs).
void resetPeakMemory();

// The growth of the peak over what was resident when constructed.
class PeakProbe {
public:
    PeakProbe() { resetPeakMemory(); base_ = residentMemory(); }
    // The system's counts of resident pages are summed lazily, so a peak that did not grow
    // can read a little below what was resident: that is no growth.
    double megabytes() const
    {
        const uint64_t peak = peakMemory();
        return peak > base_ ? static_cast<double>(peak - base_) / (1 << 20) : 0.0;
    }

private:
    uint64_t base_;
};

// Changes the working directory for a scope; the book is always NoteBook.dat in it.
class InFolder {
public:
    explicit InFolder(const std::string& folder);
    ~InFolder();

private:
    std::string previous_;
};
