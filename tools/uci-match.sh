#!/usr/bin/env bash
# Plays a match of our engine in UCI mode, through the polyglot adapter, under xboard as the referee
# (tools/match.sh does the refereeing and the report). Fails on an illegal move, a loss on time, a crash
# or a hang, counting an exit of our engine with a status other than 0 as a crash.
#
#   tools/uci-match.sh [-engine PATH] [-out DIR] [match.sh options ...]
#
# Defaults: ./build/wbtolvar, output in uci-match-out/; the rest (games, time control, opponent) as match.sh.
# Needs: apt-get install polyglot xboard xvfb fairymax pgn-extract
set -euo pipefail

engine=build/wbtolvar out=uci-match-out
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    -engine) engine=$2; shift 2 ;;
    -out) out=$2; shift 2 ;;
    *) pass+=("$1"); shift ;;
  esac
done
engine=$(realpath "$engine")
adapter="$(realpath -m "$out")-adapter"
rm -rf "$adapter"
mkdir -p "$adapter/engine"

# The engine behind polyglot, recording how it ended; polyglot itself speaks xboard to the referee.
cat > "$adapter/uci-engine.sh" <<WRAP
#!/usr/bin/env bash
"$engine" 2>>"$adapter/engine-stderr.txt"
echo "\$?" >> "$adapter/engine-exit.txt"
WRAP
cat > "$adapter/polyglot.sh" <<WRAP
#!/usr/bin/env bash
exec /usr/games/polyglot -noini -ec "$adapter/uci-engine.sh" -ed "$adapter/engine" -log true -lf "$adapter/polyglot.log"
WRAP
chmod +x "$adapter/uci-engine.sh" "$adapter/polyglot.sh"

set +e
"$(dirname "$0")/match.sh" -engine "$adapter/polyglot.sh" -out "$out" "${pass[@]}"
status=$?
set -e
starts=$(grep -c "uciok" "$adapter/polyglot.log" 2>/dev/null || true)
bad=$(grep -vc '^0$' "$adapter/engine-exit.txt" 2>/dev/null || true)
ended=$(wc -l < "$adapter/engine-exit.txt" 2>/dev/null || echo 0)
illegal=$(grep -ci "illegal" "$adapter/polyglot.log" 2>/dev/null || true)
echo "UCI engine: started ${starts:-0} times (uciok), ended ${ended} times, ${bad:-0} with a status other than 0;" \
     "polyglot log lines mentioning an illegal move: ${illegal:-0}"
if [ "${bad:-0}" != 0 ] || [ "${illegal:-0}" != 0 ]; then status=1; fi
exit $status
