#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, AddressSanitizer
# and UBSan in a build folder of their own, then runs each for SECONDS on its
# seeds. Fails, naming the target and showing the input, when one crashes,
# leaks, hangs or runs out of memory.
#
#   scripts/fuzz.sh SECONDS [TARGET...]
#
# TAVLO_FUZZ_BUILD: the build folder (default build-fuzz). New inputs that
# widen coverage stay in <build>/corpus/<target>; an input that failed is
# saved in <build>/artifacts. Keep it in tests/fuzz/corpus/<target>, named
# after its fault, so that every later run tries it again.
set -euo pipefail

seconds=${1:-}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
    exit 2
fi
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVLO_FUZZ_BUILD:-$root/build-fuzz}
seeds=$root/tests/fuzz/corpus

# An input that takes longer than this is a hang; memory beyond this is a
# fault too (a 64 MP picture, the largest the pocket converts, takes about 1 GB).
timeout_s=20
rss_mb=3072

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DTAVLO_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(sed -n 's/^tavlo_fuzz(\(fuzz_[a-z0-9_]*\))$/\1/p' "$root/tests/fuzz/CMakeLists.txt")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Scratch files of the targets (fixture trees, staging folders) go to a
# memory file system where there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=$(mktemp -d /dev/shm/tavlo-fuzz.XXXXXX)
else
    scratch=$(mktemp -d "$build/scratch.XXXXXX")
fi
trap 'rm -rf "$scratch"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
    binary=$build/tests/fuzz/$target
    [ -x "$binary" ] || { echo "fuzz: no target $target" >&2; failed+=("$target"); continue; }
    corpus=$build/corpus/$target
    mkdir -p "$corpus" "$artifacts/$target"
    rm -f "$artifacts/$target"/*
    log=$build/$target.log
    echo "fuzz: $target for ${seconds}s"
    dict=()
    [ -f "$root/tests/fuzz/$target.dict" ] && dict=(-dict="$root/tests/fuzz/$target.dict")
    status=0
    TMPDIR=$scratch "$binary" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb="$rss_mb" \
        -malloc_limit_mb="$rss_mb" -print_final_stats=1 -artifact_prefix="$artifacts/$target/" \
        "$corpus" "$seeds/$target" >"$log" 2>&1 || status=$?
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$log" | sed "s/^/  /" || true
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        echo "fuzz: $target FAILED (exit $status); log: $log"
        grep -E '^==[0-9]+==ERROR|runtime error|==fuzz==|ALARM|out-of-memory|SUMMARY' "$log" | head -n 8 | sed "s/^/  /"
        for input in "$artifacts/$target"/*; do
            [ -e "$input" ] || continue
            echo "  input: $input ($(stat -c %s "$input") bytes)"
            head -c 512 "$input" | od -A d -t x1z | head -n 20 | sed "s/^/    /"
        done
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: every target ran ${seconds}s without a fault"
