#!/bin/sh
# Renders a manual page as man(1) does and fails on any warning groff gives about it.
set -eu
warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { printf '%s\n' "$warnings"; exit 1; }
