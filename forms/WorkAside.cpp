/*
 * Runs work on a second thread while a local event loop turns, then passes any exception to the
 * caller.
 */
#include "WorkAside.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>

void runAside(const std::function<void()>& work)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: reaches the loop even when it has not started yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Must precede reading failure, which the worker writes without a lock.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
