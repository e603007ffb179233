#!/usr/bin/env bash
# Remakes the default opening book in book/: Debian's phalanx and fairymax play each other from ECO opening
# lines under xboard (each line twice, colours swapped), then our own builder turns the decisive games into
# book/book107.idx and book/book107.bin.
#
#   tools/make-default-book.sh [-openings N] [-tc M:SS] [-engine PATH] [-games FILE]
#
# Defaults: 150 openings spread over the ECO file, less its irregular A00 lines (so 298 games), at 0:06 sudden
# death; engine ./build/wbtolvar. With -games FILE no game is played and the book is built from FILE
# (-games book/games.pgn rebuilds exactly the committed book).
# Needs: apt-get install xboard xvfb fairymax phalanx pgn-extract (for its eco.pgn). The games take about
# three quarters of an hour.
set -euo pipefail
cd "$(dirname "$0")/.."

openings=150 tc=0:06 engine=build/wbtolvar games=""
while [ $# -gt 0 ]; do
  case "$1" in
    -openings) openings=$2; shift 2 ;;
    -tc) tc=$2; shift 2 ;;
    -engine) engine=$2; shift 2 ;;
    -games) games=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
engine=$(realpath "$engine")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$games" ]; then
  python3 tools/match_openings.py /usr/share/pgn-extract/eco.pgn "$work/openings.pgn" "$openings"
  # Ten openings per xboard run, so that an engine that hangs costs one run's games, not all of them.
  python3 - "$work/openings.pgn" "$work/chunk" <<'PY'
import re, sys
entries = [e.strip() for e in re.split(r"\n\n(?=\[)", open(sys.argv[1]).read()) if e.strip()]
# ECO's A00 lines are the irregular first moves (1. Nh3, 1. g4, ...): not what a default book should offer.
entries = [e for e in entries if '[ECO "A00"]' not in e]
for i in range(0, len(entries), 10):
    with open(f"{sys.argv[2]}{i // 10:03d}.pgn", "w") as f:
        f.write("\n\n".join(entries[i:i + 10]) + "\n\n")
PY
  for chunk in "$work"/chunk*.pgn; do
    n=$(( $(grep -c '^\[ECO' "$chunk") * 2 ))
    echo "playing $n games from $(basename "$chunk")"
    timeout $(( n * 60 + 60 )) nice -n 19 xvfb-run -a /usr/games/xboard -noGUI -mg "$n" \
      -fcp /usr/games/phalanx -fd "$work" -scp /usr/games/fairymax -sd "$work" \
      -tc "$tc" -inc 0 -autoCallFlag true -xponder -matchPause 100 -saveSettingsOnExit false -xexit \
      -lgf "$chunk" -lgi -2 -td 0 -sgf "$work/games.pgn" >/dev/null 2>&1 || echo "  run ended early"
  done
  # The engines' thinking comments make the file several times larger and say nothing to the builder.
  python3 -c 'import re, sys; sys.stdout.write(re.sub(r"[ \n]*\{[^}]*\}", "", open(sys.argv[1]).read()))' \
    "$work/games.pgn" > book/games.pgn
  games=book/games.pgn
fi

# The builder's six questions: evaluation threshold (centipawns), highest failure rate (%), lowest move score (%),
# fewest wins of a move, shortest game (plies), plies recorded per game.
games=$(realpath "$games")
printf '%s\n' -300 50 50 1 20 24 | (cd "$work" && "$engine" -makebook "$games" book107)
cp "$work/book107.idx" "$work/book107.bin" book/
ls -l book/
