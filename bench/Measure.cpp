/*
 * Reads a file through to time the bare I/O, and takes memory figures from Linux's /proc/self.
 * Peaks count from the last reset, so the reset must come before the measured work. InFolder
 * switches the directory of the whole process, and relative paths elsewhere follow it.
 */
#include "Measure.h"

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include <filesystem>

namespace {

// 1 MiB reads: larger ones are no faster from the page cache, smaller ones pay more calls.
constexpr size_t kFloorBuffer = 1 << 20;

// The name includes the colon, as in "VmRSS:". The kernel's kilobytes are returned as bytes, so 2
// becomes 2048; an absent field gives 0.
uint64_t statusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kilobytes = 0;
    while (status >> key) {
        if (key == name) {
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

} // namespace

uint64_t rawRead(const std::string& path)
{
    // Made on the first call and kept, so later calls allocate no buffer.
    static const std::unique_ptr<char[]> buffer = [] {
        auto b = std::make_unique<char[]>(kFloorBuffer);  // zeroed, so already resident
        return b;
    }();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kFloorBuffer);
        if (n <= 0) break;
        total += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return total;
}

uint64_t residentMemory()
{
    return statusField("VmRSS:");
}

uint64_t peakMemory()
{
    return statusField("VmHWM:");
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

InFolder::InFolder(const std::string& folder) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

InFolder::~InFolder()
{
    std::filesystem::current_path(previous_);
}
