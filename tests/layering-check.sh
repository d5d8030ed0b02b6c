#!/usr/bin/env bash
# The window's folders are layers: app -> filelist, convert, options -> shell -> platform (resources
# beside platform). Nothing includes app/, a folder includes only from layers below it (the three
# subsystems stand on one level, so none includes another), and converter/ and the window include
# nothing of each other, but for the converter's contract (converter/contract/), which the window
# includes: outcomes with their exit statuses and words, compression words, row options, the row mode's
# wire format and what is a TGA at all.
# Tests and benchmarks may reach anywhere.
#
# converter/ stands in rooms, each including only from the rooms below it, bottom first: contract, files,
# tga, tiff, run, cli. contract/ holds standard C++ only, and only files/ includes the system's headers
# (unistd.h, fcntl.h, sys/..., dirent.h, signal.h and their kin): every system call of the converter is
# behind that seam. The converter's own tests and its fuzzer reach any room.
#
# Every source file on disk is read, tracked by git or not yet, and an include counts however it is
# spelt: indented, "# include", relative ("../app/Form1.h") or in angle brackets (<app/Form1.h>).
#
#   tests/layering-check.sh [sources]      exit 0 when every include goes down, 1 when one does not
#
# In a git checkout the files git tracks or would track are read; in a folder that is none (a source
# tarball) every source file under it, but for build folders (any holding a CMakeCache.txt).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
in_checkout=false
if [ "$(git rev-parse --is-inside-work-tree 2>/dev/null)" = true ]; then
    in_checkout=true
    cd "$(git rev-parse --show-toplevel)"
fi

declare -A level=([platform]=0 [resources]=0 [shell]=1 [filelist]=2 [options]=2 [convert]=2 [app]=3)
# Folders outside the layers: the converter stands apart, the tests and benchmarks reach anywhere.
declare -A apart=([converter]=1 [tests]=1 [bench]=1)
# The converter's rooms, bottom first.
room_order=(contract files tga tiff run cli)
declare -A room_level=()
for i in "${!room_order[@]}"; do room_level[${room_order[$i]}]=$i; done
# The system's headers, which only files/ includes.
system_headers='^(unistd|fcntl|dirent|signal|pthread|malloc|locale|poll|spawn|termios|libgen|pwd|grp)\.h$|^csignal$|^sys/'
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
    elif [[ "$file" == converter/* ]] && [ -e "converter/$name" ]; then
        path="converter/$name" # the converter's rooms are included from converter/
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

# Sets room to the room a converter file stands in: converter/ROOM/..., or "any" for the converter's
# tests and fuzzer, or nothing for a file in no room.
converter_room() { # path below converter/
    room=""
    case "$1" in
        tests/* | fuzz/*) room=any ;;
        */*) [ -n "${room_level[${1%%/*}]+set}" ] && room="${1%%/*}" ;;
    esac
    return 0
}

check_converter_include() { # file, line, included name, quote or angle, the path it reaches
    local file="$1" line="$2" name="$3" kind="$4" path="$5" from to
    converter_room "${file#converter/}"
    from="$room"
    if [ "$kind" = angle ] && [[ "$name" =~ $system_headers ]] && [ "$from" != files ] && [ "$from" != any ]; then
        violation "$file:$line: <$name> is a system header: only converter/files/ calls the system"
    fi
    if [ "$from" = contract ] && [ "$kind" = angle ] && [[ "$name" == *.h ]]; then
        violation "$file:$line: contract/ holds standard C++ only, not <$name>"
    fi
    [[ "$path" == converter/* ]] && [ "$from" != any ] || return 0
    converter_room "${path#converter/}"
    to="$room"
    if [ -n "$to" ] && [ "$to" != any ] && [ "$from" != "$to" ] &&
        [ "${room_level[$from]}" -le "${room_level[$to]}" ]; then
        violation "$file:$line: $from/ may not include from $to/ (the rooms go up: ${room_order[*]})"
    fi
}

check_include() { # file, line, included name, quote or angle
    local file="$1" line="$2" name="$3" kind="$4" from="${1%%/*}" to
    reached_folder "$file" "$name" "$kind"
    [ "$from" = converter ] && check_converter_include "$file" "$line" "$name" "$kind" "$reached_path"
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

if $in_checkout; then
    sources="$(git ls-files -co --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx')"
else
    # Build folders (any holding a CMakeCache.txt) hold generated sources: they are left out.
    prune=(-path ./.git -prune -o)
    while IFS= read -r build; do
        prune+=(-path "./$build" -prune -o)
    done < <(find . -name CMakeCache.txt -printf '%h\n' | sed 's|^\./||')
    sources="$(find . "${prune[@]}" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \
        -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' \) -printf '%P\n' | sort)"
fi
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
    if [ "$from" = converter ]; then
        converter_room "${file#converter/}"
        if [ -z "$room" ]; then
            violation "$file: a converter source belongs in one of its rooms (${room_order[*]})"
            continue
        fi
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
