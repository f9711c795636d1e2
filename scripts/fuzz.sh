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
  # shellcheck disable=SC2046
  if ! "$program" $(limits "$target") -max_total_time="$seconds" -artifact_prefix="$work/findings/" \
      "$work/corpus" "$runs/seeds/$target" >"$work/log" 2>&1; then
    echo "$target failed: see $work/log and $work/findings" >&2
    status=1
  else
    echo "$target: no finding in $seconds s"
  fi
done
exit $status
