#!/usr/bin/env python3
"""Picks COUNT opening lines of 8 to 12 plies, spread over the ECO file, as the match's starting positions.
An optional OFFSET shifts the picks, so that matches run side by side start from different lines."""
import re
import sys

source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
offset = int(sys.argv[4]) if len(sys.argv) > 4 else 0
entries = re.split(r"\n\n(?=\[ECO)", open(source, encoding="latin-1").read())
lines = []
for entry in entries:
    parts = entry.strip().split("\n\n", 1)
    if not entry.startswith("[ECO") or len(parts) < 2:
        continue
    plies = [t for t in parts[1].split() if not re.fullmatch(r"\d+\.", t) and t != "*"]
    if 8 <= len(plies) <= 12:
        lines.append(entry.strip())
step = max(1, len(lines) // max(count, 1))
with open(target, "w") as f:
    for entry in lines[offset % step::step][:count]:
        f.write(entry + "\n\n")
