#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine_prefix.sh start|stop EMULATOR...
# start: makes the Wine prefix that the emulator command names (its last
# word is wine, the words before it its environment and setarch), waits
# until Wine has quite finished with it, so that no test starts a program in
# a prefix still being made (Wine's first start in a new prefix runs
# programs of its own in the background, which a program started meanwhile
# may not survive), and leaves one wine server running for the tests, and
# the helpers that Wine starts with the first program of a server (its
# desktop, its services), each with its descriptors on /dev/null: one that a
# test's program started would hold the test's pipes open long after the
# program ended.  A server still running for the prefix (a start without its
# stop: an interrupted run, or ctest --repeat, which repeats the start) is
# ended first, or the wait would last for ever.  stop: ends the server and
# its helpers.
set -euo pipefail
action=$1
shift
environment=("${@:1:$#-1}")
case "$action" in
start)
    "${environment[@]}" wineserver --kill </dev/null >/dev/null 2>&1 || true
    "$@" wineboot --init >/dev/null 2>&1
    "${environment[@]}" wineserver --wait
    "${environment[@]}" wineserver --persistent </dev/null >/dev/null 2>&1
    "$@" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    "${environment[@]}" wineserver --kill </dev/null >/dev/null 2>&1 || true
    ;;
esac
