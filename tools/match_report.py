#!/usr/bin/env python3
"""Reads a match folder written by match.sh: results from our engine's side, faults, and time use per move.

Exit status 1 on an illegal move, a loss on time, a crash (non-zero exit) or a missing game of our engine."""
import re
import sys

OUR_NAME = "Tolvar"
MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbnQRBN]?$|^O-O(-O)?$")

out, expected = sys.argv[1], int(sys.argv[2])
try:
    pgn = open(f"{out}/games.pgn", encoding="latin-1").read()
except FileNotFoundError:
    pgn = ""
faults = []
wins = draws = losses = 0
games = [g for g in re.split(r"\n(?=\[Event )", pgn) if g.strip()]
for n, game in enumerate(games, 1):
    tags = dict(re.findall(r'^\[(\w+) "(.*)"\]', game, re.M))
    result = tags.get("Result", "*")
    we_are_white = OUR_NAME in tags.get("White", "")
    comments = re.findall(r"\{([^}]*)\}", game)
    ending = comments[-1] if comments else ""
    if result == "1/2-1/2":
        draws += 1
    elif (result == "1-0") == we_are_white and result in ("1-0", "0-1"):
        wins += 1
    elif result in ("1-0", "0-1"):
        losses += 1
        if re.search(r"on time|forfeit|illegal|exited|crash", ending, re.I):
            faults.append(f"game {n}: lost by '{ending}'")
    else:
        faults.append(f"game {n}: unfinished ({result}) '{ending}'")

if len(games) < expected:
    faults.append(f"only {len(games)} of {expected} games were played")
try:
    exits = [line.strip() for line in open(f"{out}/engine-exit.txt")]
except FileNotFoundError:
    exits = []
bad_exits = [e for e in exits if e != "0"]
if bad_exits:
    faults.append(f"our engine ended with status {', '.join(bad_exits)}")


def budget(ply, white, my, opp, mps, base, inc, score):
    """The engine's own time budget for one move, in milliseconds."""
    def div(a, b):
        return int(a / b)
    if mps > 0:
        p = ply if white else ply - 1
        played = (p % (2 * mps)) // 2
        left = mps + 1 - played
        surplus = my - div(base, mps) * left
        t = div(max(base, my), mps) + div(surplus, max(left, 2))
    else:
        # The clock's reserve in sudden death (SUDDEN_DEATH_RESERVE_MS) is never budgeted.
        t = div(max(my - 1000, 0), 60 if ply < 20 else 50 if ply < 30 else 40 if ply < 40 else 35)
    if inc > 0 and my > inc + 20000:
        t += div(inc, 3) * 2
    if inc == 0 and opp < 10000 and score < -5.0:
        t = div(t, 4)
    if my - opp > 0 and opp > 60000:
        t += div(my - opp, 12)
    return t


# The engine reads its clock for the end-of-iteration tests just after it prints the iteration's line: a
# little later than the line's time, more so on a loaded machine.
CHECK_LAG_MS = 10


def extended_limit(limit, iterations):
    """Replays the engine's end-of-iteration rules on its iteration lines (depth, elapsed hundredths, best move)
    and its " new=" lines, to find the time limit in force when it moved. The lines give time in whole
    hundredths and the tests read the clock a little later, so each test is taken the way that allows the most
    time; the first-third test, whose outcomes differ either way, is replayed both ways when the line's time
    does not decide it."""
    seen = {}

    def replay(k, limit, previous, instability):
        key = (k, limit, previous, instability)
        if key not in seen:
            seen[key] = limit
            while k < len(iterations):
                depth, hundredths, best, cut = iterations[k]
                k += 1
                if cut is not None:
                    # The engine printed the capture rule's cut, so it is known exactly.
                    limit, instability = cut, depth - 1
                    continue
                low, high = hundredths * 10, hundredths * 10 + 9 + CHECK_LAG_MS
                if depth <= 2:
                    previous = best
                    continue
                if low > limit:
                    break
                instability = instability + depth if best != previous else (2 * instability) // 3
                previous = best
                if high <= limit // 3:
                    continue
                early = replay(k, limit, previous, instability) if low <= limit // 3 else 0
                if instability != 0 and instability >= depth:
                    instability = depth // 2
                    limit = (limit * 5) // 4
                limit = max(early, replay(k, limit, previous, instability))
                break
            seen[key] = limit
        return seen[key]

    return replay(0, limit, None, 0)


def coordinates(text, white):
    """A move of a thinking line (Nb1-c3, e4xd5, e7-e8Q, O-O) as the coordinates xboard sends (b1c3, e1g1)."""
    if text.startswith("O-O"):
        rank = "1" if white else "8"
        return "e" + rank + ("c" if text.startswith("O-O-O") else "g") + rank
    squares = re.search(r"([a-h][1-8])[-x]([a-h][1-8])", text)
    return squares.group(1) + squares.group(2) if squares else text


# Pondering: after each of our moves, the reply its principal variation expected, against the reply that came.
predicted = hits = 0
expected_reply, pv = None, []

# Time use: from the moment the engine got its last line to its "move" line, against its budget.
worst = None
try:
    log = open(f"{out}/xboard-debug.txt", encoding="latin-1").read().splitlines()
except FileNotFoundError:
    log = []
ply, my, opp, mps, base, inc, score, last_score, last_in, iterations, progress = 1, 0, 0, 0, 0, 0, 0.0, 0.0, None, [], {}
last_move_in = None
for line in log:
    m = re.match(r"^(\d+) ([<>])first : (.*)$", line)
    if not m:
        continue
    stamp, direction, text = int(m.group(1)), m.group(2), m.group(3).strip()
    if direction == ">":
        last_in, iterations, progress = stamp, [], {}
        words = text.split()
        if expected_reply is not None and MOVE.match(text):
            predicted += 1
            hits += text == expected_reply
            expected_reply = None
        if text == "new":
            ply, score = 1, 0.0
        elif words[:1] == ["setboard"]:
            # The engine counts plies from the position's move number, as its time rule does.
            white = len(words) > 2 and words[2] == "w"
            fullmove = int(words[6]) if len(words) > 6 and words[6].isdigit() else 1
            ply = max(2 * (fullmove - 1) + 1 + (0 if white else 1), 3 if white else 4)
        elif words[:1] == ["time"]:
            my = int(words[1]) * 10
        elif words[:1] == ["otim"]:
            opp = int(words[1]) * 10
        elif words[:1] == ["level"]:
            mps = int(words[1])
            mins, _, secs = words[2].partition(":")
            base = int(mins) * 60000 + (int(secs) * 1000 if secs else 0)
            inc = int(float(words[3]) * 1000)
        elif MOVE.match(text):
            ply += 1
            last_move_in = text
    else:
        if text == last_move_in:
            # The engine echoes the move it got before it thinks about it. A ponder search that the move ended
            # may still print its last line before the echo; that line is not this move's.
            iterations, progress, last_move_in = [], {}, None
            continue
        thinking = re.match(r"^(\d+) ([-+]?\d+) (\d+) \d+ (\S+)", text)
        if thinking and "(" in text:
            # A new best root move within the iteration; the last one is the best at its end.
            progress[int(thinking.group(1))] = thinking.group(4)
        elif thinking:
            # The variation is read back from the table and may start with an older move than the best one.
            depth = int(thinking.group(1))
            best = progress.get(depth, thinking.group(4))
            iterations.append((depth, int(thinking.group(3)), best, None))
            pv = text.split()[4:]
            last_score = int(thinking.group(2)) / 100.0
        cut = re.match(r"^new=(\d+)$", text)
        if cut and iterations:
            iterations.append((iterations[-1][0], 0, None, int(cut.group(1))))
        if text.startswith("move "):
            # Castling names no squares: the side that moved comes from the ply count.
            white = ply % 2 == 1
            played = text[5:]
            if len(pv) >= 2 and coordinates(pv[0], white) == coordinates(played, white):
                expected_reply = coordinates(pv[1], not white)
            pv = []
        if text.startswith("move ") and last_in is not None:
            used = stamp - last_in
            # The panic rule reads the score of the engine's previous search.
            budget_ms = budget(ply, ply % 2 == 1, my, opp, mps, base, inc, score)
            if iterations:
                score = last_score
            allowed = extended_limit(budget_ms, iterations)
            over = used - allowed
            if worst is None or over > worst[0]:
                worst = (over, used, allowed, budget_ms, ply)
            ply += 1

print(f"games {len(games)}: our engine won {wins}, drew {draws}, lost {losses}")
if worst is not None:
    print(f"longest overrun of the time budget: {worst[0]} ms (used {worst[1]} ms of {worst[2]} ms, "
          f"first budget {worst[3]} ms, at ply {worst[4]})")
if predicted:
    print(f"ponder predictions: {hits} hits of {predicted} expected replies ({100 * hits // predicted}%)")
for fault in faults:
    print("FAIL:", fault)
sys.exit(1 if faults else 0)
