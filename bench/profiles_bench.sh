#!/bin/sh
# Today's outputs through reelcaster-cli against the ffmpeg program with the same settings:
#  - a change of container without re-encoding (copy, MP4 to MKV) of the 60 s 1280x720 file,
#    against its H.264 conversion by us (goal: at least 20 times faster), and ffmpeg's copy;
#  - H.265 (MP4, quality 28, AAC), VP9 (WebM, quality 32, Opus) and AV1 (MKV, quality 35, Opus)
#    conversions of its first 10 s (goal: ours / ffmpeg at most 1.05 in wall time each).
# Both programs use all cores (the encoders' own threads, VP9 by rows).
#   bench/profiles_bench.sh          (RUNS=n for more repetitions, BUILD_DIR=… for another tree)
set -eu
. "$(dirname "$0")/common.sh"
RUNS=${RUNS:-3}
require_build "$CLI"
input=$(bench_input_720p)
bench_folders
cli="REELCASTER_HOME='$home' '$CLI' convert -y -q -o '$out'"
ff="ffmpeg -nostdin -v error -y"

# Our copy against our H.264 conversion: medians of both and of the per-pair ratio.
echo "Copy of $input ($RUNS runs each, medians):"
t_copy="" t_h264="" ratios=""
i=0
while [ $i -lt "$RUNS" ]; do
    set -- $(measure sh -c "$cli --format mkv --video-codec copy --audio-codec copy '$input'")
    tc=$1
    set -- $(measure sh -c "$cli --format mp4 --video-codec libx264 --quality 23 \
        --audio-codec aac --audio-bitrate 128 '$input'")
    th=$1
    t_copy="$t_copy $tc" t_h264="$t_h264 $th"
    ratios="$ratios $(awk -v a="$th" -v b="$tc" 'BEGIN { printf "%.2f", a / (b > 0.005 ? b : 0.005) }')"
    i=$((i + 1))
done
# shellcheck disable=SC2086
printf '%-34s copy %7.2fs | H.264 %7.2fs | H.264 / copy %s (goal >= 20)\n' \
    "reelcaster-cli MP4 to MKV" "$(median $t_copy)" "$(median $t_h264)" "$(median $ratios)"
compare "copy MP4 to MKV" \
    "$cli --format mkv --video-codec copy --audio-codec copy '$input'" \
    "$ff -i '$input' -c copy -sn '$out/ffmpeg.mkv'"

echo "Encoders, first 10 s ($RUNS runs each, medians; ratios are ours / ffmpeg, goal <= 1.05):"
compare "H.265 MP4 quality 28" \
    "$cli --clip 0+10 --format mp4 --video-codec libx265 --quality 28 --audio-codec aac \
        --audio-bitrate 128 '$input'" \
    "$ff -t 10 -i '$input' -c:v libx265 -crf 28 -x265-params log-level=error -r 30 \
        -vf scale=1280:720 -c:a aac -b:a 128000 -ar 44100 -ac 2 -sn '$out/ffmpeg.mp4'"
compare "VP9 WebM quality 32" \
    "$cli --clip 0+10 --format webm --video-codec libvpx-vp9 --quality 32 \
        --audio-codec libopus --audio-bitrate 128 '$input'" \
    "$ff -t 10 -i '$input' -c:v libvpx-vp9 -crf 32 -b:v 0 -row-mt 1 -r 30 -vf scale=1280:720 \
        -c:a libopus -b:a 128000 -ar 48000 -ac 2 -sn '$out/ffmpeg.webm'"
compare "AV1 MKV quality 35" \
    "SVT_LOG=1 $cli --clip 0+10 --format mkv --video-codec libsvtav1 --quality 35 \
        --audio-codec libopus --audio-bitrate 96 '$input'" \
    "SVT_LOG=1 $ff -t 10 -i '$input' -c:v libsvtav1 -crf 35 -r 30 -vf scale=1280:720 \
        -c:a libopus -b:a 96000 -ar 48000 -ac 2 -sn '$out/ffmpeg.mkv'"
