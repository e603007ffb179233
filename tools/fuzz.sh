#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and undefined-behaviour sanitizers) in build-fuzz/
# and runs each for SECONDS (default 60) on a scratch copy of its seed corpus, with the protocol dictionary.
# One line per target, then the line "fuzz: N targets, M runs, K crashes"; the exit status is non-zero when K > 0.
# A target that does not build, or a fuzzer that ends without its statistics, counts as a crash. The inputs that
# crashed or hung are kept in build-fuzz/crashes/TARGET/; run one again with build-fuzz/TARGET FILE
# (TOLVAR_FUZZ_SHOW=1 shows what the engine wrote).
#
# Usage: tools/fuzz.sh [-j JOBS] [SECONDS] [TARGET ...]   (JOBS targets at once, default 1; default all targets)
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=1
if [ "${1:-}" = "-j" ]; then
  jobs=${2:?-j needs a number}
  shift 2
fi
seconds=${1:-60}
shift || true
case "$seconds" in '' | *[!0-9]*) echo "usage: tools/fuzz.sh [-j JOBS] [SECONDS] [TARGET ...]" >&2; exit 2 ;; esac

# Absolute paths: some targets change their working folder to their scratch folder.
build=$PWD/build-fuzz
all=()
for source in tests/fuzz/Fuzz*.cpp; do all+=("$(basename "$source" .cpp)"); done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# The longest input each target is given, and the time one input may take before it counts as a hang. The
# command loops search on many of their lines, so their inputs are kept shorter.
max_len() {
  case "$1" in
    FuzzFen) echo 200 ;;
    FuzzWeights) echo 256 ;;
    FuzzXboard | FuzzUci | FuzzSettings) echo 1024 ;;
    *) echo 4096 ;;
  esac
}
input_timeout=30

echo "=== fuzz: building in build-fuzz ==="
built=()
mkdir -p "$build"
if cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DTOLVAR_FUZZ=ON \
     -DTOLVAR_TESTS=OFF >"$build/configure.log" 2>&1; then
  for target in "${targets[@]}"; do
    if cmake --build "$build" -j 2 --target "$target" >"$build/$target.build.log" 2>&1; then
      built+=("$target")
    else
      echo "$target: the build failed, see build-fuzz/$target.build.log"
    fi
  done
else
  echo "the configuration failed, see build-fuzz/configure.log (clang++ and libclang-rt-dev are needed)"
fi

results="$build/results"
rm -rf "$results" "$build/corpus" "$build/scratch"
mkdir -p "$results" "$build/corpus" "$build/scratch"
# The targets' own scratch folders go in here, so that a crash leaves nothing elsewhere.
trap 'rm -rf "$build/scratch"' EXIT

# Inputs the fuzzer kept in a folder because they crashed, hung, leaked or ran out of memory (not the slow ones).
count_inputs() { find "$1" -type f ! -name 'slow-unit-*' | wc -l; }

# Runs one target and writes "RUNS SECONDS CRASHES STATUS" to its result file.
run_target() {
  local target=$1
  local corpus="$build/corpus/$target" crashes="$build/crashes/$target" log="$results/$target.log"
  mkdir -p "$corpus" "$crashes" "$build/scratch/$target"
  cp tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null
  local before start=$SECONDS
  before=$(count_inputs "$crashes")
  # -close_fd_mask=1: what the engine prints on standard output is left out (see also LLVMFuzzerInitialize).
  TOLVAR_FUZZ_SCRATCH="$build/scratch/$target" \
    timeout -k 30 $((seconds + 4 * input_timeout + 60)) \
    "$build/$target" "$corpus" -dict="$PWD/tests/fuzz/protocol.dict" -max_total_time="$seconds" \
    -timeout=$input_timeout -report_slow_units=$input_timeout -max_len="$(max_len "$target")" -close_fd_mask=1 \
    -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"$log" 2>&1
  local status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local found=$(($(count_inputs "$crashes") - before))
  # A fuzzer that failed without leaving an input, or ended without its statistics, failed all the same.
  if [ $status -ne 0 ] && [ $found -eq 0 ]; then found=1; fi
  [ -n "$runs" ] || { runs=0; [ $found -gt 0 ] || found=1; }
  echo "$runs $((SECONDS - start)) $found $status" >"$results/$target"
}

running=0
for target in "${built[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

total_runs=0
total_crashes=0
for target in "${targets[@]}"; do
  if [ -f "$results/$target" ]; then
    read -r runs took found status <"$results/$target"
  else
    runs=0 took=0 found=1 status=build
  fi
  line=$(printf '%-18s %10s runs %6s s %3s crashes' "$target" "$runs" "$took" "$found")
  if [ "$found" -gt 0 ]; then
    if [ "$status" = build ]; then
      line+="  (did not build: build-fuzz/$target.build.log)"
    else
      line+="  (inputs in build-fuzz/crashes/$target/, log build-fuzz/results/$target.log)"
    fi
  fi
  echo "$line"
  total_runs=$((total_runs + runs))
  total_crashes=$((total_crashes + found))
done
echo "fuzz: ${#targets[@]} targets, $total_runs runs, $total_crashes crashes"
[ $total_crashes -eq 0 ]
