#!/bin/sh
# The likelihood analyses of this tree beside those of another commit, on the
# benchmark data sets: the ML search from a start tree and as launched (1 and
# 8 threads), the bootstrap, the model test, the clock test, the fit of a user
# tree and likelihood RelTime. Each build prints what its runs leave
# (bench/ml_results_cli.cpp: trees as Newick text with exact lengths, log
# likelihoods and scores with 21 digits, partitions, tables); the two
# printouts are compared and must be the same.
#
#   tools/likelihood/compare_ml_runs.sh [COMMIT [WORK_DIR]]
#
# COMMIT (default 3748453, the start of the branch) is cloned into WORK_DIR
# (default /tmp/zelk-ml-compare); a commit without bench/ml_results_cli.cpp
# gets tools/likelihood/ml_results_cli_start.cpp in its place (the thread
# interface of 3748453), a later commit keeps its own. Both are built as
# release trees. Needs Rscript with ape and phangorn for
# the data (tools/likelihood/make_bench_data.R). Exit status 0 when the
# printouts agree. The work folder is left for inspection; remove it by hand.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-3748453}
work=${2:-/tmp/zelk-ml-compare}
jobs=${JOBS:-4}
mkdir -p "$work"

# The data: 48 and 96 taxa x 2000 sites, GTR+G4 on a random rooted tree
# (t.nwk), and the neighbour-joining start of the searches (start.nwk).
for n in 48 96; do
    if [ ! -f "$work/d$n/start.nwk" ]; then
        Rscript "$here/tools/likelihood/make_bench_data.R" "$work/d$n" "$n" 2000
        Rscript "$here/tools/likelihood/make_search_start.R" "$work/d$n"
    fi
done

build() { # source tree, build tree
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BUILD_BENCH=ON \
        -DZELK_BUILD_TESTS=OFF -DZELK_WITH_GUI=OFF >"$2.configure.log"
    cmake --build "$2" -j "$jobs" --target ml_results_cli >"$2.build.log"
}

# The other commit, with the start form of the program.
if [ ! -d "$work/src" ]; then
    git clone -q "$here" "$work/src"
fi
git -C "$work/src" checkout -q -f "$commit"
if [ ! -f "$work/src/bench/ml_results_cli.cpp" ]; then
    cp "$here/bench/MLResultsPrint.h" "$work/src/bench/"
    cp "$here/tools/likelihood/ml_results_cli_start.cpp" "$work/src/bench/ml_results_cli.cpp"
fi
if ! grep -q ml_results_cli "$work/src/bench/CMakeLists.txt"; then
    printf '%s\n' 'add_executable(ml_results_cli ml_results_cli.cpp)' \
        'target_link_libraries(ml_results_cli PRIVATE zelk_divtime zelk_likelihood)' \
        >>"$work/src/bench/CMakeLists.txt"
fi
build "$work/src" "$work/before"
build "$here" "$work/after"

runs() { # program
    for t in 1 8; do
        for m in "search d96/a.phy d96/start.nwk $t 1" "search d48/a.phy d48/start.nwk $t 3" \
            "mltree d48/a.phy $t 3" "bootstrap d48/a.phy $t 10 7" "modeltest d48/a.phy d48/t.nwk $t" \
            "clocktest d96/a.phy d96/t.nwk $t" "analyze d96/a.phy d96/t.nwk $t" \
            "reltime d48/a.phy d48/t.nwk $t"; do
            echo "== $m"
            (cd "$work" && $1 $m)
        done
    done
    echo "== modeltest-thread d48/a.phy d48/t.nwk"
    (cd "$work" && $1 modeltest-thread d48/a.phy d48/t.nwk 1)
}

runs "$work/before/bench/ml_results_cli" >"$work/before.txt" 2>&1
runs "$work/after/bench/ml_results_cli" >"$work/after.txt" 2>&1
echo "before: $(wc -l <"$work/before.txt") lines, after: $(wc -l <"$work/after.txt") lines"
diff "$work/before.txt" "$work/after.txt" && echo "the printouts agree"
