#!/usr/bin/env bash
# Builds and runs every test: a Release build, a Debug build (which also recomputes the board
# state after every move), an AddressSanitizer + UndefinedBehaviorSanitizer build and a ThreadSanitizer
# build for the search thread.
# Usage: ./run-tests.sh [release|debug|sanitize|thread ...]   (default: all four)
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# What a fresh Debian machine lacks: installed here when we may, else the exact command to run.
missing=()
command -v g++ >/dev/null || missing+=(g++)
command -v cmake >/dev/null || missing+=(cmake)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "missing: ${missing[*]}; install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(release debug sanitize thread)
for config in "${configs[@]}"; do
  case "$config" in
    release)  args=(-DCMAKE_BUILD_TYPE=Release) ;;
    debug)    args=(-DCMAKE_BUILD_TYPE=Debug) ;;
    sanitize) args=(-DCMAKE_BUILD_TYPE=Release "-DTOLVAR_SANITIZE=address,undefined") ;;
    thread)   args=(-DCMAKE_BUILD_TYPE=Release -DTOLVAR_SANITIZE=thread) ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  echo "=== $config build ==="
  cmake -S . -B "build-test/$config" -DTOLVAR_WERROR=ON "${args[@]}" >/dev/null
  cmake --build "build-test/$config" -j "$jobs"
  echo "=== $config tests ==="
  ctest --test-dir "build-test/$config" --output-on-failure -j "$jobs"
done
echo "All tests passed."
