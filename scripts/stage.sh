# Sourced by the test and check commands: a header before each stage and, after it,
# its wall time and the CPU time of everything it ran (what tells its time on an
# idle machine of the same cores when this one is shared).
stage_cpu() { # CPU seconds of this shell's finished children, in hundredths
    local ticks
    ticks=$(awk '{ print $16 + $17 }' "/proc/$$/stat")
    echo $((ticks * 100 / $(getconf CLK_TCK)))
}

# stage NAME COMMAND...: runs the command (a program, not a shell function, so that
# its own errors stop it) between a header and a line with its times.
stage() {
    local name=$1 start cpu status=0
    shift
    start=${EPOCHREALTIME/./}
    cpu=$(stage_cpu)
    printf '\n==== %s\n' "$name"
    "$@" || status=$?
    local wall=$(((${EPOCHREALTIME/./} - start) / 1000000)) used=$((($(stage_cpu) - cpu) / 100))
    if [ "$status" -eq 0 ]; then
        printf '==== %s: done in %d s (CPU %d s)\n' "$name" "$wall" "$used"
    else
        printf '==== %s: FAILED (status %d) after %d s\n' "$name" "$status" "$wall"
        exit "$status"
    fi
}

# stage_header NAME: a header alone, for a last stage whose own summary must close
# the output.
stage_header() { printf '\n==== %s\n' "$1"; }
