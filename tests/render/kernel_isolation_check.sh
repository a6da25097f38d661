#!/bin/sh
# The kernel units built for a wide instruction set share nothing with the
# rest of the program: over the render engine's archive,
#  1. each wide unit (MEMBER=ENTRY) defines exactly one external symbol, its
#     level's entry table: no weak copy of an inline function of a header,
#     which the linker could pick for a caller on a processor without the
#     wide set (AddressSanitizer's one-byte ODR indicator of the table,
#     __odr_asan.<name>, is not code and is let through);
#  2. no weak function of any unit of the archive holds a wide instruction
#     (a VEX or EVEX encoding: a mnemonic starting with v, or an ymm, zmm or
#     mask register).
# Usage: kernel_isolation_check.sh NM OBJDUMP ARCHIVE MEMBER=ENTRY...
set -u
nm=$1 objdump=$2 archive=$3
shift 3
status=0

for pair in "$@"; do
    member=${pair%%=*} entry=${pair#*=}
    exported=$("$nm" -A -C -g --defined-only "$archive" 2>/dev/null |
        awk -v m="$member" '{ split($1, p, ":"); if (p[2] == m) { sub(/^[^ ]+ +[0-9a-f]* *[A-Za-z] /, ""); print } }' |
        grep -v '^__odr_asan\.')
    if [ -z "$exported" ]; then
        echo "FAIL: $member is not in $archive (or defines nothing)"
        status=1
    elif [ "$exported" != "$entry" ]; then
        echo "FAIL: $member defines more than its entry $entry:"
        echo "$exported" | sed 's/^/    /'
        status=1
    else
        echo "ok: $member defines $entry alone"
    fi
done

# The weak symbols of every unit, as "member symbol" lines.
weak=$("$nm" -A -g --defined-only "$archive" 2>/dev/null |
    awk '$(NF-1) ~ /^[WVu]$/ { split($1, p, ":"); print p[2], $NF }')
if [ -n "$weak" ]; then
    wide=$("$objdump" -d --no-show-raw-insn "$archive" 2>/dev/null | awk -v weak="$weak" '
        BEGIN { n = split(weak, w, "\n"); for (i = 1; i <= n; ++i) isWeak[w[i]] = 1 }
        /^[^ \t].*:[ \t]+file format/ { member = $1; sub(/:$/, "", member); next }
        /^[0-9a-f]+ <.*>:$/ { sym = $2; gsub(/^<|>:$/, "", sym); inWeak = ((member " " sym) in isWeak); next }
        inWeak && /^ +[0-9a-f]+:/ {
            line = $0; sub(/^ +[0-9a-f]+:[ \t]+/, "", line)
            if (line ~ /^v/ || line ~ /%[yz]mm|%k[0-7]/) { print member ": " sym ": " line; inWeak = 0 }
        }')
    if [ -n "$wide" ]; then
        echo "FAIL: weak functions with wide instructions:"
        echo "$wide" | sed 's/^/    /'
        status=1
    else
        echo "ok: $(echo "$weak" | wc -l) weak functions, none with a wide instruction"
    fi
fi
exit $status
