#pragma once

#include "common/QtPrinting.h"

// Runs a program (ffprobe, reelcaster-cli, …) and collects what it printed.

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStringList>

struct TProcessResult {
    int ExitCode = -1;
    bool Crashed = false;
    QByteArray Out;
    QByteArray Err;
};

// Runs `program` to its end (at most `timeoutMs`; then it is killed and counts as crashed), in
// `environment` when one is given, else in this process's.
TProcessResult RunProgram(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment = {}, int timeoutMs = 180000);

// ffprobe's JSON for a file's format, streams and programmes: the independent reader of the
// tests.
QJsonDocument FFprobe(const QString& file);

// ffprobe's packets of one stream ("v:0", "a:0") with their times, for timing checks.
QJsonArray FFprobePackets(const QString& file, const QString& stream);

// Decodes one picture at `seconds` into RGB with the ffmpeg program, through `filter` (a -vf
// graph) when one is given; null on failure.
QImage FFmpegFrameAt(const QString& file, double seconds, const QString& filter = {});

// The peak absolute sample (16-bit) of the first audio stream, decoded by the ffmpeg program.
int FFmpegPeakSample(const QString& file);

// An audio stream (the first, or the `audioStream`-th from 0), mixed to one channel of 16-bit
// samples at `rate` Hz by the ffmpeg program: `length` seconds from `from` (to the end when
// `length` is 0).
QList<int16_t> FFmpegMonoSamples(const QString& file, int rate, double from = 0, double length = 0,
                                 int audioStream = 0);

// The loudness (root mean square, 16-bit scale) and the pitch (Hz, from the rising zero
// crossings) of `samples` at `rate` Hz.
double RootMeanSquare(const QList<int16_t>& samples);
double ToneFrequency(const QList<int16_t>& samples, int rate);
