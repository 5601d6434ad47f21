#pragma once
// Runs one of the exchange commands as its user would, in the working directory, and
// collects what it said and how it ended.

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct CommandResult {
    int exitCode = -1;  // -1 when it did not exit by itself (a signal)
    std::string out, err;
};

// fileSizeLimit, when not zero, is the child's RLIMIT_FSIZE in bytes. SIGXFSZ is left as
// the system has it: the command must itself turn the limit into an error message.
inline CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                                rlim_t fileSizeLimit = 0)
{
    const std::string outName = ".command-stdout", errName = ".command-stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        if (fileSizeLimit != 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    auto slurp = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ::unlink(name.c_str());
        return text;
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outName), slurp(errName)};
}
