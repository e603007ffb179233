#!/usr/bin/env bash
# Our engine with A search threads against itself with B threads, under xboard as the referee (tools/match.sh), in
# blocks of 20 games with openings of their own. A finished block keeps its report, so a series cut short (the end of
# a working day) resumes where it stopped when run again with the same -out. Prints each block and the total with
# the Elo difference and its 95% error bars, from the A-thread engine's side.
#
#   tools/threads-match.sh [-a THREADS] [-b THREADS] [-blocks N] [-tc M:SS] [-inc SECONDS] [-engine PATH] [-out DIR]
#
# Defaults: 2 against 1 thread, 10 blocks (200 games) at 0:10 + 0.1 s, ponder off, ./build/wbtolvar, threads-out/.
# The engine is copied into DIR first, so a rebuild during the series changes nothing.
set -euo pipefail

a=2 b=1 blocks=10 tc=0:10 inc=0.1 engine=build/wbtolvar out=threads-out
while [ $# -gt 0 ]; do
  case "$1" in
    -a) a=$2; shift 2 ;;
    -b) b=$2; shift 2 ;;
    -blocks) blocks=$2; shift 2 ;;
    -tc) tc=$2; shift 2 ;;
    -inc) inc=$2; shift 2 ;;
    -engine) engine=$2; shift 2 ;;
    -out) out=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
tools=$(realpath "$(dirname "$0")")
mkdir -p "$out"
out=$(realpath "$out")
[ -x "$out/wbtolvar" ] || cp "$(realpath "$engine")" "$out/wbtolvar"

# xboard sends both engines the same "cores": each wrapper drops it and keeps its own threads= setting.
for n in "$a" "$b"; do
  cat > "$out/threads-$n.sh" <<WRAP
#!/usr/bin/env bash
printf 'threads=$n\n' > settings.ini
sed -u '/^cores /d' | exec "$out/wbtolvar" "\$@"
WRAP
  chmod +x "$out/threads-$n.sh"
done
mkdir -p "$out/opponent"

for ((k = 0; k < blocks; k++)); do
  block="$out/block-$k"
  if [ -f "$block.report" ]; then
    echo "block $k: $(head -1 "$block.report") (recorded)"
    continue
  fi
  "$tools/match.sh" -n 20 -tc "$tc" -inc "$inc" -offset "$k" -engine "$out/threads-$a.sh" \
    -opponent "$out/threads-$b.sh" -opponent-dir "$out/opponent" -opponent-name "Threads$b" -out "$block" \
    > "$block.log" 2>&1 || true
  # Recorded only once the block has its 20 games; a block cut short is played again.
  if grep -q "^games 20:" "$block.log"; then
    cp "$block.log" "$block.report"
    echo "block $k: $(head -1 "$block.report")"
  else
    echo "block $k: not finished, see $block.log"
  fi
done

python3 - "$out" "$a" "$b" <<'REPORT'
import glob, math, re, sys
out, a, b = sys.argv[1:]
w = d = l = 0
faults = []
for report in sorted(glob.glob(f"{out}/block-*.report")):
    text = open(report).read()
    m = re.search(r"won (\d+), drew (\d+), lost (\d+)", text)
    w, d, l = w + int(m[1]), d + int(m[2]), l + int(m[3])
    faults += [f"{report}: {line}" for line in text.splitlines() if line.startswith("FAIL")]
n = w + d + l
if n == 0:
    sys.exit("no finished block")
s = (w + d / 2) / n
sigma = math.sqrt((w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n) / math.sqrt(n)
elo = lambda p: -400 * math.log10(1 / min(max(p, 1e-6), 1 - 1e-6) - 1)
print(f"{a} threads against {b}: {n} games, +{w} ={d} -{l}, {100 * s:.1f} %, "
      f"Elo {elo(s):+.0f} (95 %: {elo(s - 1.96 * sigma):+.0f} .. {elo(s + 1.96 * sigma):+.0f}); "
      f"faults: {len(faults)}")
for f in faults:
    print(f)
REPORT
