# Timing helpers of the side-by-side benchmarks (sourced): run OUT CMD... times
# one run into $folder/OUT as "wall cpu"; median reads numbers, prints theirs.
run() {
    local out=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$folder/t" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$folder/t" >>"$folder/$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
