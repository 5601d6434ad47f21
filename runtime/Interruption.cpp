#include "Interruption.h"

#include "SystemCalls.h"
#include "Translation.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const char* programName = "";
const char* outcomeText = "";
// Translated when the handler is set: the handler itself may only write.
const char* interruptedText = "";
// Written by the program, read by the handler; the pair is always armed as a whole,
// because the undo is set (or cleared) last and read first.
std::atomic<InterruptionUndo> armedUndo{nullptr};
std::atomic<void*> armedContext{nullptr};

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

// When nobody can be told, the exit status still says it.
void say(const char* text)
{
    sys::writeAll(STDERR_FILENO, text, std::strlen(text));
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "SIGHUP";
    }
}

void onInterruption(int signal)
{
    // Only the first interruption is handled; a second one while the undo runs waits,
    // because the handler runs with all three blocked.
    if (const InterruptionUndo undo = armedUndo.exchange(nullptr)) undo(armedContext.load());
    say(programName);
    say(": ");
    say(interruptedText);
    say(" (");
    say(signalName(signal));
    say(")");
    if (*outcomeText) {
        say("; ");
        say(outcomeText);
    }
    say("\n");
    ::_exit(128 + signal);
}

sigset_t caughtSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCaught) sigaddset(&set, signal);
    return set;
}

} // namespace

void catchInterruptions(const char* program, const char* outcome)
{
    programName = program;
    outcomeText = outcome;
    interruptedText = _("прервано");
    struct sigaction action {};
    action.sa_handler = onInterruption;
    action.sa_mask = caughtSet();
    for (int signal : kCaught) ::sigaction(signal, &action, nullptr);
}

void beginCommit()
{
    const sigset_t set = caughtSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void endCommit(bool committed)
{
    disarmInterruptionUndo();
    if (committed && *programName) return;
    const sigset_t set = caughtSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void armInterruptionUndo(InterruptionUndo undo, void* context)
{
    armedContext.store(context);
    armedUndo.store(undo);
}

void disarmInterruptionUndo()
{
    armedUndo.store(nullptr);
}

InterruptionMask::InterruptionMask(bool held)
{
    static_assert(sizeof(saved_) >= sizeof(sigset_t));
    const sigset_t set = caughtSet();
    ::sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

InterruptionMask::~InterruptionMask()
{
    ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

void releaseInterruptionsInChild()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal : kCaught) ::sigaction(signal, &action, nullptr);
    const sigset_t set = caughtSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
