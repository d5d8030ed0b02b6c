#!/usr/bin/env bash
# Whether the Windows converter writes the same bytes as the Linux one: every TGA of the tests' data, of the
# fuzzer's seeds and of samples/, converted in each compression by both (the Windows one under wine), each
# result compared byte for byte, and each refusal by its message.
#
#   converter/tests/same-bytes-windows.sh LINUX_CONVERTER WINDOWS_CONVERTER_EXE
#
# WINEPREFIX is wine's own, as ever. Exits 0 when every result and refusal is the same on both.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 LINUX_CONVERTER WINDOWS_CONVERTER_EXE" >&2; exit 2; }
linux="$(realpath "$1")"
windows="$(realpath "$2")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One folder of inputs, each named by where it came from, so that the two converters read the same files.
mkdir "$work/in"
while IFS= read -r -d '' tga; do
    name="${tga#"$root"/}"
    cp "$tga" "$work/in/${name//\//--}"
done < <(find "$root/converter/tests/data" "$root/converter/fuzz/corpus" "$root/samples" -name '*.tga' -print0)
inputs=$(find "$work/in" -name '*.tga' | wc -l)

# Wine's Z: drive is the machine's root.
same=0 refusedAlike=0 differ=0
for method in none lzw deflate packbits zstd; do
    status=0
    "$linux" -out tiff -c "$method" -j 1 -d "$work/linux-$method" "$work/in" 2>"$work/linux-$method.err" || status=$?
    wstatus=0
    WINEDEBUG=-all wine "$windows" -out tiff -c "$method" -j 1 -d "Z:$work/windows-$method" "Z:$work/in" \
        2>"$work/windows-$method.err" || wstatus=$?
    if [ "$status" != "$wstatus" ]; then
        echo "-c $method: exit status $status on Linux, $wstatus on Windows"
        differ=$((differ + 1))
    fi
    # A refusal names its input by the path given: the same once the drive is taken off.
    if ! diff <(sed 's|Z:/|/|' "$work/windows-$method.err") "$work/linux-$method.err"; then
        echo "-c $method: the refusals differ (< Windows, > Linux)"
        differ=$((differ + 1))
    else
        refusedAlike=$((refusedAlike + $(grep -c '\.tga: ' "$work/linux-$method.err" || true)))
    fi
    for tga in "$work"/in/*.tga; do
        name="$(basename "${tga%.tga}").tiff"
        a="$work/linux-$method/$name" b="$work/windows-$method/$name"
        if [ ! -e "$a" ] && [ ! -e "$b" ]; then
            continue
        elif [ -e "$a" ] && [ -e "$b" ] && cmp -s "$a" "$b"; then
            same=$((same + 1))
        else
            echo "-c $method: $name differs"
            differ=$((differ + 1))
        fi
    done
done
echo "$inputs inputs, 5 compressions: $same results the same, $refusedAlike refusals alike, $differ differences"
[ "$differ" -eq 0 ]
