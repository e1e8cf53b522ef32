#!/usr/bin/env bash
# Fuzzes one target by hand for SECONDS (default 60), building it first with clang in
# build-fuzz. The committed corpus is only read: the inputs libFuzzer finds, and any crash,
# go to the scratch folder build-fuzz/scratch/TARGET, which later runs go on from.
#
#   tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER-OPTION...]
#
# TARGET is a folder of tests/fuzz/corpus (reply, numeric, commset, journal, csv). To keep the
# new inputs that reach code the corpus does not, merge them into it (only those are copied):
#
#   build-fuzz/tests/fuzz/phcom_fuzz_TARGET -merge=1 tests/fuzz/corpus/TARGET build-fuzz/scratch/TARGET
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
[ $# -ge 1 ] || usage
target=$1
seconds=${2:-60}
shift $(($# >= 2 ? 2 : 1))
corpus=tests/fuzz/corpus/$target
[ -d "$corpus" ] || { echo "fuzz.sh: no corpus folder $corpus" >&2; usage; }
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; usage ;; esac

tools/setup-debian.sh fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPHCOM_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2 --target "phcom_fuzz_$target"

scratch=build-fuzz/scratch/$target
mkdir -p "$scratch"
# libFuzzer writes new inputs into the first corpus folder and only reads the others.
"build-fuzz/tests/fuzz/phcom_fuzz_$target" -max_total_time="$seconds" \
    -artifact_prefix="$scratch/" "$@" "$scratch" "$corpus"
echo "New inputs in $scratch; to keep those that add coverage:"
echo "  build-fuzz/tests/fuzz/phcom_fuzz_$target -merge=1 $corpus $scratch"
