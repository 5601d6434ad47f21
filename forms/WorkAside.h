#pragma once
// Long work of a command (reading a million contacts, writing the book) without a frozen
// window: the work runs on a thread of its own while the event loop goes on, so the
// windows repaint and the desktop sees the program answer. The user's input (keys,
// clicks) waits meanwhile and arrives, in order, once the work is done, as it would after
// a command that ran in the handler; the command still ends as one step.

#include <functional>

// Runs work to its end and returns, or throws what work threw. The work must not touch
// widgets. Call it from the event loop's thread, with the busy cursor up.
void runAside(const std::function<void()>& work);

// Runs work aside when it is long, else right here, where a short one costs no thread.
inline void runAsideIf(bool longWork, const std::function<void()>& work)
{
    if (longWork)
        runAside(work);
    else
        work();
}
