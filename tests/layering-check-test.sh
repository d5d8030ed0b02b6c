#!/usr/bin/env bash
# tests/layering-check.sh against a scratch copy of the sources, once clean and once with each kind
# of violation it must catch: it fails on every one and passes the clean copy.
#
#   tests/layering-check-test.sh [checkout]
set -euo pipefail
source_root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check="$source_root/tests/layering-check.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# git must not find a checkout above the scratch folder.
export GIT_CEILING_DIRECTORIES="$scratch"

# The clean copy: every source file on disk, committed in a checkout of its own.
clean="$scratch/clean"
mkdir "$clean"
(cd "$source_root" && git ls-files -co --exclude-standard -- '*.cpp' '*.h') |
    (cd "$source_root" && xargs cp --parents -t "$clean")
git -C "$clean" init -q
git -C "$clean" add -A
git -C "$clean" -c user.name=layering -c user.email=layering@localhost -c commit.gpgsign=false \
    commit -q -m "clean copy"

# Each case: its name, the change made in a copy of the clean one, the exit status and a line the
# check must print.
cases=(
    "clean copy|:|0|layering: every include goes down a layer"
    "a new file git does not track yet|printf '#include \"app/Form1.h\"\n' > shell/NotTracked.cpp|1|shell/NotTracked.cpp:1: shell/ may not include from app/"
    "a relative include|printf '#include \"../app/Form1.h\"\n' >> shell/ErrorReport.cpp|1|shell/ may not include from app/"
    "an indented include|printf '  #  include \"app/Form1.h\"\n' >> platform/Pointer.cpp|1|platform/ may not include from app/"
    "an include in angle brackets|printf '#include <filelist/FileList.h>\n' >> options/OutputPaths.cpp|1|options/ may not include from filelist/"
    "one subsystem including another|printf '#include \"options/OutputPaths.h\"\n' >> convert/RunDecisions.cpp|1|convert/ may not include from options/"
    "outside a checkout|rm -rf .git|2|is not a git checkout"
    "a folder with no layer|mkdir extra && printf '#include \"shell/ErrorReport.h\"\n' > extra/Extra.cpp|1|extra/ is not a known layer"
)

passed=0
failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name change expected_status expected_line <<<"$entry"
    copy="$scratch/case"
    rm -rf "$copy"
    cp -a "$clean" "$copy"
    (cd "$copy" && eval "$change")
    status=0
    output="$(bash "$check" "$copy" 2>&1)" || status=$?
    if [ "$status" -eq "$expected_status" ] && grep -qF -- "$expected_line" <<<"$output"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name: exit $status (expected $expected_status), output:"
        echo "$output" | sed 's/^/    /'
    fi
done
echo "layering check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
