/*
 * The player's operations on the main thread: loading the libraries, opening and closing one file
 * through a TPlayback, and passing pause, resume and seek on to it. Position and state events
 * travel through an event ring, whose callback delivers them either at once or on the main thread.
 * Open starts the ring before the playback, so the playback's final psStop can still be delivered.
 * Close moves the running playback to FClosing, where it ends on its own. WaitFor keeps pumping
 * the main thread's events while it waits, so deliveries queued for that thread can still run.
 */
#include "engine/player/FFPlay.h"

#include "engine/FFLog.h"
#include "engine/FFmpegException.h"
#include "engine/MainThread.h"
#include "engine/player/FFPlayEvents.h"
#include "engine/player/FFPlayback.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

TCustomPlayer::TCustomPlayer(QObject* parent) : TFFBaseComponent(parent) {
    // CurrentPicture converts each shown frame into a 32-bit bitmap through this converter.
    FPictureConverter.SetBitsPixel(32);
}

TCustomPlayer::~TCustomPlayer() {
    // No event may reach an owner that is going away.
    OnFileOpen = nullptr;
    OnPosition = nullptr;
    OnState = nullptr;
    OnVideoHook = nullptr;
    OnFrameHook = nullptr;
    OnAudioHook = nullptr;
    OnBeforeFindStreamInfo = nullptr;
    // Closing with wait joins the playback threads and stops the ring after psStop; the next call
    // covers a ring left running when nothing was closing.
    Close(true);
    StopEventThread();
}

void TCustomPlayer::SetAspectRatio(float ratio) {
    FAspectRatio = ratio;
    if (FPlayback)
        FPlayback->AspectChanged();
}

void TCustomPlayer::SetAudioVolume(int volume) {
    // Out-of-range volumes are clamped: 200 becomes 128 and −5 becomes 0.
    FAudioVolume = std::clamp(volume, 0, kMaxVolume);
}

void TCustomPlayer::SetFrameWidth(int width) {
    // Negative odd values throw too, since −3 % 2 is −1.
    if (width % 2 != 0)
        throw FFmpegException(QStringLiteral("Frame size must be a multiple of 2"));
    FFrameWidth = width;
}

void TCustomPlayer::SetFrameHeight(int height) {
    if (height % 2 != 0)
        throw FFmpegException(QStringLiteral("Frame size must be a multiple of 2"));
    FFrameHeight = height;
}

bool TCustomPlayer::LoadLibraries(const QString& folder, bool loadSDL) {
    FFLoader().SetLibraryPath(folder);
    if (!FFLoader().LoadLibraries(TLibrarySet::All())) {
        FLastError = FFLoader().LastError();
        return false;
    }
    // Reached only when the media libraries loaded; with loadSDL false this returns true, but
    // LibrariesLoaded stays false until SDL is loaded.
    return !loadSDL || LoadSDL(folder, TSDLLoader::DefaultFileName());
}

bool TCustomPlayer::LibrariesLoaded() const {
    return FFLoader().LibrariesLoaded(TLibrarySet::All()) && FSdl.Loaded();
}

bool TCustomPlayer::LoadSDL(const QString& folder, const QString& fileName) {
    if (FSdl.Load(folder, fileName))
        return true;
    FLastError = FSdl.LastError();
    return false;
}

void TCustomPlayer::Fail(const QString& text, TLogLevel level) {
    FLastError = text;
    GetLogger()->Log(this, level, text);
}

void TCustomPlayer::WaitFor(const std::function<bool()>& done, int stepMs) {
    // Events are pumped only on the main thread with an application object; there each round
    // sleeps 1 ms after processing events, elsewhere it sleeps stepMs between checks.
    const bool pump = engine::IsMainThread() && QCoreApplication::instance() != nullptr;
    while (!done()) {
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
        QThread::msleep(static_cast<unsigned long>(pump ? 1 : stepMs));
    }
}

// --- Events ---------------------------------------------------------------------------------

void TCustomPlayer::StartEventThread() {
    StopEventThread();
    // The callback runs on the ring's thread; each entry is copied into the lambda, so it outlives
    // the call when queued to the main thread.
    FEvents = std::make_unique<TEventRing>([this](const TEventRing::TEntry& entry) {
        const auto deliver = [this, entry] {
            if (entry.Kind == TEventRing::ekPosition)
                OnPosition.Call(this, entry.Time);
            else if (entry.Kind == TEventRing::ekState)
                OnState.Call(this, entry.State);
        };
        if (TriggerEventInMainThread && QCoreApplication::instance() != nullptr)
            engine::RunInMainThread(deliver);
        else
            deliver();
    });
}

void TCustomPlayer::StopEventThread() {
    if (!FEvents)
        return;
    // It ends by itself once it has delivered psStop; deliveries on this thread keep running.
    WaitFor([this] { return FEvents->Finished(); });
    // Reset only once Finished holds, so the ring's thread no longer calls into this player.
    FEvents.reset();
}

// --- Open and close -------------------------------------------------------------------------

bool TCustomPlayer::Open(const QString& fileName, IPlayerDisplay* display, bool paused) {
    if (!FFLoader().LibrariesLoaded(TLibrarySet::All())) {
        Fail(QStringLiteral("libav not loaded."));
        return false;
    }
    if (!FSdl.Loaded()) {
        Fail(QStringLiteral("sdl not loaded."));
        return false;
    }
    // Any earlier file is closed with waiting and its ring stopped before the new ring starts.
    Close(true);
    StopEventThread();
    if (DisableDisplay) {
        DisableVideo = true;
        display = nullptr;
    }

    // The ring outlives the playback: its last state, psStop, comes from the play thread's end.
    StartEventThread();
    auto playback = std::make_unique<TPlayback>(*this, *FEvents, fileName, display, paused);
    // A result of zero or less is failure; the playback is destroyed before the ring it refers to.
    if (playback->StartReading() <= 0) {
        playback.reset();
        FEvents.reset(); // nothing was ever posted: the thread ends at once
        return false;
    }
    FFileName = fileName;
    FPlayback = std::move(playback);

    const QSize video = FPlayback->VideoSize();
    int screenWidth = FScreenWidth;
    int screenHeight = FScreenHeight;
    // The handler may overwrite the screen size; a still picture reports duration 0, and a file
    // without video reports −1 × −1.
    OnFileOpen.Call(this, FPlayback->StillPicture() ? 0 : FPlayback->Duration(),
                    video.isEmpty() ? -1 : video.width(), video.isEmpty() ? -1 : video.height(),
                    screenWidth, screenHeight);
    // The display's own size is used only when the handler left a size of zero or less and there
    // is a display.
    if (display != nullptr && (screenWidth <= 0 || screenHeight <= 0)) {
        screenWidth = display->DisplaySize().width();
        screenHeight = display->DisplaySize().height();
    }
    FScreenWidth = screenWidth;
    FScreenHeight = screenHeight;
    // Playing starts only after the screen size is settled.
    FPlayback->StartPlaying();
    return true;
}

void TCustomPlayer::Close(bool wait) {
    // Nothing of the file may be read through the decoder once its input goes away.
    FDecoder.CloseFile();
    if (FPlayback) {
        if (FPlayback->Paused())
            FPlayback->Resume(); // leaving the pause reports nothing: psStop follows
        FPlayback->RequestQuit();
        FPlayback->ReleaseDisplay();
        // One that was closing already ends first.
        if (FClosing)
            WaitFor([this] { return FClosing->Finished(); });
        // The earlier FClosing has finished by now, so replacing it destroys a playback with
        // nothing left running.
        FClosing = std::move(FPlayback);
        FFileName.clear();
        FScreenWidth = 0;
        FScreenHeight = 0;
    }
    // Without wait, FClosing keeps running and the ring stays until a later Close(true) or Open.
    if (wait && FClosing) {
        WaitFor([this] { return FClosing->Finished(); });
        FClosing.reset();  // joins its threads, all of them done
        StopEventThread(); // once psStop has been delivered
    }
}

// --- While playing --------------------------------------------------------------------------

void TCustomPlayer::Pause() {
    if (!FPlayback || FPlayback->Paused())
        return;
    FPlayback->Pause();
    // FEvents exists whenever FPlayback does, because Open starts the ring first; the state is
    // posted only when a handler is set.
    if (OnState)
        FEvents->Add({TEventRing::ekState, psPause, 0});
}

void TCustomPlayer::Resume() {
    if (!FPlayback || !FPlayback->Paused())
        return;
    FPlayback->Resume();
    if (OnState)
        FEvents->Add({TEventRing::ekState, psResume, 0});
}

void TCustomPlayer::Seek(int flags, bool wait, int64_t time) {
    if (!FPlayback)
        return;
    flags &= 0xF; // backward, byte, any, frame
    int64_t relative = 0;
    // Time seeks: with a 10 s duration, 12 s is clamped to 10 s; a time of 0 or less becomes 0
    // with relative set to 1; then the start time is added, so 3 s on a file starting at 1.4 s
    // asks for 4.4 s.
    if (!(flags & AVSEEK_FLAG_BYTE)) {
        if (FPlayback->Duration() > 0)
            time = std::min(time, FPlayback->Duration());
        relative = time <= 0 ? 1 : 0;
        time = std::max<int64_t>(time, 0) + FPlayback->StartTime();
    }
    // A refused request returns at once, even with wait.
    if (!FPlayback->RequestSeek(time, relative, flags) || !wait)
        return;
    WaitFor([this] { return FPlayback->SeekDone(); });
    // With video it also waits for a picture of the new position, so CurrentPicture shows it.
    if (FPlayback->HasVideo())
        WaitFor([this] { return FPlayback->PictureAfterSeek(); });
}

const QImage& TCustomPlayer::CurrentPicture(int64_t* pts) {
    if (pts != nullptr)
        *pts = -1;
    if (!FPlayback || !FPlayback->HasVideo()) {
        FCurrentPicture = QImage();
        return FCurrentPicture;
    }
    const QSize size = FPlayback->VideoSize();
    double seconds = 0.0;
    const ffmpeg::FramePtr frame = FPlayback->ShownPicture(&seconds);
    if (!frame) {
        FCurrentPicture = QImage(size, QImage::Format_ARGB32);
        FCurrentPicture.fill(Qt::black);
        return FCurrentPicture;
    }
    if (!FPictureConverter.ToRGB(frame.get(), true)) {
        GetLogger()->Log(this, llError, FPictureConverter.LastErrMsg());
        FCurrentPicture = QImage();
        return FCurrentPicture;
    }
    // The copy keeps the picture once the converter's bitmap is overwritten by the next
    // conversion.
    FCurrentPicture = FPictureConverter.Bitmap().copy();
    if (pts != nullptr)
        *pts = std::llround(seconds * 1e6) - FPlayback->StartTime();
    return FCurrentPicture;
}

TPlayerStatistics TCustomPlayer::Statistics() const {
    return FPlayback ? FPlayback->Statistics() : TPlayerStatistics{};
}
