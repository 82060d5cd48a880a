#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer (clang, AddressSanitizer, UBSan).
#   scripts/fuzz.sh                 builds build-fuzz/ and runs every target for 30 s
#   scripts/fuzz.sh 600 xml midi    600 s each, only the targets named
# Each target starts from its seed corpus in tests/fuzz/corpus/<name>/, copied
# into build-fuzz/corpus/ so that the repository is left as it is. A crash
# stops the script; its input is written to build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(xml host_state preset pattern_library midi)
fi

./scripts/setup.sh

dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DREBONDO_FUZZ=ON -DREBONDO_BUILD_TESTS=OFF -DREBONDO_BUILD_BENCHMARKS=OFF
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/rebondo_fuzz_}"

unset DISPLAY
export ASAN_OPTIONS="detect_leaks=0 abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

mkdir -p "$dir/findings"
for name in "${targets[@]}"; do
  corpus="$dir/corpus/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp tests/fuzz/corpus/"$name"/* "$corpus"/
  echo "== rebondo_fuzz_$name for ${seconds} s"
  "$dir/rebondo_fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$name-" "$corpus"
done
