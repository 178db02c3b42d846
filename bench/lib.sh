# Shared by the benchmark scripts: the end-to-end helpers (Xvfb, trayer,
# scratch folder) and readings of a running process.
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib.sh"

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }
hwm_mb() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Context switches per thread, as "tid count name" lines.
ctx() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(awk '/ctxt_switches/ { s += $2 } END { print s }' "$t"/status) $(tr ' ' _ <"$t"/comm)"; done; }
# Switches between two ctx readings, in all and (as "name count, ...") per busy thread.
switches() { join "$1" "$2" | awk '{ s += $4 - $2 } END { print s + 0 }'; }
busy_threads() { join "$1" "$2" | awk '$4 > $2 { printf "%s%s %d", sep, $3, $4 - $2; sep = ", " }'; }
