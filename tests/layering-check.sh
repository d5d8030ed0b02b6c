#!/usr/bin/env bash
# The window's folders are layers: app -> filelist, convert, options -> shell -> platform. Nothing
# includes app/, a folder includes only from layers below it (and a subsystem from another subsystem
# only one way), and converter/ includes nothing of the window. Tests and benchmarks may reach anywhere.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

declare -A level=([platform]=0 [resources]=0 [shell]=1 [filelist]=2 [options]=2 [convert]=3 [app]=4)
status=0

while IFS=: read -r file line folder; do
    from="${file%%/*}"
    [ "$from" = "$folder" ] && continue
    if [ "$from" = converter ] || [ "$folder" = converter ]; then
        echo "$file:$line: converter/ and the window include nothing of each other ($folder/)"
        status=1
    elif [ -z "${level[$folder]+set}" ] || [ "${level[$from]}" -le "${level[$folder]}" ]; then
        echo "$file:$line: $from/ may not include from $folder/"
        status=1
    fi
done < <(git ls-files -- '*.cpp' '*.h' | grep -vE '(^|/)tests/|^bench/' |
         xargs grep -HnoE '^#include "[a-z]+/' | sed -E 's/#include "([a-z]+)\//\1/')

# Every window header is included by its folder, so the lines above see every dependency.
if bare=$(git ls-files -- '*.cpp' '*.h' | grep -vE '^converter/' | xargs grep -HnE '^#include "[^/]+"'); then
    echo "$bare" | sed 's/$/: include window headers by folder ("shell\/X.h")/'
    status=1
fi
[ "$status" -eq 0 ] && echo "layering: every include goes down a layer"
exit "$status"
