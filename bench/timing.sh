# Sourced by the benchmark scripts: bash's own clock and the median of a figures file.

# time_ms FILE CMD...: appends the wall time of CMD in ms to FILE. The clock is bash's
# own (microseconds): a "$(date ...)" forks a subshell and a program, which on a small
# virtual machine added about 12 ms to every figure it framed.
time_ms() {
    local file=$1
    shift
    local start end
    start=${EPOCHREALTIME//[!0-9]/}
    "$@" >/dev/null 2>&1
    end=${EPOCHREALTIME//[!0-9]/}
    echo $(((end - start + 500) / 1000)) >>"$file"
}

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
