#!/usr/bin/env bash
# Plays a match between our engine and another xboard engine with xboard as the referee (it checks every move
# and the clocks), then fails on an illegal move, a loss on time, a crash or a hang of our engine.
#
#   tools/match.sh [-n GAMES] [-tc M:SS] [-mps MOVES] [-inc SECONDS] [-opponent CMD] [-opponent-dir DIR]
#                  [-opponent-name NAME] [-engine PATH] [-out DIR] [-positions | -startpos] [-ponder] [-offset K]
#
# Defaults: 20 games at 1:00 sudden death against fairymax, engine ./build/wbtolvar, output in match-out/.
# Games start from short ECO opening lines, each played twice with colours swapped. With -positions they start
# from the FEN positions those lines reach instead (xboard then sets the board up with "setboard"), with -startpos
# from the starting position (where the engine's book has its say); with -ponder
# both engines think on the opponent's time.
# -offset K shifts the choice of lines (0 <= K < the spacing of the picks), so matches run side by side
# play different openings. The opponent runs in -opponent-dir (default /tmp); -opponent-name
# names it in the games file, which tells two builds of our own engine apart.
# Needs: apt-get install xboard xvfb fairymax pgn-extract
set -euo pipefail

games=20 tc=1:00 mps="" inc=0 opponent=/usr/games/fairymax engine=build/wbtolvar out=match-out positions=0 ponder=0
opponentDir=/tmp opponentName= offset=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) games=$2; shift 2 ;;
    -tc) tc=$2; shift 2 ;;
    -mps) mps=$2; shift 2 ;;
    -inc) inc=$2; shift 2 ;;
    -opponent) opponent=$2; shift 2 ;;
    -opponent-dir) opponentDir=$2; shift 2 ;;
    -opponent-name) opponentName=$2; shift 2 ;;
    -engine) engine=$2; shift 2 ;;
    -out) out=$2; shift 2 ;;
    -positions) positions=1; shift ;;
    -startpos) positions=2; shift ;;
    -ponder) ponder=1; shift ;;
    -offset) offset=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

engine=$(realpath "$engine")
rm -rf "$out"
mkdir -p "$out/engine"
out=$(realpath "$out")

# Wrapper that records how our engine ended, since xboard itself waits for ever on a dead or hung engine.
cat > "$out/engine.sh" <<WRAP
#!/usr/bin/env bash
cd "$out/engine"
"$engine" "\$@" 2>>"$out/engine-stderr.txt"
echo "\$?" >> "$out/engine-exit.txt"
WRAP
chmod +x "$out/engine.sh"

python3 "$(dirname "$0")/match_openings.py" /usr/share/pgn-extract/eco.pgn "$out/openings.pgn" $(( (games + 1) / 2 )) "$offset"
starts=(-lgf "$out/openings.pgn" -lgi -2)
if [ "$positions" = 1 ]; then
  # The position at the end of each line, as the FEN comment pgn-extract adds.
  /usr/games/pgn-extract -s -F "$out/openings.pgn" | sed -n 's/^{ *"\(.*\)" *}.*$/\1/p' > "$out/positions.fen"
  starts=(-lpf "$out/positions.fen" -lpi -2)
elif [ "$positions" = 2 ]; then
  starts=()
fi
naming=()
[ -n "$opponentName" ] && naming=(-sn "$opponentName")
pondering=(-xponder)
[ "$ponder" = 1 ] && pondering=(-ponder)

timecontrol=(-tc "$tc" -inc "$inc")
[ -n "$mps" ] && timecontrol=(-tc "$tc" -mps "$mps")
# Generous limit for the whole match: a hang shows up as a time-out, not as a stuck CI run.
limit=$(( games * 240 + 120 ))
set +e
timeout "$limit" xvfb-run -a /usr/games/xboard -noGUI -mg "$games" \
  -fcp "$out/engine.sh" -fd "$out/engine" -scp "$opponent" -sd "$opponentDir" "${naming[@]}" \
  "${timecontrol[@]}" -sgf "$out/games.pgn" -autoCallFlag true "${pondering[@]}" -matchPause 500 \
  -saveSettingsOnExit false -xexit "${starts[@]}" -td 0 \
  -debugMode true -nameOfDebugFile "$out/xboard-debug.txt" >"$out/xboard-out.txt" 2>&1
status=$?
set -e
if [ $status -eq 124 ]; then
  echo "FAIL: the match did not finish within $limit seconds (hang?)"
  exit 1
fi
python3 "$(dirname "$0")/match_report.py" "$out" "$games"
