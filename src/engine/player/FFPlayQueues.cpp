/*
 * Passes data between the player's threads, each object under its own mutex: a packet queue of
 * reference-counted packets and flush markers, a bounded picture queue whose Push blocks while it
 * is full, and clocks that run on from the wall clock. Changes that can release a waiter notify
 * the condition variable after the lock is dropped, and Abort wakes every waiter at once until
 * Start or Reset clears the flag. A clock keeps the offset between a presentation time and the
 * wall time, so reading it only adds the current wall time.
 */
#include "engine/player/FFPlayQueues.h"

extern "C" {
#include <libavutil/time.h>
}

double WallClock() {
    // av_gettime_relative gives microseconds, e.g. 2500000 becomes 2.5 s.
    return av_gettime_relative() / 1e6;
}

// --- Packets --------------------------------------------------------------------------------

void TPacketQueue::Start() {
    {
        std::lock_guard lock(FLock);
        FEntries.clear();
        FBytes = 0;
        FAborted = false;
    }
    // The decoder's first entry is always a flush marker of serial 0, so it starts from a clean
    // state.
    PutFlush(0);
}

void TPacketQueue::Abort() {
    {
        std::lock_guard lock(FLock);
        FAborted = true;
    }
    FChanged.notify_all();
}

void TPacketQueue::Put(const AVPacket* packet) {
    ffmpeg::PacketPtr copy = ffmpeg::MakePacket();
    if (!copy || av_packet_ref(copy.get(), packet) < 0)
        return; // out of memory: the packet is lost, as a damaged one would be
    {
        std::lock_guard lock(FLock);
        // Each entry is charged 80 bytes on top of its data, e.g. 1000 becomes 1080; Get subtracts
        // the same, and flush markers are never counted.
        FBytes += copy->size + 80;
        FEntries.push_back({std::move(copy), false, 0});
    }
    FChanged.notify_all();
}

void TPacketQueue::PutFlush(int serial) {
    {
        std::lock_guard lock(FLock);
        FEntries.push_back({nullptr, true, serial});
    }
    FChanged.notify_all();
}

void TPacketQueue::PutEmpty(int streamIndex) {
    ffmpeg::PacketPtr empty = ffmpeg::MakePacket();
    if (!empty)
        return;
    // A packet without data, tagged with its stream, is counted as the bare 80 bytes.
    empty->stream_index = streamIndex;
    {
        std::lock_guard lock(FLock);
        FBytes += 80;
        FEntries.push_back({std::move(empty), false, 0});
    }
    FChanged.notify_all();
}

int TPacketQueue::Get(TEntry& entry, bool block) {
    std::unique_lock lock(FLock);
    // The predicate absorbs spurious wakeups; an abort wins even over queued entries.
    if (block)
        FChanged.wait(lock, [this] { return FAborted || !FEntries.empty(); });
    if (FAborted)
        return -1;
    if (FEntries.empty())
        return 0;
    entry = std::move(FEntries.front());
    FEntries.pop_front();
    if (entry.Packet)
        FBytes -= entry.Packet->size + 80;
    return 1;
}

void TPacketQueue::Clear() {
    std::lock_guard lock(FLock);
    FEntries.clear();
    FBytes = 0;
}

int TPacketQueue::Count() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FEntries.size());
}

int64_t TPacketQueue::Bytes() const {
    std::lock_guard lock(FLock);
    return FBytes;
}

// --- Pictures -------------------------------------------------------------------------------

bool TPictureQueue::Push(TPictureSlot slot) {
    std::unique_lock lock(FLock);
    // With capacity 3 and 3 slots this waits for Pop, Clear or Abort.
    FChanged.wait(lock, [this] { return FAborted || static_cast<int>(FSlots.size()) < FCapacity; });
    if (FAborted)
        return false;
    FSlots.push_back(std::move(slot));
    return true;
}

TPictureSlot* TPictureQueue::Front() {
    std::lock_guard lock(FLock);
    // Deque push_back keeps references to existing elements valid, so only Pop or Clear invalidate
    // this pointer.
    return FSlots.empty() ? nullptr : &FSlots.front();
}

TPictureSlot* TPictureQueue::Second() {
    std::lock_guard lock(FLock);
    return FSlots.size() < 2 ? nullptr : &FSlots[1];
}

void TPictureQueue::Pop() {
    {
        std::lock_guard lock(FLock);
        if (!FSlots.empty())
            FSlots.pop_front();
    }
    FChanged.notify_all();
}

ffmpeg::FramePtr TPictureQueue::TakeFrame(TPictureSlot& slot) {
    std::lock_guard lock(FLock);
    // Moving under the lock keeps FirstFrame from reading the pointer mid-move.
    return std::move(slot.Frame);
}

void TPictureQueue::Clear() {
    {
        std::lock_guard lock(FLock);
        FSlots.clear();
    }
    FChanged.notify_all();
}

ffmpeg::FramePtr TPictureQueue::FirstFrame(int serial, double* pts) const {
    std::lock_guard lock(FLock);
    for (const TPictureSlot& slot : FSlots) {
        // Serial −1 matches any slot; slots whose frame was taken are skipped.
        if ((serial >= 0 && slot.Serial != serial) || !slot.Frame)
            continue;
        ffmpeg::FramePtr copy = ffmpeg::MakeFrame();
        if (!copy || av_frame_ref(copy.get(), slot.Frame.get()) < 0)
            return nullptr;
        *pts = slot.Pts;
        return copy;
    }
    return nullptr;
}

void TPictureQueue::Abort() {
    {
        std::lock_guard lock(FLock);
        FAborted = true;
    }
    FChanged.notify_all();
}

void TPictureQueue::Reset() {
    std::lock_guard lock(FLock);
    FAborted = false;
}

int TPictureQueue::Count() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FSlots.size());
}

bool TPictureQueue::Full() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FSlots.size()) >= FCapacity;
}

// --- Clocks ---------------------------------------------------------------------------------

double TClock::Get() const {
    std::lock_guard lock(FLock);
    if (FPaused)
        return FPts;
    // Set at pts 10 and wall 100 gives drift −90, so at wall 101.5 this returns 11.5; NaN until
    // the first Set.
    return FDrift + WallClock();
}

void TClock::Set(double pts, double wallTime) {
    std::lock_guard lock(FLock);
    FPts = pts;
    FUpdated = wallTime;
    FDrift = pts - wallTime;
}

void TClock::SetPaused(bool paused) {
    std::lock_guard lock(FLock);
    // A repeated call would otherwise re-freeze or shift the clock.
    if (paused == FPaused)
        return;
    if (paused) {
        FPts = FDrift + WallClock();
    } else {
        FUpdated = WallClock();
        // Paused at 11.5 and resumed at wall 200, the drift becomes −188.5, so time continues from
        // 11.5.
        FDrift = FPts - FUpdated;
    }
    FPaused = paused;
}
