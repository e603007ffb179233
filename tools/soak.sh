#!/usr/bin/env bash
# A long mixed series through the real clients: xboard as the referee (tools/match.sh), the polyglot adapter for
# UCI (tools/uci-match.sh), against fairymax, phalanx and gnuchess in turn, with 1, 2 and 8 threads, pondering on
# and off, from opening lines, set-up positions and (with the default book) the starting position. 1000 games in
# 55 blocks; each block reuses one engine process for all its games, as an interface does, and its memory is
# sampled every two seconds while it plays.
#
#   tools/soak.sh [-out DIR] [-engine PATH] [-blocks FIRST-LAST] [-games N] [-list]
#
# Prints one line per block and a total line: games, faults by kind (time, illegal move, crash, unfinished or
# missing games), the largest overrun of the time budget, and the engine's memory (resident, MB) at the start,
# at the end and at its peak. A finished block keeps its line in DIR/block-K.line, so a series cut short resumes
# where it stopped when run again with the same -out; a block that did not finish is played again. The engine is
# copied into DIR once (with the default book beside it), so a rebuild during the series changes nothing.
# Defaults: DIR soak-out/, ./build/wbtolvar, every block. -games N plays N games a block instead (a trial of the
# set-up); -list prints the blocks and plays nothing.
# Needs: apt-get install xboard xvfb fairymax phalanx gnuchess polyglot pgn-extract
set -euo pipefail

out=soak-out engine=build/wbtolvar range= list=0 only=
while [ $# -gt 0 ]; do
  case "$1" in
    -out) out=$2; shift 2 ;;
    -engine) engine=$2; shift 2 ;;
    -blocks) range=$2; shift 2 ;;
    -games) only=$2; shift 2 ;;
    -list) list=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
# gnuchessx calls gnuchess by name.
export PATH="/usr/games:$PATH"
tools=$(realpath "$(dirname "$0")")
root=$(dirname "$tools")

# The series: games, time control, increment, threads, opponent, and what else the block asks for
# (ponder, positions = set-up positions, uci = through polyglot, book = the default book from the start).
blocks=()
opponents=(/usr/games/fairymax /usr/games/phalanx /usr/games/gnuchessx)
threads=(1 2 8)
for ((k = 0; k < 25; k++)); do  # 500 fast games: time and thread faults show here
  if ((k % 2 == 0)); then tc="0:02 0.02"; else tc="0:05 0"; fi
  blocks+=("20 $tc ${threads[(k / 3) % 3]} ${opponents[k % 3]} -")
done
for ((k = 0; k < 10; k++)); do  # 200 games at 10 s + 0.1 s: ponder off and on, opening lines and positions
  extra=$( ((k % 2)) && echo ponder || echo -)
  ((k % 4 >= 2)) && extra="$extra,positions"
  blocks+=("20 0:10 0.1 $((k / 5 + 1)) ${opponents[k % 3]} $extra")
done
for ((k = 0; k < 10; k++)); do  # 150 games in UCI through polyglot, pondering
  blocks+=("15 0:05 0.05 2 ${opponents[k % 3]} uci,ponder")
done
for ((k = 0; k < 10; k++)); do  # 150 games with the default book, from the starting position
  blocks+=("15 0:05 0.05 2 ${opponents[k % 3]} book")
done

first=0 last=$((${#blocks[@]} - 1))
if [ -n "$range" ]; then
  first=${range%-*}
  last=${range#*-}
fi
if [ "$list" = 1 ]; then
  for ((k = first; k <= last; k++)); do echo "block $k: ${blocks[k]}"; done
  exit 0
fi

mkdir -p "$out"
out=$(realpath "$out")
if [ ! -x "$out/bin/wbtolvar" ]; then
  mkdir -p "$out/bin"
  cp "$(realpath "$engine")" "$out/bin/wbtolvar"
  cp "$root/book/book107.idx" "$root/book/book107.bin" "$out/bin/"
fi

# Memory of every engine process of a block: "seconds pid resident-kB" lines, every two seconds.
sample_memory() {
  local pids=$1 log=$2 start=$SECONDS
  while :; do
    if [ -f "$pids" ]; then
      while read -r pid; do
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$rss" ] && echo "$((SECONDS - start)) $pid $rss" >> "$log"
      done < "$pids"
    fi
    sleep 2
  done
}

for ((k = first; k <= last; k++)); do
  block="$out/block-$k"
  if [ -f "$block.line" ]; then
    cat "$block.line"
    continue
  fi
  read -r games tc inc nthreads opponent extra <<< "${blocks[k]}"
  [ -n "$only" ] && games=$only
  rm -rf "$block" "$block-adapter"
  mkdir -p "$block"
  # The engine as this block runs it: its threads and book in its own settings, its process id recorded.
  # xboard's "cores" would set the threads of both engines alike, so the wrapper drops it.
  book="useBook=false"
  [[ "$extra" == *book* ]] && book="bookFile=$out/bin/book107"
  cat > "$block/engine" <<WRAP
#!/usr/bin/env bash
printf 'threads=$nthreads\n$book\n' > settings.ini
echo \$\$ >> "$block/pids"
exec "$out/bin/wbtolvar" "\$@" < <(sed -u '/^cores /d')
WRAP
  chmod +x "$block/engine"
  args=(-n "$games" -tc "$tc" -inc "$inc" -opponent "$opponent" -offset $((k % 5)) -engine "$block/engine"
        -out "$block/match")
  [[ "$extra" == *ponder* ]] && args+=(-ponder)
  [[ "$extra" == *positions* ]] && args+=(-positions)
  [[ "$extra" == *book* ]] && args+=(-startpos)
  sample_memory "$block/pids" "$block/memory.log" &
  sampler=$!
  if [[ "$extra" == *uci* ]]; then
    "$tools/uci-match.sh" "${args[@]}" > "$block/report.txt" 2>&1 || true
  else
    "$tools/match.sh" "${args[@]}" > "$block/report.txt" 2>&1 || true
  fi
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true

  # The block's line. Faults come from the referee's report; a block cut short (no games line) is not recorded.
  line=$(python3 - "$k" "${blocks[k]}" "$block/report.txt" "$block/memory.log" <<'LINE'
import re, sys
k, setup, report, memory = sys.argv[1:]
text = open(report).read()
m = re.search(r"^games (\d+): our engine won (\d+), drew (\d+), lost (\d+)", text, re.M)
if not m:
    sys.exit(1)
fails = [l for l in text.splitlines() if l.startswith("FAIL")]
kinds = {"time": 0, "illegal": 0, "crash": 0, "unfinished": 0}
for f in fails:
    if re.search(r"on time|forfeit", f, re.I): kinds["time"] += 1
    elif re.search(r"illegal", f, re.I): kinds["illegal"] += 1
    elif re.search(r"status|exited|crash", f, re.I): kinds["crash"] += 1
    else: kinds["unfinished"] += 1
over = re.search(r"longest overrun of the time budget: (-?\d+) ms", text)
samples = {}
try:
    for row in open(memory):
        t, pid, rss = row.split()
        samples.setdefault(pid, []).append(int(rss))
except FileNotFoundError:
    pass
mem = "memory n/a"
if samples:
    first = [v[0] for v in samples.values()]
    # The last samples before the process ended (its memory falls as it exits).
    end = [max(v[-3:]) for v in samples.values()]
    peak = max(max(v) for v in samples.values())
    mem = (f"memory MB start {max(first) / 1024:.1f} end {max(end) / 1024:.1f} peak {peak / 1024:.1f} "
           f"({len(samples)} process{'es' if len(samples) > 1 else ''})")
print(f"block {k} [{setup}]: games {m[1]} +{m[2]} ={m[3]} -{m[4]}; faults "
      + " ".join(f"{n} {c}" for n, c in kinds.items())
      + f"; overrun {over[1] if over else 'n/a'} ms; {mem}")
LINE
) || { echo "block $k: not finished, see $block/report.txt"; continue; }
  echo "$line" | tee "$block.line"
done

python3 - "$out" <<'TOTAL'
import glob, re, sys
games = 0
kinds = {"time": 0, "illegal": 0, "crash": 0, "unfinished": 0}
over, peak, blocks = None, 0.0, 0
for path in glob.glob(f"{sys.argv[1]}/block-*.line"):
    line = open(path).read()
    blocks += 1
    games += int(re.search(r"games (\d+)", line)[1])
    for kind in kinds:
        kinds[kind] += int(re.search(rf"{kind} (\d+)", line)[1])
    m = re.search(r"overrun (-?\d+) ms", line)
    if m and (over is None or int(m[1]) > over):
        over = int(m[1])
    m = re.search(r"peak ([\d.]+)", line)
    if m:
        peak = max(peak, float(m[1]))
print(f"total: {blocks} blocks, {games} games; faults " + " ".join(f"{n} {c}" for n, c in kinds.items())
      + f"; largest overrun {over} ms; peak memory {peak:.1f} MB")
TOTAL
