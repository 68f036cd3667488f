#pragma once

// Writes one output file's bytes on a thread of its own, so that storage that holds a write up
// (a hung network share, a stalled device) never holds up the job: a stop gives up what is
// still waiting and the job ends at once, while the thread finishes the write it is in on its
// own and then closes the file.
//
// The muxer writes into Context() on the job's thread; the bytes are copied into a queue of
// bounded size and written at their offsets (muxers go back to patch headers) in order. When
// the queue is full the muxer waits, and that wait ends at a stop. Errors of the writes (a full
// disk) come back through the context at the muxer's next write, and from Close().

#include "engine/FFmpegPtr.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <sys/types.h>

class TOutputWriter {
public:
    // Writes `size` bytes at `offset` of `fd`, as pwrite(2) does (which is what it is unless
    // tests put a slow sink in its place).
    using TWriteFunction =
        std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)>;

    // Takes `fd`, open for writing. `stopRequested` (the job's flag, read on the job's thread
    // only) ends the muxer's waits for room in the queue and Close's wait.
    TOutputWriter(int fd, TWriteFunction write, const std::atomic<bool>& stopRequested);
    // Without Close: what waits is given up and the write in progress waited for, unless a stop
    // came: then the thread finishes that write on its own and closes the file.
    ~TOutputWriter();
    TOutputWriter(const TOutputWriter&) = delete;
    TOutputWriter& operator=(const TOutputWriter&) = delete;

    // The muxer's I/O context, owned here; null when it could not be made.
    AVIOContext* Context() const { return FContext.get(); }
    // Writes what waits and ends the thread: 0, or the first write's error (an AVERROR), or
    // AVERROR_EXIT when a stop came first.
    int Close();

private:
    struct TShared;
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    std::shared_ptr<TShared> FShared; // also held by the thread, which may outlive this
    const std::atomic<bool>& FStopRequested;
    ffmpeg::IOContextPtr FContext;
    int64_t FPosition = 0; // where the muxer's next bytes go
    int64_t FSize = 0;     // of the file, once the queue is written
    bool FClosed = false;
};
