/*
 * Runs external programs for the tests and collects their output. RunProgram starts a child with
 * posix_spawnp, reading from /dev/null and writing to two pipes. It polls both pipes until each
 * reaches end-of-file or the time runs out, kills the child on timeout, and then reaps it. The
 * ffprobe and ffmpeg helpers build command lines for RunProgram and parse what it printed: JSON, a
 * PNG file, or raw 16-bit little-endian samples. RootMeanSquare and ToneFrequency then measure
 * those samples.
 */
#include "common/Process.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Pointers into `texts`, ended by a null, as exec wants them.
std::vector<char*> ArgumentVector(std::vector<QByteArray>& texts) {
    std::vector<char*> pointers;
    for (QByteArray& text : texts)
        pointers.push_back(text.data());
    // The closing null marks the end of the list. The pointers stay valid only while `texts` lives
    // and is not changed.
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what is there; false at the end of the pipe.
bool ReadSome(int fd, QByteArray& into) {
    char buffer[65536];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0)
        into.append(buffer, count);
    // True when data arrived or the read was interrupted, so the caller reads again. False at
    // end-of-file or on any other error, so the caller closes the pipe.
    return count > 0 || (count < 0 && errno == EINTR);
}

} // namespace

// Children are started with posix_spawn rather than QProcess: Qt starts them in a way that
// ThreadSanitizer does not follow (its bookkeeping of the parent's locks is lost afterwards,
// and every later handover between threads looks like a race).
TProcessResult RunProgram(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment, int timeoutMs) {
    TProcessResult result;
    // argv[0] is the program name as given, and posix_spawnp looks it up in PATH.
    std::vector<QByteArray> argumentTexts{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv = ArgumentVector(argumentTexts);
    std::vector<QByteArray> environmentTexts;
    for (const QString& variable : environment.toStringList())
        environmentTexts.push_back(variable.toLocal8Bit());
    std::vector<char*> envp = ArgumentVector(environmentTexts);

    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe ends out of the child after exec, apart from the copies that
    // dup2 places on descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a child that reads input gets end-of-file at once instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child starts with no signal blocked and the usual dispositions (SIGPIPE included).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    // The empty set used for the mask is reused: only SIGPIPE is then reset to its default action.
    sigaddset(&mask, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                                       environment.isEmpty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    // The parent closed its write ends just above, so the read ends see end-of-file once the child
    // exits. If the spawn fails, the result is Crashed with ExitCode -1.
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.Crashed = true;
        return result;
    }

    QElapsedTimer clock;
    clock.start();
    pollfd pipes[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    bool timedOut = false;
    // Loops until both pipes have reached end-of-file. A closed pipe has fd -1, and poll skips it.
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        // The time left is worked out again each round. For example, with 180000 ms allowed and
        // 179990 ms gone, poll waits at most 10 ms.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // A poll error other than EINTR ends the reading. The open pipes are closed below, and
        // waitpid then waits for the child without any limit.
        if (::poll(pipes, 2, int(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are checked as well as POLLIN so that a hang-up leads to the
            // read that returns end-of-file.
            if (pipes[i].fd >= 0 && (pipes[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                !ReadSome(pipes[i].fd, i == 0 ? result.Out : result.Err)) {
                ::close(pipes[i].fd);
                pipes[i].fd = -1;
            }
        }
    }
    for (const pollfd& pipe : pipes) {
        if (pipe.fd >= 0)
            ::close(pipe.fd);
    }
    // The pipes are already closed, so the child is killed and then reaped by the waitpid below.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as crashed with ExitCode -1. A timeout counts as crashed
    // even if the child had exited.
    result.Crashed = timedOut || !WIFEXITED(status);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (timedOut) {
        // Partial output from a run that timed out is dropped.
        result.Out.clear();
        result.Err.clear();
    }
    return result;
}

QJsonDocument FFprobe(const QString& file) {
    const TProcessResult result = RunProgram(
        QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_format",
                                    "-show_streams", "-show_programs", file});
    // Empty or invalid output gives a null document.
    return QJsonDocument::fromJson(result.Out);
}

QJsonArray FFprobePackets(const QString& file, const QString& stream) {
    const TProcessResult result =
        RunProgram(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json",
                                               "-select_streams", stream, "-show_packets", file});
    // With no "packets" key the array is empty.
    return QJsonDocument::fromJson(result.Out)["packets"].toArray();
}

QImage FFmpegFrameAt(const QString& file, double seconds, const QString& filter) {
    // The picture is loaded in the return expression, before the temporary folder is removed at
    // the end of the function.
    QTemporaryDir dir;
    const QString picture = dir.filePath("frame.png");
    // The first picture is read without a seek: ffmpeg's seek to 0 in an FLV file lands after
    // its first key frame.
    QStringList arguments{"-v", "error", "-nostdin"};
    // A time of 0 or below adds no -ss.
    if (seconds > 0)
        arguments << "-ss" << QString::number(seconds);
    arguments << "-i" << file;
    if (!filter.isEmpty())
        arguments << "-vf" << filter;
    arguments << "-frames:v"
              << "1"
              << "-y" << picture;
    const TProcessResult result = RunProgram(QStringLiteral("ffmpeg"), arguments);
    // A non-zero exit gives a null image.
    return result.ExitCode == 0 ? QImage(picture) : QImage();
}

QList<int16_t> FFmpegMonoSamples(const QString& file, int rate, double from, double length,
                                 int audioStream) {
    // -ss placed before -i seeks within the input file.
    QStringList arguments = {"-v", "error", "-nostdin", "-ss", QString::number(from), "-i", file};
    if (length > 0)
        arguments << "-t" << QString::number(length);
    // audioStream 1, for example, selects "0:a:1", the second audio stream of the input.
    arguments << "-map" << QStringLiteral("0:a:%1").arg(audioStream) << "-ac"
              << "1"
              << "-ar" << QString::number(rate) << "-f"
              << "s16le"
              << "-acodec"
              << "pcm_s16le"
              << "-";
    const QByteArray data = RunProgram(QStringLiteral("ffmpeg"), arguments).Out;
    // An odd trailing byte is dropped; for example, 44101 bytes give 22050 samples.
    QList<int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.constData(), samples.size() * sizeof(int16_t));
    return samples;
}

double RootMeanSquare(const QList<int16_t>& samples) {
    double sum = 0;
    for (const int16_t sample : samples)
        sum += double(sample) * sample;
    // An empty list gives 0 rather than dividing by zero.
    return samples.isEmpty() ? 0.0 : std::sqrt(sum / samples.size());
}

double ToneFrequency(const QList<int16_t>& samples, int rate) {
    int rising = 0;
    // Counts steps from a negative sample to a zero or positive one, once per period of a tone.
    for (qsizetype i = 1; i < samples.size(); ++i)
        rising += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    // For example, 440 rising crossings in 8000 samples at 8000 Hz give 440 × 8000 / 8000 = 440
    // Hz.
    return samples.isEmpty() ? 0.0 : rising * double(rate) / samples.size();
}

int FFmpegPeakSample(const QString& file) {
    const QByteArray data =
        RunProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", file, "-map",
                                              "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "-"})
            .Out;
    int peak = 0;
    // The bytes are read as 16-bit values in host byte order. A trailing odd byte is ignored.
    const auto* samples = reinterpret_cast<const int16_t*>(data.constData());
    for (qsizetype i = 0; i < data.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}
