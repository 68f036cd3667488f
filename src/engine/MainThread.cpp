#include "engine/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace {

// A call handed to the main thread; it lives on its waiting caller's stack.
struct TRequest {
    const std::function<void()>* Call;
    bool Done = false;
    std::exception_ptr Failure; // what the call threw, thrown again to its caller
};

// The calls and their completion cross threads under this lock, which every checker of threads
// sees (Qt's own semaphores and event queue are opaque to ThreadSanitizer); Qt only wakes the
// main thread. Made before main() runs, on the main thread, so no thread ever sees them half
// made.
std::mutex gRequestsLock;
std::condition_variable gRequestDone;
std::deque<TRequest*> gRequests; // oldest first

// Main thread: every waiting call, in the order they came.
void RunRequests() {
    for (;;) {
        TRequest* request = nullptr;
        {
            std::lock_guard lock(gRequestsLock);
            if (gRequests.empty())
                return;
            request = gRequests.front();
            gRequests.pop_front();
        }
        std::exception_ptr failure;
        try {
            (*request->Call)();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(gRequestsLock);
            request->Failure = failure;
            request->Done = true;
        }
        gRequestDone.notify_all();
    }
}

// What a queued call wakes on the main thread: a slot call that carries nothing.
class TMainThreadWaker : public QObject {
    Q_OBJECT

public:
    // Made by whichever thread asks first; it belongs to the main thread from then on.
    TMainThreadWaker() { moveToThread(QCoreApplication::instance()->thread()); }

    Q_INVOKABLE void Wake() { RunRequests(); }
};

} // namespace

namespace engine {

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void RunInMainThread(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    static TMainThreadWaker waker;
    TRequest request{&call};
    {
        std::lock_guard lock(gRequestsLock);
        gRequests.push_back(&request);
    }
    QMetaObject::invokeMethod(&waker, "Wake", Qt::QueuedConnection);
    std::unique_lock lock(gRequestsLock);
    gRequestDone.wait(lock, [&] { return request.Done; });
    if (request.Failure)
        std::rethrow_exception(request.Failure);
}

} // namespace engine

#include "MainThread.moc"
