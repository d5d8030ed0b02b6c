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
    "a folder with no layer|mkdir extra && printf '#include \"shell/ErrorReport.h\"\n' > extra/Extra.cpp|1|extra/ is not a known layer"
    "the window including the converter beyond its contract|printf '#include \"converter/run/Conversion.h\"\n' >> convert/RunDecisions.cpp|1|converter/ and the window include nothing of each other (convert/ includes from converter/)"
    "a converter room including a room above it|printf '#include \"run/Conversion.h\"\n' >> converter/files/PathNames.cpp|1|files/ may not include from run/"
    "the contract including a room|printf '#include \"files/System.h\"\n' >> converter/contract/Outcomes.h|1|contract/ may not include from files/"
    "the contract including more than standard C++|printf '#include <tiffio.h>\n' >> converter/contract/Compression.h|1|contract/ holds standard C++ only, not <tiffio.h>"
    "a system header outside files/|printf '#include <unistd.h>\n' >> converter/run/Batch.cpp|1|<unistd.h> is a system header: only converter/files/ calls the system"
    "a sys/ header outside files/|printf '#  include <sys/stat.h>\n' >> converter/tiff/TiffWriter.cpp|1|<sys/stat.h> is a system header"
    "a converter source in no room|printf 'int loose;\n' > converter/Loose.cpp|1|converter/Loose.cpp: a converter source belongs in one of its rooms"
    "outside a checkout, clean|rm -rf .git|0|layering: every include goes down a layer"
    "outside a checkout, an include upward|rm -rf .git && printf '#include \"cli/Cli.h\"\n' >> converter/tiff/StripQueue.cpp|1|tiff/ may not include from cli/"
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
