#!/usr/bin/env python3
"""Analysis for a long time, as a person at a GUI would do it, with every reply timed and every counter checked.

    tools/analysis-soak.py [--protocol xboard|uci] [--minutes M] [--every S] [--threads N] [--multipv K]
                           [--engine PATH] [--positions EPD] [--long] [--log FILE]

Every S seconds (default 10) the script sets a new position (setboard / position fen), and within the cycle plays a
move the engine shows, takes it back (xboard undo; UCI sets the position again), leaves a root move out and takes
it back (exclude / include; UCI go searchmoves), asks for the status ('.' / isready) and stops the analysis (exit /
stop). With --long it starts one endless search instead ('go infinite' in UCI, 'analyze' in xboard) and stops it
after M minutes.

Checked, and counted as faults:
- every answer arrives within --reply seconds (default 1): pong, stat01, readyok, bestmove after stop;
- within one search, neither the nodes nor the time of the lines it prints ever goes backwards, and neither is
  negative (the counters run past 2^31 in a long search);
- UCI: exactly one bestmove per go, a legal-looking move;
- the engine is still running at the end, and exits with status 0 after quit.
The engine's resident memory is sampled every cycle; the summary gives it at the start (after the first cycle),
at the end and at its peak. The last line is "analysis: ... faults N"; the exit status is 1 when N > 0.
"""
import argparse
import os
import queue
import re
import subprocess
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--protocol", choices=["xboard", "uci"], default="xboard")
parser.add_argument("--minutes", type=float, default=30)
parser.add_argument("--every", type=float, default=10)
parser.add_argument("--threads", type=int, default=2)
parser.add_argument("--multipv", type=int, default=3)
parser.add_argument("--reply", type=float, default=1.0)
parser.add_argument("--engine", default="build/wbtolvar")
parser.add_argument("--positions", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "data",
                                                        "bratko-kopec.epd"))
parser.add_argument("--long", action="store_true")
parser.add_argument("--log", default=None)
args = parser.parse_args()

START_FENS = ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
              "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
              "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"]
fens = []
try:
    for line in open(args.positions):
        fields = line.split()
        if len(fields) >= 4:
            fens.append(" ".join(fields[:4]) + " 0 1")
except OSError:
    pass
fens = fens or START_FENS

faults = []
log = open(args.log, "w") if args.log else None


def fault(text):
    faults.append(text)
    print("FAULT:", text, flush=True)


engine = subprocess.Popen([os.path.realpath(args.engine)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, bufsize=1, cwd=os.path.dirname(os.path.realpath(args.engine)))
lines = queue.Queue()


def reader():
    for line in engine.stdout:
        lines.put((time.monotonic(), line.rstrip("\n")))
    lines.put((time.monotonic(), None))


threading.Thread(target=reader, daemon=True).start()


def send(command):
    if log:
        log.write(f"> {command}\n")
    engine.stdin.write(command + "\n")
    engine.stdin.flush()


class Search:
    """The counters one search has printed so far."""

    def __init__(self):
        self.nodes = -1
        self.ms = -1
        self.depth = 0
        self.lines = 0
        self.first_move = None
        self.root_moves = set()  # the first moves of the lines shown

    def see(self, nodes, ms, what, depth=0):
        global search
        if restarting and depth < self.depth:
            # A command that restarts the search was sent and not yet answered: the lines before the answer come
            # from the old search, then from the new one, which begins again at a low depth.
            search = Search()
            search.see(nodes, ms, what, depth)
            return
        self.depth = max(self.depth, depth)
        if nodes < 0 or ms < 0:
            fault(f"negative counter: {what}")
        if nodes < self.nodes or ms < self.ms:
            fault(f"a counter went backwards (nodes {self.nodes} -> {nodes}, ms {self.ms} -> {ms}): {what}")
        self.nodes, self.ms = max(nodes, self.nodes), max(ms, self.ms)
        self.lines += 1


restarting = False
search = Search()
stats = {"lines": 0, "searches": 0, "cycles": 0, "max_nodes": 0}
latency = {}
XB_LINE = re.compile(r"^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(.*)$")
XB_MOVE = re.compile(r"([a-h][1-8])[-x]([a-h][1-8])(?:=?([QRBNqrbn]))?")


def take(line):
    """Counts one line of the engine; returns it."""
    global search
    stats["lines"] += 1
    if args.protocol == "xboard":
        m = XB_LINE.match(line)
        if m:
            search.see(int(m[4]), int(m[3]) * 10, line, int(m[1]))
            pv = XB_MOVE.search(m[5])
            if pv and search.first_move is None:
                search.first_move = pv[1] + pv[2] + (pv[3] or "").lower()
            stats["max_nodes"] = max(stats["max_nodes"], int(m[4]))
        elif line.startswith("stat01:"):
            f = line.split()
            search.see(int(f[2]), int(f[1]) * 10, line, int(f[3]))
    elif line.startswith("info ") and " nodes " in line:
        words = line.split()
        nodes = int(words[words.index("nodes") + 1])
        ms = int(words[words.index("time") + 1]) if "time" in words else search.ms
        search.see(nodes, ms, line)
        stats["max_nodes"] = max(stats["max_nodes"], nodes)
        if "pv" in words and words.index("pv") + 1 < len(words):
            search.root_moves.add(words[words.index("pv") + 1])
            if search.first_move is None:
                search.first_move = words[words.index("pv") + 1]
    return line


def wait_for(predicate, what, limit=None):
    """Reads lines until one matches; a reply later than `limit` seconds (default --reply) is a fault."""
    limit = args.reply if limit is None else limit
    asked = time.monotonic()
    while True:
        try:
            at, line = lines.get(timeout=max(limit, 5.0) + 25.0)
        except queue.Empty:
            fault(f"no answer to {what} within {limit + 30:.0f} s")
            return None
        if line is None:
            fault(f"the engine ended while waiting for {what}")
            sys.exit(report())
        if log:
            log.write(f"< {line}\n")
        take(line)
        if predicate(line):
            delay = at - asked
            latency[what] = max(latency.get(what, 0.0), delay)
            if delay > limit:
                fault(f"{what} answered after {delay:.2f} s")
            return line


def drain(seconds):
    """Reads what comes for this long."""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        try:
            _, line = lines.get(timeout=left)
        except queue.Empty:
            return
        if line is None:
            fault("the engine ended")
            sys.exit(report())
        if log:
            log.write(f"< {line}\n")
        take(line)


def memory_kb():
    try:
        for row in open(f"/proc/{engine.pid}/status"):
            if row.startswith("VmRSS:"):
                return int(row.split()[1])
    except OSError:
        pass
    return 0


memory = []
pings = 0


def barrier():
    """Everything before this point is answered: a new search starts counting from here."""
    global pings, search, restarting
    pings += 1
    restarting = True
    if args.protocol == "xboard":
        send(f"ping {pings}")
        wait_for(lambda l: l == f"pong {pings}", "ping")
    else:
        send("isready")
        wait_for(lambda l: l == "readyok", "isready")
    restarting = False
    search = Search()
    stats["searches"] += 1


def report():
    mem = ""
    if memory:
        mem = f"; memory MB start {memory[0] / 1024:.1f} end {memory[-1] / 1024:.1f} peak {max(memory) / 1024:.1f}"
    slowest = ", ".join(f"{k} {v * 1000:.0f} ms" for k, v in sorted(latency.items()))
    print(f"analysis ({args.protocol}, threads {args.threads}, multipv {args.multipv}"
          f"{', one long search' if args.long else ''}): {stats['cycles']} cycles, {stats['searches']} searches, "
          f"{stats['lines']} lines, largest node count {stats['max_nodes']}; slowest answers: {slowest}{mem}; "
          f"faults {len(faults)}", flush=True)
    return 1 if faults else 0


def uci_stop():
    global search
    send("stop")
    line = wait_for(lambda l: l.startswith("bestmove"), "bestmove after stop")
    if line is not None and not re.match(r"^bestmove ([a-h][1-8][a-h][1-8][qrbn]?|0000)( ponder \S+)?$", line):
        fault(f"bad bestmove line: {line}")
    # Exactly one bestmove: nothing more comes for this go.
    extra = []
    end = time.monotonic() + 0.3
    while time.monotonic() < end:
        try:
            _, l = lines.get(timeout=0.05)
        except queue.Empty:
            continue
        if l is None:
            break
        take(l)
        if l.startswith("bestmove"):
            extra.append(l)
    if extra:
        fault(f"more than one bestmove for one go: {extra}")
    return line.split()[1] if line else None


# Set-up.
if args.protocol == "xboard":
    send("xboard")
    send("protover 2")
    wait_for(lambda l: l.startswith("feature ") and "done=1" in l, "protover", 5)
    for c in ["post", f"cores {args.threads}", f"option MultiPV={args.multipv}", "force"]:
        send(c)
else:
    send("uci")
    wait_for(lambda l: l == "uciok", "uci", 5)
    send(f"setoption name Threads value {args.threads}")
    send(f"setoption name MultiPV value {args.multipv}")
    send("ucinewgame")
barrier()

deadline = time.monotonic() + args.minutes * 60
n = 0
if args.long:
    # A rich middle game: a position with a quick mate would end the deepening early and leave the search idle.
    if args.protocol == "xboard":
        send(f"setboard {START_FENS[1]}")
        send("analyze")
    else:
        send(f"position fen {START_FENS[1]}")
        send("go infinite")
    while time.monotonic() < deadline:
        drain(min(args.every, deadline - time.monotonic()))
        memory.append(memory_kb())
        stats["cycles"] += 1
        if args.protocol == "xboard":
            send(".")
            wait_for(lambda l: l.startswith("stat01:"), "stat01")
    if args.protocol == "xboard":
        send("exit")
        barrier()
    else:
        uci_stop()
else:
    while time.monotonic() < deadline:
        fen = fens[n % len(fens)]
        n += 1
        step = args.every / 6
        if args.protocol == "xboard":
            send(f"setboard {fen}")
            send("analyze")
            barrier()
            drain(step)
            move = search.first_move
            if move:
                send(move)
                barrier()
                drain(step)
                send("undo")
                barrier()
            drain(step)
            if move:
                send(f"exclude {move}")
                barrier()
                drain(step)
                send(f"include {move}")
                barrier()
            send(".")
            wait_for(lambda l: l.startswith("stat01:"), "stat01")
            drain(step)
            send("exit")
            barrier()
        else:
            send(f"position fen {fen}")
            send("go infinite")
            drain(step)
            send("isready")
            wait_for(lambda l: l == "readyok", "isready while searching")
            drain(step)
            best = uci_stop()
            shown = search.root_moves
            search = Search()
            stats["searches"] += 1
            if best and best != "0000":
                send(f"position fen {fen} moves {best}")
                send("go infinite")
                drain(step)
                uci_stop()
                search = Search()
                stats["searches"] += 1
                # Back to the position (a take-back), leaving out the move just tried: the other lines' moves.
                others = sorted(shown - {best}) or [best]
                send(f"position fen {fen}")
                send("go infinite searchmoves " + " ".join(others))
                drain(step / 2)
                uci_stop()
                search = Search()
                stats["searches"] += 1
            barrier()
        memory.append(memory_kb())
        stats["cycles"] += 1

send("quit")
try:
    status = engine.wait(timeout=10)
    if status != 0:
        fault(f"the engine exited with status {status}")
except subprocess.TimeoutExpired:
    fault("the engine did not end after quit")
    engine.kill()
sys.exit(report())
