#!/usr/bin/env bash
# Speed of printing text, measured side by side on this machine as whole
# processes: `kvprint --text` on a plain text file of PAGES pages of 60
# lines against Ghostscript turning the same text, set in 10-point Helvetica
# by a PostScript program, into PCL XL at 600 dpi (gs -sDEVICE=pxlcolor
# -r600); then `kvprint --pages 1` against `--pages PAGES` for the sample
# document. Each is run RUNS times; the medians of wall time, CPU
# time (user and system) and peak memory are given for 1 page and for PAGES
# pages. The cost of each further page is the median, over the rounds, of
# the difference between the PAGES-page run and the 1-page run of the same
# round: the runs of all eight commands take turns, so the two runs of a round
# share the machine's state, and a start-up slowed by load in one round does
# not move the figure. kvprint starts in about 10 ms and prints a page of
# text in about 0.1 ms, so PAGES defaults to 1000, where the pages rather than
# the start-up fill the run. The machine's load is given before and after.
#
#   scripts/text-speed.sh [BUILD_DIR [PAGES [RUNS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
pages="${2:-1000}"
runs="${3:-7}"
kvprint="$build/tools/kvprint/kvprint"
[[ -x "$kvprint" ]] || { echo "text-speed: no kvprint in $build" >&2; exit 1; }
command -v gs >/dev/null || { echo "text-speed: Ghostscript (gs) is not installed" >&2; exit 1; }
[[ "$pages" =~ ^[0-9]+$ && "$pages" -ge 2 && "$pages" -le 9999 ]] || {
    echo "text-speed: PAGES is 2 to 9999" >&2
    exit 2
}
[[ "$runs" =~ ^[0-9]+$ && "$runs" -ge 1 ]] || { echo "text-speed: RUNS is a count" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export KV_ROOT="$work/root"
mkdir -p "$KV_ROOT"

# N pages of 60 lines of words, at most 75 characters a line, the same for
# every N (the first pages of a longer text are the shorter one).
make_text() {
    awk -v pages="$1" 'BEGIN {
        n = split("the printer driver sends each page as a stream of commands and fonts with outlines " \
            "that arrive once before their first use while images travel in blocks rows text runs " \
            "character positions", words, " ")
        seed = 12345
        for (p = 0; p < pages; ++p) {
            if (p > 0) printf "\f"
            for (l = 0; l < 60; ++l) {
                line = ""
                while (1) {
                    seed = (seed * 1103515245 + 12345) % 2147483648
                    w = words[int(seed / 65536) % n + 1]
                    if (length(line) + 1 + length(w) > 75) break
                    line = line == "" ? w : line " " w
                }
                print line
            }
        }
    }'
}

# The same text as a PostScript program: each line shown in 10-point
# Helvetica, 12 points apart from the top of a Letter page, a page for each
# form feed.
make_postscript() {
    printf '%%!PS-Adobe-3.0\n/Helvetica findfont 10 scalefont setfont\n'
    printf '/L { 36 exch moveto show } bind def\n'
    awk 'BEGIN { RS = "\f"; y = 0 }
        {
            y = 756
            n = split($0, lines, "\n")
            for (i = 1; i <= n; ++i) {
                if (i == n && lines[i] == "") break
                s = lines[i]
                gsub(/\\/, "\\\\", s); gsub(/\(/, "\\(", s); gsub(/\)/, "\\)", s)
                printf "(%s) %d L\n", s, y
                y -= 12
            }
            print "showpage"
        }'
}

# The eight commands, each run once a round, RUNS rounds: a machine whose
# speed drifts during the measurement weighs on every command alike. Each
# run starts with no output of an earlier run left behind and nothing of it
# still on its way to the disk: removing the earlier file and writing out
# what the tool before left in memory belong to neither run. A line of
# results a run: the command's number, wall s, user s, system s, peak KB and
# the size of its output.
# Both leave a new file's bytes to the system's writeback (kvprint makes a
# file it replaces durable first). The last pair runs Ghostscript again
# followed by a flush of its file, for the cost of a file on the disk.
names=("kvprint --text" "gs pxlcolor 600 dpi" "kvprint --pages (sample)" "gs pxlcolor, file synced")
command_line() {
    case "$1" in
        0) args=("$kvprint" --text "$work/one.txt" --output "$work/out.pxl") ;;
        1) args=("$kvprint" --text "$work/many.txt" --output "$work/out.pxl") ;;
        2) args=(gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pxlcolor -r600 -sOutputFile="$work/out.pxl" "$work/one.ps") ;;
        3) args=(gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pxlcolor -r600 -sOutputFile="$work/out.pxl" "$work/many.ps") ;;
        4) args=("$kvprint" --pages 1 --output "$work/out.pxl") ;;
        5) args=("$kvprint" --pages "$pages" --output "$work/out.pxl") ;;
        6 | 7)
            local input="$work/one.ps"
            [[ "$1" == 7 ]] && input="$work/many.ps"
            args=(sh -c 'gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pxlcolor -r600 -sOutputFile="$1" "$2" && sync -d "$1"'
                gs-synced "$work/out.pxl" "$input")
            ;;
    esac
}

measure_all() {
    local round command args
    for ((round = 0; round < runs; ++round)); do
        for command in 0 1 2 3 4 5 6 7; do
            command_line "$command"
            rm -f "$work/out.pxl"
            sync
            {
                TIMEFORMAT='%3R %3U %3S'
                time /usr/bin/time -f '%M' -o "$work/memory" "${args[@]}" >/dev/null 2>"$work/errors"
            } 2>"$work/time" || {
                echo "text-speed: failed: ${names[command / 2]}" >&2
                cat "$work/errors" >&2
                exit 1
            }
            echo "$command $(cat "$work/time") $(cat "$work/memory") $(stat -c %s "$work/out.pxl")"
        done
    done
}

# The medians of each command: a line each, wall s, CPU s, peak KB, size.
medians() {
    awk '
        function median(list,   a, n, i, j, t) {
            n = split(list, a, " ")
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        {
            wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " ($3 + $4); mem[$1] = mem[$1] " " $5; size[$1] = $6
            # Odd commands are the N-page runs: each follows its 1-page run.
            if ($1 % 2 == 1) {
                dwall[$1] = dwall[$1] " " ($2 - lastWall); dcpu[$1] = dcpu[$1] " " ($3 + $4 - lastCpu)
            }
            lastWall = $2; lastCpu = $3 + $4
        }
        END {
            for (c = 0; c < 8; ++c)
                printf "%.4f %.4f %d %d %.4f %.4f\n", median(wall[c]), median(cpu[c]), median(mem[c]), size[c],
                    c % 2 ? median(dwall[c]) : 0, c % 2 ? median(dcpu[c]) : 0
        }'
}

# One line of the table: 1 page and N pages, and each further page.
report() {
    local name="$1" one="$2" many="$3"
    read -r w1 c1 m1 _ <<<"$one"
    read -r _ _ mn size dw dc <<<"$many"
    awk -v name="$name" -v n="$pages" -v w1="$w1" -v c1="$c1" -v m1="$m1" -v dw="$dw" -v dc="$dc" -v mn="$mn" \
        -v size="$size" 'BEGIN {
        printf "%-24s %8.0f %8.0f %10.3f %10.3f %8.1f %8.1f %10.2f\n", name, w1 * 1000, c1 * 1000,
            dw * 1000 / (n - 1), dc * 1000 / (n - 1), m1 / 1024, mn / 1024, size / 1048576
    }'
}

make_text 1 >"$work/one.txt"
make_text "$pages" >"$work/many.txt"
make_postscript <"$work/one.txt" >"$work/one.ps"
make_postscript <"$work/many.txt" >"$work/many.ps"

echo "text-speed: $pages pages of 60 lines, $runs rounds of every command, medians; $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
mapfile -t results < <(measure_all | medians)
printf '%-24s %8s %8s %10s %10s %8s %8s %10s\n' "" "1 page" "" "each further page" "" "peak memory" "" "job of N"
printf '%-24s %8s %8s %10s %10s %8s %8s %10s\n' "" "wall ms" "CPU ms" "wall ms" "CPU ms" "1 MB" "N MB" "MB"
for i in 0 1 2 3; do
    report "${names[i]}" "${results[2 * i]}" "${results[2 * i + 1]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
