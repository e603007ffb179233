#!/usr/bin/env bash
# Speed of the working tree against a reference commit, measured side by side: both are built in Release,
# then the two programs run in turn (reference, working tree, reference, ...) and the medians and the median
# of the pair-by-pair ratios are printed. With stockfish installed, its `go perft 6` rate is shown as well.
#
# Usage: tools/speed.sh [--pgo] [REF] [RUNS]     (defaults: abb9203, 5)
#
# --pgo builds the working tree with -DTOLVAR_PGO=ON (profile-guided, trained on bench); REF is built as usual.
#
# Figures: bench nodes per second (tolvar-tool bench), perft 6 leaves per second (tolvar-tool perft 6) and
# evaluations per second (tolvar-tool eval --bench, the pawn-cache-miss line). Higher is faster everywhere.
# The machine should be otherwise idle; on a shared one, trust the ratios more than the absolute figures.
set -euo pipefail
pgo=()
if [ "${1:-}" = --pgo ]; then
  pgo=(-DTOLVAR_PGO=ON)
  shift
fi
ref=${1:-abb9203}
runs=${2:-5}
root=$(git rev-parse --show-toplevel)
work=$(mktemp -d)
cleanup() {
  git -C "$root" worktree remove --force "$work/ref" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

git -C "$root" worktree add --detach "$work/ref" "$ref" >/dev/null 2>&1
build() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF "${@:3}" >/dev/null
  cmake --build "$2" -j "$(nproc 2>/dev/null || echo 2)" --target tolvar-tool >/dev/null
}
echo "building $ref and the working tree ..."
build "$work/ref" "$work/build-ref"
build "$root" "$work/build-new" "${pgo[@]}"
old="$work/build-ref/tolvar-tool"
new="$work/build-new/tolvar-tool"

ms() { echo $(($(date +%s%N) / 1000000)); }
bench_nps() { "$1" bench | awk '/^bench nodes/ { print $5 }'; }
perft_rate() {
  local start end
  start=$(ms)
  "$1" perft 6 >/dev/null
  end=$(ms)
  awk -v t=$((end - start)) 'BEGIN { printf "%.0f", 119060324 / (t / 1000.0) }'
}
eval_rate() { "$1" eval --bench | awk '/^pawn cache miss:/ { print $4 }'; }
stockfish_rate() {
  local start end
  start=$(ms)
  printf 'position startpos\ngo perft 6\nquit\n' | "$1" >/dev/null
  end=$(ms)
  awk -v t=$((end - start)) 'BEGIN { printf "%.0f", 119060324 / (t / 1000.0) }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

sf=$(command -v stockfish || command -v /usr/games/stockfish || true)
names="bench perft eval"
[ -n "$sf" ] && names+=" stockfish"

declare -A figures
for i in $(seq "$runs"); do
  for name in $names; do
    case $name in
      bench) a=$(bench_nps "$old"); b=$(bench_nps "$new") ;;
      perft) a=$(perft_rate "$old"); b=$(perft_rate "$new") ;;
      eval) a=$(eval_rate "$old"); b=$(eval_rate "$new") ;;
      # Stockfish's perft in turn with ours: the ratio is the working tree's perft against stockfish's.
      stockfish) a=$(stockfish_rate "$sf"); b=$(perft_rate "$new") ;;
    esac
    figures[$name-old]+="$a "
    figures[$name-new]+="$b "
    figures[$name-ratio]+="$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", b / a }') "
  done
  echo "run $i of $runs done"
done

printf '\n%-28s %14s %14s %8s   %s\n' "figure (per second)" "$ref" "working tree" "ratio" "ratios, run by run"
for name in bench perft eval; do
  case $name in
    bench) label="bench nodes" ;;
    perft) label="perft 6 leaves" ;;
    eval) label="evaluations" ;;
  esac
  o=$(tr ' ' '\n' <<<"${figures[$name-old]}" | grep . | median)
  n=$(tr ' ' '\n' <<<"${figures[$name-new]}" | grep . | median)
  r=$(tr ' ' '\n' <<<"${figures[$name-ratio]}" | grep . | median)
  printf '%-28s %14.0f %14.0f %8.3f   %s\n' "$label" "$o" "$n" "$r" "${figures[$name-ratio]}"
done

if [ -n "$sf" ]; then
  s=$(tr ' ' '\n' <<<"${figures[stockfish-old]}" | grep . | median)
  n=$(tr ' ' '\n' <<<"${figures[stockfish-new]}" | grep . | median)
  r=$(tr ' ' '\n' <<<"${figures[stockfish-ratio]}" | grep . | median)
  printf '%-28s %14.0f %14.0f %8.3f   %s  (stockfish first, then the working tree)\n' "stockfish perft 6 leaves" \
    "$s" "$n" "$r" "${figures[stockfish-ratio]}"
else
  echo "stockfish not installed: no perft reference (apt-get install stockfish)"
fi
