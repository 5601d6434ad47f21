#pragma once
// What a command does when the user interrupts it (Ctrl-C, SIGTERM, a closed terminal):
// it undoes what it had started, says so on stderr and ends with 128 + the signal's
// number (130, 143, 129), at once, wherever it was.

// Catches SIGINT, SIGTERM and SIGHUP for the rest of the process. The message is
// "program: прервано (SIGINT); outcome", outcome saying what was left (say, "книжка не
// изменена"). Both texts must live as long as the process.
void catchInterruptions(const char* program, const char* outcome);

// An undo runs inside the signal handler, so it may use only async-signal-safe calls
// (open, pwrite, ftruncate, fsync, unlink, close…) on data it was given ready-made.
using InterruptionUndo = void (*)(void* context);

// While an undo is armed, an interruption runs it before the message. One at a time;
// arming replaces the one before.
void armInterruptionUndo(InterruptionUndo undo, void* context);
void disarmInterruptionUndo();

// Holds interruptions back (they wait, pending) while a step that must not be cut in two
// runs: a commit and what the program says of it. An interruption that arrives then is
// taken when the hold ends, or dies with the process when the hold lasts to the exit,
// so a finished command is never told as interrupted.
// The commit of a change armed with an undo: interruptions wait while it runs and the
// undo is disarmed at its end. After a commit that succeeded, in a command that catches
// interruptions, they wait on to the exit: the change is made, the command is done and
// must not be told as interrupted with its change undone.
void beginCommit();
void endCommit(bool committed);

// The three signals held back or taken for as long as it lives; what was before is put
// back at its end.
class InterruptionMask {
public:
    ~InterruptionMask();
    InterruptionMask(const InterruptionMask&) = delete;
    InterruptionMask& operator=(const InterruptionMask&) = delete;

protected:
    explicit InterruptionMask(bool held);

private:
    unsigned long saved_[128 / sizeof(unsigned long)];
};

class InterruptionHold : public InterruptionMask {
public:
    InterruptionHold() : InterruptionMask(true) {}
};

// Takes interruptions while it lives, even where a hold or a commit holds them back: for
// a step that an armed undo ends cleanly whenever it comes, such as a command the
// program runs and stops when interrupted.
class InterruptionsTaken : public InterruptionMask {
public:
    InterruptionsTaken() : InterruptionMask(false) {}
};

// In a child about to run another program: the three signals as a program starts with
// them (the system's actions, none held back). Async-signal-safe.
void releaseInterruptionsInChild();
