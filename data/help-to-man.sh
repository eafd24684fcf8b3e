#!/usr/bin/env bash
# A manual page from a program's --help text: the usage lines become the
# SYNOPSIS, the rest the DESCRIPTION, each line kept as written.
# Usage: help-to-man.sh PROGRAM_FILE NAME VERSION OUT.1.gz
set -euo pipefail
program=$1 name=$2 version=$3 out=$4
case $name in
  texrigger) summary="editor of GTA3 texture archives and dictionaries" ;;
  modsplicer) summary="applies GTA3 texture mods to the game files" ;;
  *) summary="$name" ;;
esac
help=$("$program" --help)

# roff takes a leading "." or "'" as a request and "\" as an escape.
escape() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g'; }

{
  echo ".TH ${name^^} 1 \"\" \"$name $version\" \"User Commands\""
  echo ".SH NAME"
  echo "$name \\- $summary"
  echo ".SH SYNOPSIS"
  echo ".nf"
  printf '%s\n' "$help" | awk 'NF == 0 { exit } { sub(/^Usage: +/, ""); sub(/^ +/, ""); print }' | escape
  echo ".fi"
  echo ".SH DESCRIPTION"
  echo ".nf"
  printf '%s\n' "$help" | awk 'started { print } NF == 0 { started = 1 }' | escape
  echo ".fi"
  echo ".SH SEE ALSO"
  if [[ $name == texrigger ]]; then echo ".BR modsplicer (1)"; else echo ".BR texrigger (1)"; fi
} | gzip -9n > "$out"
