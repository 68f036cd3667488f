#pragma once

#include "common/QtPrinting.h"

// The generated test media, by name, and small helpers every test program shares.

#include <QString>
#include <QStringList>

namespace testmedia {

inline constexpr char kH264Aac[] = "h264_aac.mp4";         // 5 s 320x240 30 fps H.264 + AAC stereo
inline constexpr char kMpeg4Mp3Avi[] = "mpeg4_mp3.avi";    // 5 s 320x240 25 fps MPEG-4 + MP3
inline constexpr char kAudioOnly[] = "audio_only.mp3";     // 5 s MP3 stereo 44100 Hz
inline constexpr char kVideoOnly[] = "video_only.mp4";     // 5 s 320x240 30 fps H.264
inline constexpr char kSixChannels[] = "six_channels.mp4"; // H.264 + AAC 5.1 48000 Hz
inline constexpr char kUnusualName[] = "Sommerfest – Café Zürich.mp4"; // copy of kH264Aac
inline constexpr char kTruncated[] = "truncated.mp4";                  // first third of kH264Aac
inline constexpr char kEmpty[] = "empty.mp4";                          // zero bytes
inline constexpr char kRandomBytes[] = "random_bytes.mp4";             // 64 KiB of noise
inline constexpr char kSeveralStreams[] = "several_streams.mkv"; // MPEG-4 3 s, AAC stereo 44100 Hz,
                                                                 // MP3 mono 22050 Hz, subtitles
inline constexpr char kVariableRate[] = "variable_rate.mkv"; // 30 fps 1 s, a 0.5 s gap, 60 fps 1 s
inline constexpr char kDamagedMiddle[] = "damaged_middle.avi"; // kMpeg4Mp3Avi, noise halfway
// 2 s 640x360 H.264 + AAC stored landscape, to be shown turned clockwise by 90, 180, 270.
inline constexpr char kRotated90[] = "rotated_90.mp4";
inline constexpr char kRotated180[] = "rotated_180.mp4";
inline constexpr char kRotated270[] = "rotated_270.mp4";
inline constexpr char kAnamorphic[] = "anamorphic.mpg"; // 2 s MPEG-2 720x576, pixels 64:45
inline constexpr char kFlashBeep[] = "flash_beep.mkv";  // 20 s: a flash and a beep each second
inline constexpr char kOddSize[] = "odd_size.mp4";      // 1 s H.264 4:4:4 361x641 + AAC
inline constexpr char kTenBit[] = "ten_bit.mp4";        // 1 s H.264 10-bit 360x640, no sound
inline constexpr char kAnimatedGif[] = "animated.gif";  // 1 s 300x168 10 fps
inline constexpr char kWithCover[] = "with_cover.mp3";  // 1 s MP3 + a 64x64 JPEG cover picture
inline constexpr char kStill[] = "still.png";           // 320x240
inline constexpr char kOneMinute[] = "one_minute.avi";  // 60 s 320x240 30 fps MPEG-4 + MP3
inline constexpr char kCutOff[] = "cut_off.mkv";        // kH264Aac in Matroska, all after 40 % gone
// 2 s 320x240 H.264 + AAC 440 Hz, then a 64x64 JPEG cover as an attached picture.
inline constexpr char kCoverAfterFilm[] = "cover_after_film.mp4";
// MPEG-TS, 2 s, programme SD: 320x240 + 440 Hz; programme HD: 640x360 + 880 Hz.
inline constexpr char kTwoProgrammes[] = "two_programmes.ts";
// MPEG-TS, 8 s 160x120 H.264 (key pictures 2 s apart) + AAC: a white flash and a 1 kHz beep
// for the first 0.12 s of every second; the clock starts at 22 h, or wraps 4 s in.
inline constexpr char kLateClock[] = "late_clock.ts";
inline constexpr char kWrappingClock[] = "wrapping_clock.ts";
inline constexpr char kEmptyVideo[] =
    "empty_video.mkv"; // an MPEG-4 stream without frames, 10 s sound
inline constexpr char kInterlaced[] = "interlaced.ts"; // 0.4 s MPEG-2 1920x1080 25i, top first
inline constexpr char kFlat[] = "flat.mkv";            // 2 s 320x240 25 fps H.264 of plain grey
inline constexpr char kNoisy[] = "noisy.mkv";          // the same grey under heavy grain
// 20 s 320x240 10 fps H.264 of dark grey (a key picture each second); sound: 1 "eng" English
// 440 Hz mono (default), 2 "fre" Français 880 Hz mono; subtitles: 1 "eng" SRT ("Hello" 1–3 s,
// "Twelve" 12–14 s), 2 "fre" ASS ("Bonjour" 5–7 s), 3 "ger" DVD pictures (a white bar 8–10 s).
inline constexpr char kTracks[] = "tracks.mkv";
inline constexpr char kTracksExternalSrt[] = "tracks_external.srt"; // "External" 3–5 s

// Absolute path of a test media file.
QString Path(const char* name);

// The files that open, and the files that must fail to open.
QStringList PlayableFiles();
QStringList BrokenFiles();

} // namespace testmedia
