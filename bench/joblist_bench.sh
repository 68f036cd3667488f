#!/bin/sh
# Keeping a job list of 500 items (each with a clip, a text watermark and five tracks): the rows
# taken on the window's thread at every change, the document made and written whole on the
# keeper's thread, and read back at a restore.
#   bench/joblist_bench.sh          (RUNS=n for more repetitions, BUILD_DIR=… for another tree)
# Goal: the window's part of a save (the rows taken) under 50 ms.
set -eu
. "$(dirname "$0")/common.sh"
DRIVER="$BUILD_DIR/bench/bench_joblist_driver"
require_build "$DRIVER"
bench_folders
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:duration=1" \
    -c:v libx264 -preset ultrafast "$home/source.mp4"
REELCASTER_HOME="$home" "$DRIVER" 500 "$((RUNS * 4))" "$home/source.mp4" "$out"
