#pragma once
// A write path run in a child process whose system call number `call`, counted from the
// start of the run, misbehaves (runtime/SystemCalls.h): it fails with an error, the
// process is killed just before it, or the machine stops there, keeping of what was not
// yet durable what the crash pattern chooses. One runner for every table of failure,
// kill and crash points; the parent then plays the next opener.

#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// Whether the child got through all of its calls without reaching that one. A child that
// failed although no call misbehaved, threw anything but EInOutError, or ended other than
// by the kill or the crash it was given, fails the test. The child is always waited for.
inline bool runsPastCall(uint64_t call, sys::Fault fault, const std::function<void()>& run, uint32_t crashPattern = 0,
                         int error = ENOSPC)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (fault == sys::Fault::Crash)
            sys::injectCrash(call, crashPattern);
        else
            sys::injectFault(call, fault, error);
        const uint64_t before = sys::callsMade();
        int failed = 0;
        try {
            run();
        } catch (const EInOutError&) {
            failed = 1;
        } catch (...) {
            ::_exit(5);
        }
        const bool reached = sys::callsMade() - before >= call;
        ::_exit(reached ? 3 + failed : failed);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool stops = fault == sys::Fault::Kill || fault == sys::Fault::Crash;
    if (stops && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return false;
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_NE(code, 1) << "failed although no call misbehaved";
    EXPECT_NE(code, 5) << "threw something other than EInOutError";
    return code == 0;
}
