#!/usr/bin/env bash
# The window's folders are layers: app -> filelist, convert, options -> shell -> platform (resources
# beside platform). Nothing includes app/, a folder includes only from layers below it (the three
# subsystems stand on one level, so none includes another), and converter/ and the window include
# nothing of each other, but for the converter's contract (converter/contract/), which the window
# includes: outcomes with their exit statuses and words, compression words, row options, the row mode's
# wire format and what is a TGA at all.
# Tests and benchmarks may reach anywhere.
#
# Every source file on disk is read, tracked by git or not yet, and an include counts however it is
# spelt: indented, "# include", relative ("../app/Form1.h") or in angle brackets (<app/Form1.h>).
#
#   tests/layering-check.sh [checkout]     exit 0 when every include goes down, 1 when one does not,
#                                          2 when the folder is no git checkout
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
if [ "$(git rev-parse --is-inside-work-tree 2>/dev/null)" != true ]; then
    echo "layering: $root is not a git checkout, so its source files can't be told from others" >&2
    exit 2
fi
cd "$(git rev-parse --show-toplevel)"

declare -A level=([platform]=0 [resources]=0 [shell]=1 [filelist]=2 [options]=2 [convert]=2 [app]=3)
# Folders outside the layers: the converter stands apart, the tests and benchmarks reach anywhere.
declare -A apart=([converter]=1 [tests]=1 [bench]=1)
status=0

violation() {
    echo "$1"
    status=1
}

# Sets reached to the top folder a file's include reaches, or to nothing for a header of the system or
# a library. As the compiler looks, a quoted name is tried beside the including file first, then from
# the top.
reached_folder() { # including file, included name, quote or angle
    local file="$1" name="$2" kind="$3" path
    reached=""
    reached_path=""
    if [ "$kind" = quote ] && [ -e "${file%/*}/$name" ]; then
        path="${file%/*}/$name"
    elif [ -d "${name%%/*}" ] && [ "${name%%/*}" != "$name" ]; then
        path="$name"
    else
        return 0
    fi
    case "/$path/" in
        */./* | */../*) path="$(realpath -m --relative-to=. "$path")" ;;
    esac
    case "$path" in
        ../*) return 0 ;; # outside the checkout
    esac
    reached="${path%%/*}"
    reached_path="$path"
}

# The window's tests and the benchmarks; the converter's own tests stay apart from the window.
reaches_anywhere() { # file
    case "$1" in
        bench/* | tests/*) return 0 ;;
        converter/*) return 1 ;;
        */tests/*) return 0 ;;
    esac
    return 1
}

check_include() { # file, line, included name, quote or angle
    local file="$1" line="$2" name="$3" kind="$4" from="${1%%/*}" to
    reached_folder "$file" "$name" "$kind"
    to="$reached"
    local path="$reached_path"
    if [ "$kind" = quote ] && [ "$from" != converter ] && { [[ "$name" != */* ]] || [[ "$name" == .* ]]; }; then
        violation "$file:$line: include window headers by folder from the top (\"shell/X.h\"), not \"$name\""
    fi
    [ -n "$to" ] && [ "$from" != "$to" ] || return 0
    # The contract both sides include.
    case "$path" in
        converter/contract/*) [ "$from" != converter ] && return 0 ;;
    esac
    if [ "$from" = converter ] || { [ "$to" = converter ] && ! reaches_anywhere "$file"; }; then
        violation "$file:$line: converter/ and the window include nothing of each other ($from/ includes from $to/)"
    elif reaches_anywhere "$file"; then
        return 0
    elif [ -z "${level[$to]+set}" ]; then
        violation "$file:$line: $to/ is not a known layer; give it a level in tests/layering-check.sh"
    elif [ "${level[$from]}" -le "${level[$to]}" ]; then
        violation "$file:$line: $from/ may not include from $to/"
    fi
}

sources="$(git ls-files -co --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx')"
while IFS= read -r file; do
    [ -f "$file" ] || continue # listed by git but deleted on disk
    from="${file%%/*}"
    if [ "$from" = "$file" ]; then
        violation "$file: a source file belongs in a layer's folder"
        continue
    fi
    if [ -z "${level[$from]+set}" ] && [ -z "${apart[$from]+set}" ]; then
        violation "$file: $from/ is not a known layer; give it a level in tests/layering-check.sh"
        continue
    fi
    while IFS=: read -r line text; do
        if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            check_include "$file" "$line" "${BASH_REMATCH[1]}" quote
        elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            check_include "$file" "$line" "${BASH_REMATCH[1]}" angle
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done <<<"$sources"

[ "$status" -eq 0 ] && echo "layering: every include goes down a layer"
exit "$status"
