#!/bin/sh
# Rebuilds tolu-font.txt from the parts while the font is being drawn.
cd "$(dirname "$0")" && cat parts/00-header.txt parts/10-english.txt parts/20-malayalam.txt parts/90-keys.txt > tolu-font.txt
