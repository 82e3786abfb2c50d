#!/usr/bin/env bash
# Prints which layer folder includes which (rows include columns) and fails when a file includes a
# header of a layer above its own. The layers, bottom to top, are the folders listed below; a folder
# may include its own headers and those of any folder below it.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(core workspace requests plugins renderer webengine commands bridges devices ai shell runner)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

declare -A count
upward=()
for from in "${layers[@]}"; do
  [ -d "$from" ] || continue
  while IFS=: read -r file _ line; do
    to=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")
    [ -n "${rank[$to]+x}" ] || continue
    count[$from,$to]=$(( ${count[$from,$to]:-0} + 1 ))
    if (( rank[$to] > rank[$from] )); then upward+=("$file includes $to/ ($line)"); fi
  done < <(grep -rn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/' "$from" --include='*.h' --include='*.cpp' || true)
done

printf '%-10s' ""
for to in "${layers[@]}"; do printf '%10s' "$to"; done
printf '\n'
for from in "${layers[@]}"; do
  printf '%-10s' "$from"
  for to in "${layers[@]}"; do printf '%10s' "${count[$from,$to]:-.}"; done
  printf '\n'
done

if [ ${#upward[@]} -gt 0 ]; then
  printf '\nIncludes that run upward:\n'
  printf '  %s\n' "${upward[@]}"
  exit 1
fi
echo "No include runs upward."
