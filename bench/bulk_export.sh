#!/usr/bin/env bash
# Bulk work on a whole archive in the proportions of a game's gta3.img (723
# dictionaries, 7,828 textures of the kinds a game holds, 138 MB), timed as
# a user runs it, whole processes from the shell's clock:
#   - texrigger --export-all PATH - DIR as TGA and as PNG with --jobs 1, 2,
#     4, 8 and every processor (when that is another number), the median of
#     RUNS each, with the speed-up over --jobs 1 and its aim: at least
#     0.6 x min(processors, 8) for PNG on every processor;
#   - that every run wrote the same files, byte for byte, and the same
#     messages in the same order as --jobs 1;
#   - the syncs (fsync, fdatasync, sync_file_range, ...) of one export on
#     every processor, counted by strace -f -c when strace is there;
#   - texrigger --import-folder of a part of the PNG export back into a
#     fresh copy of the archive (every IMPORT_EVERYth dictionary's folder,
#     80 unless set: the import codes every texture anew, some 45 ms each on
#     one processor, so the whole export takes minutes), with --jobs N when
#     texrigger --help lists it for --import-folder, else once, saying that
#     it takes no --jobs;
#   - ImageMagick's convert (Debian's, /usr/bin/convert) turning the same
#     pictures from DDS files into PNG files, a process per file on every
#     processor (DXT textures as their DXT blocks, the other kinds as
#     32-bit pixels; written by bulk_export_fixture outside the timing),
#     and our PNG export on every processor over it (below 1 we are faster).
# Installs nothing: scripts/install-deps.sh bench brings ImageMagick and
# strace is Debian's strace package. About 5 minutes on 15 processors with
# RUNS=3, most of it the PNG export on one thread.
# BUILD_DIR is a Release build with TR_BENCH=ON and TR_GUI=ON (the default;
# the picture commands are in the window module).
# Usage: bench/bulk_export.sh [BUILD_DIR] [RUNS]   (default build-bench, 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
runs=${2:-3}
every=${IMPORT_EVERY:-80}
bin=$build/bin
if [[ ! -e $build/lib/texrigger/texrigger-window.so ]]; then
  # The picture commands live in the window module, built only with TR_GUI.
  echo "bulk_export.sh: $build has no texrigger-window module; build with TR_GUI=ON (the default):" >&2
  echo "  cmake -S . -B build-bench-gui -G Ninja -DCMAKE_BUILD_TYPE=Release -DTR_BENCH=ON -DTR_TESTS=OFF" >&2
  exit 2
fi
work=$build/bulk-export
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
procs=$(nproc)
counts=(1 2 4 8)
[[ " ${counts[*]} " == *" $procs "* ]] || counts+=("$procs")
failed=0

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$bin/bulk_export_fixture" archive "$work/gta3.dir"

# Wall seconds of one run of the command, its output kept in run.out and
# run.err; a run that fails is said.
wall() {
  local start=$EPOCHREALTIME rc=0
  "$@" >run.out 2>run.err || rc=$?
  ((rc == 0)) || echo "  exit $rc: $* ($(head -c 300 run.err))" >&2
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
# The median and the best of a list of seconds.
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f\n", v[int((NR + 1) / 2)], v[1] }'; }

# Sync calls of one run of the command, counted by strace; "-" without it.
syncs() {
  if ! command -v strace >/dev/null 2>&1; then echo "-"; return; fi
  strace -f -c -o strace.txt -e trace=fsync,fdatasync,sync,syncfs,sync_file_range,msync "$@" >/dev/null 2>&1 || true
  awk 'NF >= 5 && $NF != "total" && $1 ~ /^[0-9.]+$/ { n += $4 } END { print n + 0 }' strace.txt
}

declare -A median
for format in tga png; do
  echo "== texrigger --export-all gta3.dir - DIR --format $format (median of $runs, best)"
  for n in "${counts[@]}"; do
    times=()
    for ((i = 0; i < runs; i++)); do
      rm -rf out
      times+=("$(wall "$bin/texrigger" --export-all gta3.dir - out --format "$format" --jobs "$n")")
      if ((i == 0)); then
        if ((n == 1)); then
          rm -rf "ref-$format"; mv out "ref-$format"; mv run.out "ref-$format.out"; mv run.err "ref-$format.err"
          same="the reference"
        elif diff -r -q "ref-$format" out >/dev/null && cmp -s run.out "ref-$format.out" &&
          cmp -s run.err "ref-$format.err"; then
          same="files and messages as --jobs 1"
        else
          same="DIFFERENT FROM --jobs 1"; failed=1
        fi
      fi
    done
    read -r med best < <(printf '%s\n' "${times[@]}" | stats)
    median[$format-$n]=$med
    awk -v n="$n" -v m="$med" -v b="$best" -v one="${median[$format-1]}" -v same="$same" 'BEGIN {
      printf "  --jobs %-3s %8.2f s  (best %6.2f)  speed-up %5.2f  %s\n", n, m, b, one / m, same }'
  done
  rm -rf out
  echo "  syncs of one run with --jobs $procs: $(syncs "$bin/texrigger" --export-all gta3.dir - out --format "$format" --jobs "$procs")"
  rm -rf out
done
awk -v p="$procs" -v one="${median[png-1]}" -v all="${median[png-$procs]}" 'BEGIN {
  aim = 0.6 * (p < 8 ? p : 8)
  printf "PNG speed-up on every processor: %.2f (aim: at least %.1f = 0.6 x min(%d, 8))\n", one / all, aim, p }'

echo "== texrigger --import-folder gta3.dir - DIR (every ${every}th dictionary of the PNG export; median of $runs)"
rm -rf import-set && mkdir import-set
k=0; pictures=0
for folder in ref-png/*/; do
  # From the (every)th on: the first folder is the big dictionary's.
  if ((++k % every == 0)); then
    cp -r "$folder" import-set/
    pictures=$((pictures + $(find "$folder" -type f | wc -l)))
  fi
done
echo "  $(find import-set -mindepth 1 -maxdepth 1 | wc -l) dictionaries, $pictures pictures"
fresh() { rm -rf import; mkdir import; cp gta3.dir gta3.img import/; }
if "$bin/texrigger" --help | grep -E -q -- '--import-folder.*--jobs'; then
  jobs=("${counts[@]}")
else
  jobs=(none)
  echo "  (texrigger --help lists no --jobs for --import-folder: it ignores N, so it runs once)"
fi
for n in "${jobs[@]}"; do
  times=()
  for ((i = 0; i < runs; i++)); do
    fresh
    if [[ $n == none ]]; then
      times+=("$(wall "$bin/texrigger" --import-folder import/gta3.dir - import-set)")
    else
      times+=("$(wall "$bin/texrigger" --import-folder import/gta3.dir - import-set --jobs "$n")")
    fi
  done
  read -r med best < <(printf '%s\n' "${times[@]}" | stats)
  median[import-$n]=$med
  first=${jobs[0]}
  awk -v n="$n" -v m="$med" -v b="$best" -v one="${median[import-$first]}" -v per="$pictures" 'BEGIN {
    what = n == "none" ? "without --jobs" : sprintf("--jobs %-3s", n)
    printf "  %-14s %8.2f s  (best %6.2f)  speed-up %5.2f  %.1f ms a picture\n", what, m, b, one / m, 1000 * m / per }'
done
fresh
last=${jobs[${#jobs[@]} - 1]}
if [[ $last == none ]]; then
  echo "  syncs of one run: $(syncs "$bin/texrigger" --import-folder import/gta3.dir - import-set)"
else
  echo "  syncs of one run with --jobs $last: $(syncs "$bin/texrigger" --import-folder import/gta3.dir - import-set --jobs "$last")"
fi
rm -rf import import-set

echo "== ImageMagick: convert of the same pictures from DDS files to PNG, $procs processes at a time (median of $runs)"
if [[ -x /usr/bin/convert ]]; then
  "$bin/bulk_export_fixture" dds gta3.dir dds | sed 's/^/  /'
  times=()
  for ((i = 0; i < runs; i++)); do
    rm -f dds/*.png
    # shellcheck disable=SC2016 # $0 is the file name xargs gives the inner shell
    times+=("$(cd dds && wall sh -c 'ls -- *.dds | xargs -P "$0" -n 1 sh -c '\''/usr/bin/convert "$0" "${0%.dds}.png"'\''' "$procs")")
  done
  read -r med best < <(printf '%s\n' "${times[@]}" | stats)
  awk -v m="$med" -v b="$best" -v ours="${median[png-$procs]}" 'BEGIN {
    printf "  convert    %8.2f s  (best %6.2f)\n", m, b
    printf "  ours / ImageMagick: %.3f (texrigger --export-all --format png on every processor)\n", ours / m }'
else
  echo "  /usr/bin/convert is missing (scripts/install-deps.sh bench installs Debian's imagemagick)"
fi
rm -rf dds ref-tga ref-png
exit "$failed"
