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

// Runs on the main thread the calls that other threads hand it, and lets each caller go once
// its call has run. The calls and their completion cross threads under this object's own mutex;
// Qt only wakes the main thread (a queued slot call that carries nothing), so the order of what
// each side did is the mutex's, which every checker of threads sees (Qt's own semaphores and
// event queue are opaque to ThreadSanitizer).
class TMainThreadRunner : public QObject {
    Q_OBJECT

public:
    // Made by whichever thread asks first; it belongs to the main thread from then on.
    TMainThreadRunner() { moveToThread(QCoreApplication::instance()->thread()); }

    void Run(const std::function<void()>& call) {
        TRequest request{&call};
        {
            std::lock_guard lock(FLock);
            FRequests.push_back(&request);
        }
        QMetaObject::invokeMethod(this, "RunRequests", Qt::QueuedConnection);
        std::unique_lock lock(FLock);
        FDone.wait(lock, [&] { return request.Done; });
        if (request.Failure)
            std::rethrow_exception(request.Failure);
    }

private:
    struct TRequest {
        const std::function<void()>* Call;
        bool Done = false;
        std::exception_ptr Failure; // what the call threw, thrown again to its caller
    };

    // Main thread: every waiting call, in the order they came.
    Q_INVOKABLE void RunRequests() {
        for (;;) {
            TRequest* request = nullptr;
            {
                std::lock_guard lock(FLock);
                if (FRequests.empty())
                    return;
                request = FRequests.front();
                FRequests.pop_front();
            }
            std::exception_ptr failure;
            try {
                (*request->Call)();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(FLock);
                request->Failure = failure;
                request->Done = true;
            }
            FDone.notify_all();
        }
    }

    std::mutex FLock; // FRequests and each request's outcome
    std::condition_variable FDone;
    std::deque<TRequest*> FRequests; // each lives on its waiting caller's stack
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
    static TMainThreadRunner runner;
    runner.Run(call);
}

} // namespace engine

#include "MainThread.moc"
