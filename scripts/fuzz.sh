#!/bin/bash
# Runs fuzz targets of a clang build tree (see fuzz/CMakeLists.txt) on the seeds of fuzz/make_seeds.py,
# each for a while; an input that crashes a target, or passes its limits below, fails the run.
#
#   scripts/fuzz.sh BUILD_FUZZ_DIR [SECONDS_PER_TARGET] [TARGET...]
#
# Without targets, every *_fuzz program of BUILD_FUZZ_DIR runs. Corpora and findings go below
# BUILD_FUZZ_DIR/fuzz-runs/TARGET.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_FUZZ_DIR [SECONDS_PER_TARGET] [TARGET...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

# libFuzzer limits of a target beyond its defaults.
limits() {
  case "$1" in
    # A property part costs time and memory after its size, whatever its shape.
    package_readers_fuzz | xml_path_fuzz) echo "-timeout=5 -rss_limit_mb=400" ;;
    # The preview's workbook reader likewise (some ten times slower under the sanitizers).
    xlsx_sheet_fuzz | xlsx_part_prolog_fuzz) echo "-timeout=10 -rss_limit_mb=512" ;;
    # A PDF likewise, however its cross-reference sections are chained.
    pdf_reader_fuzz) echo "-timeout=10" ;;
    *) echo "" ;;
  esac
}

# The longest input a target's fuzzing makes, where the longest seed would otherwise set it and slow every
# run: the PDF load shapes (chains of hundreds of kilobytes). libFuzzer cuts the inputs it loads to this
# length, so the seeds longer than it are first run whole, once each.
max_len() {
  case "$1" in
    pdf_reader_fuzz) echo 16384 ;;
    *) echo "" ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/*_fuzz "$build"/bin/*_fuzz; do
    [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi
runs="$build/fuzz-runs"
python3 "$root/fuzz/make_seeds.py" "$runs/seeds"
status=0
for target in "${targets[@]}"; do
  program=
  for candidate in "$build/fuzz/$target" "$build/bin/$target"; do
    [ -x "$candidate" ] && program=$candidate && break
  done
  if [ -z "$program" ]; then
    echo "no program $target in $build" >&2
    status=1
    continue
  fi
  work="$runs/$target"
  mkdir -p "$work/corpus" "$work/findings"
  length=$(max_len "$target")
  length_flag=()
  if [ -n "$length" ]; then
    length_flag=(-max_len="$length")
    long_seeds=()
    while IFS= read -r -d '' seed; do
      long_seeds+=("$seed")
    done < <(find "$runs/seeds/$target" -type f -size +"$length"c -print0)
    # shellcheck disable=SC2046
    if [ ${#long_seeds[@]} -gt 0 ] && ! "$program" $(limits "$target") -artifact_prefix="$work/findings/" \
        "${long_seeds[@]}" >"$work/long-seeds.log" 2>&1; then
      echo "$target failed on a long seed: see $work/long-seeds.log and $work/findings" >&2
      status=1
      continue
    fi
  fi
  # shellcheck disable=SC2046
  if ! "$program" $(limits "$target") "${length_flag[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$work/findings/" "$work/corpus" "$runs/seeds/$target" >"$work/log" 2>&1; then
    echo "$target failed: see $work/log and $work/findings" >&2
    status=1
  else
    echo "$target: no finding in $seconds s"
  fi
done
exit $status
