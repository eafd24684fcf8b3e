#!/usr/bin/env bash
# Whole processes, as a user runs them: texrigger --make-mod of 1000
# textures against `coder compress LH5` of the same bytes, and
# modsplicer --apply of a mod against `coder expand LH5` of its bytes: once
# where every run changes all 1000 textures, once where the archive already
# holds them (a mod applied again). Each
# command is started RUNS times (after one warm-up), turn about with its
# yardstick; the best and the median wall time of each are printed with
# their ratios (aims: 1.2 for the mod, 1.5 for the patch run). Start-up,
# reading, writing and the sync of every written file are all inside.
# The archive and the list come from create_mod_bench (the same 1000
# textures of the 62 MB benchmark archive). Each apply starts from an
# empty undo journal, removed outside the timing, so every run does the
# same work.
# With game-like, the archive holds the kinds of a game's own dictionaries
# (DXT with every mip level, palettes, 32-bit colour; 84 MB, 1000 of its
# 4000 textures in the mod, 19 MB of records packed to 13 MB).
# Usage: bench/whole_process.sh [BUILD_DIR] [RUNS] [game-like]   (default build-bench, 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
runs=${2:-7}
kind=${3:-}
bin=$build/bin
work=$build/whole-process${kind:+-$kind}
rm -rf "$work"
"$bin/create_mod_bench" "$work" $kind | tail -1
cd "$work"
records=$(stat -c %s records.bin)
"$bin/coder" compress LH5 records.bin records.lh5

# Wall seconds of one run of the command, from the shell's own clock.
wall() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

# best and median of a list of seconds
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.4f %.4f\n", v[1], v[int((NR + 1) / 2)] }'; }

# compare NAME "PREPARE" -- COMMAND... --vs YARDSTICK...
compare() {
  local name=$1 prepare=$2; shift 3
  local a=() b=() seen=0
  for arg in "$@"; do
    if [[ $arg == --vs ]]; then seen=1; continue; fi
    if ((seen)); then b+=("$arg"); else a+=("$arg"); fi
  done
  local ta=() tb=()
  for ((i = 0; i <= runs; i++)); do
    eval "$prepare"
    local x y
    x=$(wall "${a[@]}")
    y=$(wall "${b[@]}")
    ((i == 0)) && continue
    ta+=("$x"); tb+=("$y")
  done
  read -r abest amed < <(printf '%s\n' "${ta[@]}" | stats)
  read -r bbest bmed < <(printf '%s\n' "${tb[@]}" | stats)
  awk -v name="$name" -v yard="${b[0]##*/} ${b[1]} ${b[2]}" -v ab="$abest" -v am="$amed" -v bb="$bbest" -v bm="$bmed" 'BEGIN {
    printf "%-34s best %7.1f ms  median %7.1f ms\n", name, ab * 1000, am * 1000
    printf "  %-32s best %7.1f ms  median %7.1f ms\n", yard, bb * 1000, bm * 1000
    printf "  %-32s best %7.2f     median %7.2f\n", "ratio", ab / bb, am / bm
  }'
}

compare "texrigger --make-mod (1000)" ":" -- "$bin/texrigger" --make-mod bench.txt out.GTA3_Mod \
  --vs "$bin/coder" compress LH5 records.bin out.lh5
# The archive holds bench.GTA3_Mod's textures; changed.GTA3_Mod holds them
# with a byte of each changed. Applied in turn, every run changes all 1000.
ln -sf bench.GTA3_Mod next.GTA3_Mod
flip='rm -f gta3.img.undo
if [[ $(readlink next.GTA3_Mod) == changed.GTA3_Mod ]]; then ln -sf bench.GTA3_Mod next.GTA3_Mod
else ln -sf changed.GTA3_Mod next.GTA3_Mod; fi'
compare "modsplicer --apply (1000 changed)" "$flip" -- "$bin/modsplicer" --apply next.GTA3_Mod \
  --vs "$bin/coder" expand LH5 "$records" records.lh5 out.bin
# Leave the archive holding bench.GTA3_Mod's textures, then apply that mod
# again: every texture checked, none journaled or written.
if [[ $(readlink next.GTA3_Mod) == changed.GTA3_Mod ]]; then
  rm -f gta3.img.undo; "$bin/modsplicer" --apply bench.GTA3_Mod >/dev/null 2>&1
fi
compare "modsplicer --apply (1000 again)" "rm -f gta3.img.undo" -- "$bin/modsplicer" --apply bench.GTA3_Mod \
  --vs "$bin/coder" expand LH5 "$records" records.lh5 out.bin
