#pragma once

// An event property that one thread sets while others call it: a window assigns its handler on
// the main thread while the player's threads call the one in place. Each call takes the handler
// of that moment and runs it outside the lock, so a handler may set handlers (its own
// included) and a new one never waits for a call in progress. Whoever clears a handler that
// another thread may be running must still wait for that thread before what the handler
// uses goes away (the windows close the player first).

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

template <typename Function> class TSharedEvent {
public:
    TSharedEvent() = default;
    TSharedEvent(const TSharedEvent&) = delete;
    TSharedEvent& operator=(const TSharedEvent&) = delete;

    // Sets the handler (an empty one, nullptr included, clears it).
    TSharedEvent& operator=(Function handler) {
        std::shared_ptr<const Function> next =
            handler ? std::make_shared<const Function>(std::move(handler)) : nullptr;
        std::lock_guard lock(FLock);
        FHandler.swap(next); // the old one goes after the lock, outside it
        return *this;
    }

    explicit operator bool() const {
        std::lock_guard lock(FLock);
        return FHandler != nullptr;
    }

    // Calls the handler set at this moment, if any; false when there is none.
    template <typename... Arguments> bool Call(Arguments&&... arguments) const {
        std::shared_ptr<const Function> handler;
        {
            std::lock_guard lock(FLock);
            handler = FHandler;
        }
        if (!handler)
            return false;
        (*handler)(std::forward<Arguments>(arguments)...);
        return true;
    }

private:
    mutable std::mutex FLock;
    std::shared_ptr<const Function> FHandler;
};
