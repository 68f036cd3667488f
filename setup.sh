#!/bin/sh
# Sets up a Debian 12 machine for Reelcaster, builds it, and starts it or runs its tests.
#
#   ./setup.sh run              build and start Reelcaster
#   ./setup.sh test             build and run every test
#   ./setup.sh test --sanitize  the same with the address and undefined-behaviour sanitizers
#   ./setup.sh test --tsan      the threaded tests (player, encoder, jobs, their windows) with
#                               the thread sanitizer
#   ./setup.sh package          build the Debian package (build-package/reelcaster_*.deb) and
#                               check it with lintian
#   ./setup.sh fuzz [SECONDS [TARGET…]]
#                               build the libFuzzer targets (clang) and run each (or those named)
#                               for SECONDS (default 60); an input that fails one is copied to
#                               tests/fuzz/found/<target>/, where the ordinary suite replays it
#
# Missing Debian packages are installed with apt-get (as root, or through sudo); nothing is
# printed about them when all are present.
set -eu
cd "$(dirname "$0")"

PACKAGES="cmake ninja-build g++ pkg-config clang-format
qt6-base-dev qt6-svg-dev libgl-dev
libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
libavdevice-dev libsdl2-dev
libgtest-dev libgmock-dev ffmpeg xvfb xauth time dbus openbox xdotool valgrind
desktop-file-utils appstream"

install_missing_packages() { # [more packages…]
    missing=""
    for package in $PACKAGES "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

build() { # build <folder> [cmake options…]
    folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja "$@" >/dev/null
    cmake --build "$folder"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
run)
    install_missing_packages
    build build
    exec ./build/reelcaster
    ;;
test)
    install_missing_packages
    folder=build
    options=""
    case "${1:-}" in
    --sanitize)
        folder=build-sanitize
        options="-DREELCASTER_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
        ;;
    --tsan)
        folder=build-tsan
        options="-DREELCASTER_TSAN=ON"
        ;;
    "") ;;
    *)
        echo "usage: ./setup.sh test [--sanitize | --tsan]" >&2
        exit 2
        ;;
    esac
    # shellcheck disable=SC2086
    build "$folder" $options
    ctest --test-dir "$folder" --output-on-failure -j "$(nproc)"
    ;;
package)
    install_missing_packages dpkg-dev lintian
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DREELCASTER_BUILD_TESTS=OFF >/dev/null
    cmake --build build-package
    rm -f build-package/reelcaster_*.deb
    (cd build-package && cpack -G DEB >/dev/null)
    lintian --fail-on error,warning build-package/reelcaster_*.deb
    ls build-package/reelcaster_*.deb
    ;;
fuzz)
    # The sanitizers' and libFuzzer's run-time libraries are only recommended by clang.
    install_missing_packages clang libclang-rt-dev
    seconds=${1:-60}
    [ $# -gt 0 ] && shift
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DREELCASTER_FUZZ=ON -DREELCASTER_BUILD_TESTS=OFF >/dev/null
    cmake --build build-fuzz --target fuzzers
    targets=${*:-$(ls build-fuzz/fuzz)}
    status=0
    for name in $targets; do
        case "$name" in
        option_*) dictionary=tests/fuzz/dictionaries/option_values.dict ;;
        url_file) dictionary=tests/fuzz/dictionaries/settings_file.dict ;;
        *) dictionary=tests/fuzz/dictionaries/$name.dict ;;
        esac
        [ -f "$dictionary" ] && dictionary_option="-dict=$dictionary" || dictionary_option=""
        # The tree's seeds stay as they are; what the run learns grows a corpus of its own.
        rm -rf "build-fuzz/findings/$name"
        mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
        cp -n tests/fuzz/corpus/"$name"/* "build-fuzz/corpus/$name/" 2>/dev/null || true
        echo "fuzzing $name for $seconds s"
        # shellcheck disable=SC2086
        if ! "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
            -print_final_stats=1 $dictionary_option -artifact_prefix="build-fuzz/findings/$name/" \
            "build-fuzz/corpus/$name" 2>"build-fuzz/$name.log"; then
            status=1
            tail -40 "build-fuzz/$name.log"
        fi
        grep -E "^(#[0-9]+.*DONE|stat::average_exec_per_sec)" "build-fuzz/$name.log" | tail -2
        # What it found becomes a case of the ordinary suite (fuzz.<target>), and is shown.
        for finding in "build-fuzz/findings/$name"/*; do
            [ -f "$finding" ] || continue
            mkdir -p "tests/fuzz/found/$name"
            cp "$finding" "tests/fuzz/found/$name/"
            echo "found: tests/fuzz/found/$name/$(basename "$finding")"
            head -c 512 "$finding" | od -A d -c | head -20
        done
    done
    exit $status
    ;;
*)
    echo "usage: ./setup.sh run | test [--sanitize | --tsan] | package | fuzz [SECONDS [TARGET…]]" >&2
    exit 2
    ;;
esac
