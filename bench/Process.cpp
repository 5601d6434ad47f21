#include "Process.h"

#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

ProcessRun runProcess(const std::vector<std::string>& command, const char* outputFile, int maxExitCode,
                      const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Made before the clock starts: only the command's own run is timed.
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view own(*variable);
        const bool overridden = std::any_of(environment.begin(), environment.end(), [&](const std::string& v) {
            return v.substr(0, v.find('=') + 1) == own.substr(0, own.find('=') + 1);
        });
        if (!overridden) envp.push_back(*variable);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + command[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ProcessRun run;
    run.seconds = secondsSince(start);
    const auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > maxExitCode)
        throw std::runtime_error(command[0] + " failed");
    return run;
}

double peakMegabytes(const std::vector<std::string>& command)
{
    const std::string report = "/tmp/notebook-bench-peak.txt";
    // %M is the peak resident size in kilobytes, hence the division at the end.
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), command.begin(), command.end());
    runProcess(timed);
    std::ifstream in(report);
    double kilobytes = 0;
    in >> kilobytes;
    std::remove(report.c_str());
    return kilobytes / 1024;
}
