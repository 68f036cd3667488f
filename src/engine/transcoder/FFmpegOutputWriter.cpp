#include "engine/transcoder/FFmpegOutputWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kBufferSize = 256 * 1024;               // the muxer's buffer
constexpr size_t kMostQueuedBytes = 16 * 1024 * 1024; // before the muxer waits for room
constexpr auto kStopCheckInterval = std::chrono::milliseconds(20);

struct TChunk {
    std::vector<uint8_t> Bytes;
    int64_t Offset = 0;
};

} // namespace

// What the job's thread and the writing thread share, under Lock. The writing thread holds it
// to its end, which may come after the writer is gone.
struct TOutputWriter::TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TChunk> Queue;
    size_t QueuedBytes = 0;
    bool Ending = false;    // nothing more comes: write what waits, then end
    bool Abandoned = false; // end after the current write, leaving the rest
    bool Done = false;      // the thread has closed the file
    int Error = 0;          // the first failed write's AVERROR
    const int Fd;
    const TWriteFunction Write;

    TShared(int fd, TWriteFunction write) : Fd(fd), Write(std::move(write)) {}
    ~TShared() {
        if (!Done)
            ::close(Fd); // the thread never ran
    }
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;

    // Writes one chunk whole; 0 or an AVERROR.
    int WriteChunk(const TChunk& chunk) const {
        size_t done = 0;
        while (done < chunk.Bytes.size()) {
            const ssize_t written = Write(Fd, chunk.Bytes.data() + done, chunk.Bytes.size() - done,
                                          static_cast<off_t>(chunk.Offset + done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return AVERROR(errno);
            if (written == 0)
                return AVERROR(EIO);
            done += static_cast<size_t>(written);
        }
        return 0;
    }

    void Run() {
        for (;;) {
            TChunk chunk;
            {
                std::unique_lock lock(Lock);
                Changed.wait(lock, [this] { return !Queue.empty() || Ending || Abandoned; });
                if (Abandoned || Queue.empty())
                    break;
                chunk = std::move(Queue.front());
                Queue.pop_front();
            }
            const int result = WriteChunk(chunk);
            std::lock_guard lock(Lock);
            QueuedBytes -= chunk.Bytes.size();
            if (result < 0 && Error == 0) {
                // Nothing after a failed write is worth writing.
                Error = result;
                Queue.clear();
                QueuedBytes = 0;
            }
            Changed.notify_all();
        }
        ::close(Fd);
        std::lock_guard lock(Lock);
        Done = true;
        Changed.notify_all();
    }
};

TOutputWriter::TOutputWriter(int fd, TWriteFunction write, const std::atomic<bool>& stopRequested)
    : FShared(std::make_shared<TShared>(
          fd, write ? std::move(write)
                    : TWriteFunction([](int file, const void* data, size_t size, off_t offset) {
                          return ::pwrite(file, data, size, offset);
                      }))),
      FStopRequested(stopRequested) {
    // The thread first: when it cannot be had, nothing else has been allocated yet.
    std::thread([shared = FShared] { shared->Run(); }).detach();
    ffmpeg::MemoryPtr<unsigned char> buffer(static_cast<unsigned char*>(av_malloc(kBufferSize)));
    if (!buffer)
        return;
    FContext.reset(avio_alloc_context(buffer.get(), kBufferSize, 1, this, nullptr,
                                      &TOutputWriter::WritePacket, &TOutputWriter::Seek));
    if (FContext)
        (void)buffer.release(); // the context's now
}

TOutputWriter::~TOutputWriter() {
    FContext.reset();
    // What waits is not written. Unless a stop came, the write in progress is waited for, so
    // that the file is closed (and its room given back) when the writer is gone.
    std::unique_lock lock(FShared->Lock);
    FShared->Abandoned = true;
    FShared->Changed.notify_all();
    while (!FShared->Done && !FStopRequested.load())
        FShared->Changed.wait_for(lock, kStopCheckInterval);
}

int TOutputWriter::WritePacket(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<TOutputWriter*>(opaque);
    TShared& shared = *self->FShared;
    std::unique_lock lock(shared.Lock);
    while (shared.Error == 0 && !shared.Queue.empty() &&
           shared.QueuedBytes + size_t(size) > kMostQueuedBytes) {
        if (self->FStopRequested.load())
            return AVERROR_EXIT;
        shared.Changed.wait_for(lock, kStopCheckInterval);
    }
    if (shared.Error != 0)
        return shared.Error;
    shared.Queue.push_back({std::vector<uint8_t>(data, data + size), self->FPosition});
    shared.QueuedBytes += size_t(size);
    shared.Changed.notify_all();
    self->FPosition += size;
    self->FSize = std::max(self->FSize, self->FPosition);
    return size;
}

int64_t TOutputWriter::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<TOutputWriter*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return self->FSize;
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += self->FPosition;
    else if (whence == SEEK_END)
        target += self->FSize;
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    if (target < 0)
        return AVERROR(EINVAL);
    self->FPosition = target;
    return target;
}

int TOutputWriter::Close() {
    if (FClosed)
        return 0;
    int result = 0;
    if (FContext != nullptr) {
        avio_flush(FContext.get());
        result = FContext->error;
    }
    FClosed = true;
    std::unique_lock lock(FShared->Lock);
    FShared->Ending = true;
    FShared->Changed.notify_all();
    while (!FShared->Done) {
        if (FStopRequested.load()) {
            FShared->Abandoned = true;
            FShared->Changed.notify_all();
            return AVERROR_EXIT;
        }
        FShared->Changed.wait_for(lock, kStopCheckInterval);
    }
    return result < 0 ? result : FShared->Error;
}
