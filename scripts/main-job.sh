#!/usr/bin/env bash
# The main job: gdisim replays the whole sample (a vector page, the text
# pages with a page of double-byte text in a font collection's second member
# and of turned text, and a page of images and patterns,
# tools/gdisim/scripts/sample.gdi) through the entry points of the rendering driver KVRNDR on the Quillmark
# Q30/Q80 into out/sample.pxl, and pxldump lists the PCL XL job one operator
# per line with its checks on: each font downloaded once before its first
# use with every character used present, and each image's and pattern's
# declared size equal to the data sent. A failed check fails the script. kvprint prints the whole sample
# (its text pages too) straight through the engine: the same document then
# prints through the Quillmark Q80 PS driver into out/sample.ps (further
# arguments go to kvprint, e.g. --pages 8, or --text FILE, after an optional
# --listing that prints every check's whole listing); psdsc --check lists
# its DSC structure and fails on a structure fault, and Ghostscript (a program
# of its own, never linked in) renders its pages to out/sample-ps-N.png. Last it prints
# through the Quillmark Q80 PCL 5C driver into out/sample.pcl, which pcldump
# lists with its checks on (soft fonts and characters before use, checksums,
# raster rows, paired language switches). Last the sample prints four pages
# to a sheet, framed, with a watermark, into out/sample-4up.pxl, which
# pxldump --check decodes, and the sample prints last page first (its pages
# spooled to disk and replayed) into out/sample-reverse.pxl.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
shift || true
# Each check prints a few lines: the job's size and pages, its fonts, images
# and patterns, and the verdict. --listing (first after the build folder)
# prints every job's whole listing instead.
dump=(--summary)
listing=0
if [[ "${1:-}" == "--listing" ]]; then
  dump=()
  listing=1
  shift
fi
# psdsc's structure listing, or only its count of pages and resources.
dsc() {
  if ((listing)); then "$build/tools/psdsc/psdsc" --check "$1"; else "$build/tools/psdsc/psdsc" --check "$1" | tail -n 1 | sed "s|^|$1: |"; fi
}
mkdir -p out
"$build/tools/gdisim/gdisim" --driver KVRNDR --output out/sample.pxl tools/gdisim/scripts/sample.gdi
"$build/tools/pxldump/pxldump" --check "${dump[@]}" out/sample.pxl
"$build/tools/kvprint/kvprint" --language postscript "$@"
dsc out/sample.ps
rm -f out/sample-ps-*.png
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r100 -sOutputFile=out/sample-ps-%d.png out/sample.ps >out/sample-ps.log
((listing)) && cat out/sample-ps.log
echo "Ghostscript drew $(ls out/sample-ps-*.png | wc -l) pages into out/sample-ps-N.png"
"$build/tools/kvprint/kvprint" --language pcl5e
"$build/tools/pcldump/pcldump" --check "${dump[@]}" out/sample.pcl
"$build/tools/kvprint/kvprint" --nup 4 --borders --watermark DRAFT --output out/sample-4up.pxl
"$build/tools/pxldump/pxldump" --check "${dump[@]}" out/sample-4up.pxl
"$build/tools/kvprint/kvprint" --reverse --output out/sample-reverse.pxl
"$build/tools/pxldump/pxldump" --check "${dump[@]}" out/sample-reverse.pxl
