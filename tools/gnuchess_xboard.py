#!/usr/bin/env python3
"""gnuchess in xboard mode, made safe to referee on a busy machine (tools/match.sh runs it in place of gnuchessx).

gnuchess echoes every move it is told as "N. move". When the echoes of an opening line come after xboard has sent
"go", xboard takes them for gnuchess's own moves (an illegal move, or a flag that falls at once). The echoes say
nothing xboard needs, so they are dropped. Interrupts are ignored, as gnuchess asks of xboard (sigint=0).
"""
import re
import signal
import subprocess
import sys

ECHO = re.compile(rb"^\d+\. [a-h][1-8][a-h][1-8]")

signal.signal(signal.SIGINT, signal.SIG_IGN)
engine = subprocess.Popen(["gnuchess", "--xboard"] + sys.argv[1:], stdout=subprocess.PIPE)
for line in iter(engine.stdout.readline, b""):
    if not ECHO.match(line):
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()
sys.exit(engine.wait())
