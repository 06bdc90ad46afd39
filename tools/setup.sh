#!/usr/bin/env bash
# Sets up a Debian 12 machine for this project and builds it.
#
#   tools/setup.sh run [ARGS...]   install what is missing, build, start the application
#   tools/setup.sh test            install what is missing, build, run every test
#                                  (unit and end-to-end tests under AddressSanitizer and
#                                  UBSan, a release build with its tests and benchmarks,
#                                  then the fuzz targets for a bounded time)
set -euo pipefail

cd "$(dirname "$0")/.."
mode="${1:-}"
[ $# -gt 0 ] && shift

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-image-formats-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  libhidapi-dev libudev-dev libxcb1-dev libxcb-xfixes0-dev libxcb-xinput-dev zlib1g-dev python3
  qt6-svg-dev qt6-qpa-plugins xdotool x11-utils imagemagick xtrace fonts-noto-cjk
  scdoc man-db desktop-file-utils libarchive-dev lintian appstream dpkg-dev file
  qt6-multimedia-dev libqrencode-dev libmicrohttpd-dev fonts-dejavu-core
  libzbar-dev xvfb xauth openbox xcompmgr
  libwayland-dev sway xwayland x11-xserver-utils grim wtype kwin-wayland dbus
  gnome-shell libglib2.0-bin libpipewire-0.3-dev pipewire wireplumber at-spi2-core
  clang libclang-rt-14-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)
# Compiler cache entries hold paths relative to the checkout, so that a fresh
# clone elsewhere finds what an earlier build compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

configure() { # dir, extra cmake arguments
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

case "$mode" in
run)
  install_missing
  configure build/release -DCMAKE_BUILD_TYPE=Release -DPRESENTER_BUILD_TESTS=OFF -DPRESENTER_BUILD_BENCHMARKS=OFF
  cmake --build build/release --target presenter -j "$jobs"
  exec build/release/src/app/presenter "$@"
  ;;
test)
  install_missing
  export ASAN_OPTIONS="detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

  echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  configure build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPRESENTER_SANITIZE=ON -DPRESENTER_BUILD_BENCHMARKS=OFF
  cmake --build build/sanitize -j "$jobs"
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

  echo "== release build: tests and benchmarks"
  configure build/release -DCMAKE_BUILD_TYPE=Release -DPRESENTER_BUILD_TESTS=ON -DPRESENTER_BUILD_BENCHMARKS=ON
  cmake --build build/release -j "$jobs"
  ctest --test-dir build/release --output-on-failure -j "$jobs"
  echo "== packages"
  tools/check-packages build/release
  echo "== benchmarks"
  for bench in build/release/bench/bench_*; do
    if [ -f "$bench" ] && [ -x "$bench" ]; then
      "$bench" --benchmark_min_time=0.2
    fi
  done
  python3 bench/receiver/idle_watch.py --presenter build/release/src/app/presenter --seconds "${IDLE_SECONDS:-60}"
  XVFB_SCREEN=1920x1080x24 tools/with-xvfb python3 bench/app/spotlight_load.py \
    --presenter build/release/src/app/presenter --emulator tools/remote-emulator \
    --slide build/release/tests/e2e/slidewindow --watch build/release/bench/spot_watch \
    --seconds "${SPOTLIGHT_SECONDS:-20}"
  SWAY_OUTPUT=1920x1080 tools/with-sway --xwayland python3 bench/app/spotlight_load.py \
    --presenter build/release/src/app/presenter --emulator tools/remote-emulator \
    --slide build/release/tests/e2e/slidewindow --watch build/release/bench/spot_watch \
    --seconds "${SPOTLIGHT_SECONDS:-20}"
  tools/with-kwin --xwayland --entries build/release/bench/kwin-entries python3 bench/app/spotlight_load.py \
    --presenter build/release/src/app/presenter --emulator tools/remote-emulator --desktop kwin \
    --slide build/release/tests/e2e/slidewindow --watch build/release/bench/spot_watch \
    --seconds "${SPOTLIGHT_SECONDS:-20}"
  tools/with-gnome python3 bench/app/spotlight_load.py \
    --presenter build/release/src/app/presenter --emulator tools/remote-emulator --desktop gnome \
    --slide build/release/tests/e2e/slidewindow --watch build/release/bench/spot_watch \
    --seconds "${SPOTLIGHT_SECONDS:-20}"
  python3 bench/share/share_load.py --server build/release/bench/share_server

  echo "== fuzzing (clang, AddressSanitizer and UBSan, ${FUZZ_SECONDS:-60} s per target)"
  # Optimised, yet a debug build: Qt's and our own assertions stay in.
  configure build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O2" \
    -DPRESENTER_SANITIZE=ON -DPRESENTER_FUZZ=ON -DPRESENTER_BUILD_TESTS=OFF -DPRESENTER_BUILD_BENCHMARKS=OFF
  cmake --build build/fuzz -j "$jobs" --target fuzz_input_report fuzz_bus_line fuzz_key_config fuzz_report_descriptor \
    fuzz_share_request
  for target in input_report bus_line key_config report_descriptor share_request; do
    work=$(mktemp -d)
    limits=()
    # About fifty reports take a receiver from attach to removal through
    # every state; longer inputs only make each run slower.
    [ "$target" = input_report ] && limits=(-max_len=512)
    # Each run is short: a small quarantine of freed blocks still catches a
    # use after free within it, without a quarter of a gigabyte of page faults.
    ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=10" \
      build/fuzz/tests/fuzz/fuzz_$target -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 "${limits[@]}" \
      "$work" "tests/fuzz/corpus/$target" >"$work.log" 2>&1 || { tail -n 40 "$work.log"; exit 1; }
    tail -n 12 "$work.log"
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work.log")
    target_rate=""
    [ "$target" = input_report ] && target_rate=" (target: at least 20000)"
    echo "fuzz_$target: $rate executions a second$target_rate"
    rm -rf "$work" "$work.log"
  done
  echo "== all tests passed"
  ;;
*)
  echo "usage: $0 run [ARGS...] | test" >&2
  exit 2
  ;;
esac
