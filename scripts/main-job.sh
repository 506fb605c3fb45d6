#!/usr/bin/env bash
# The main job: kvprint prints the sample document (vector drawing, pages of
# text in DejaVu fonts, a page of images and patterns) through the Quillmark
# Q30/Q80 driver into out/sample.pxl, and pxldump lists the PCL XL job one
# operator per line with its checks on: each font downloaded once before its
# first use, every character used present in its font, each image's declared
# size equal to the data sent. A failed check fails the script. Further
# arguments go to kvprint (e.g. --pages 8, or --text FILE; the listing shows
# out/sample.pxl, kvprint's default output). The same document then prints
# through the Quillmark Q80 PS driver into out/sample.ps; psdsc --check lists
# its DSC structure and fails on a structure fault, and Ghostscript (a program
# of its own, never linked in) renders its pages to out/sample-ps-N.png. Last it prints
# through the Quillmark Q80 PCL 5C driver into out/sample.pcl, which pcldump
# lists with its checks on (soft fonts and characters before use, checksums,
# raster rows, paired language switches). Last the sample prints four pages
# to a sheet, framed, with a watermark, into out/sample-4up.pxl, which
# pxldump --check decodes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
shift || true
"$build/tools/kvprint/kvprint" "$@"
"$build/tools/pxldump/pxldump" --check out/sample.pxl
"$build/tools/kvprint/kvprint" --language postscript "$@"
"$build/tools/psdsc/psdsc" --check out/sample.ps
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r100 -sOutputFile=out/sample-ps-%d.png out/sample.ps
"$build/tools/kvprint/kvprint" --language pcl5e
"$build/tools/pcldump/pcldump" --check out/sample.pcl
"$build/tools/kvprint/kvprint" --nup 4 --borders --watermark DRAFT --output out/sample-4up.pxl
"$build/tools/pxldump/pxldump" --check out/sample-4up.pxl
