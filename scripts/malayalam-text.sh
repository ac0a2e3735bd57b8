#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Gathers Malayalam written by others to measure the converter on: the
# translated lines of some Debian packages' Malayalam message catalogues
# (LibreOffice's and GNOME programs', downloaded with apt-get download, not
# installed) and of those already on this machine, one line of text a line,
# each line once.
#
#   scripts/malayalam-text.sh OUT
#   TOLU_REAL_TEXT=OUT build/tests/text/text_tests --gtest_filter='RealText.*'
#
# The text is the translators' (GPL or LGPL, as their packages say): it is
# not kept in this tree.
set -e
out="${1:?usage: scripts/malayalam-text.sh OUT}"
packages="libreoffice-l10n-ml gnome-calculator gedit-common evince-common nautilus-data
gnome-control-center-data totem-common file-roller gucharmap"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download $packages >/dev/null 2>&1) ||
  echo "malayalam-text.sh: some packages could not be downloaded (apt-get update first?)" >&2
for deb in "$work"/*.deb; do
  [ -f "$deb" ] && dpkg-deb -x "$deb" "$work/files"
done
catalogues=$( (find "$work/files" -path '*/ml/LC_MESSAGES/*.mo' 2>/dev/null;
  find /usr/share/locale/ml/LC_MESSAGES -name '*.mo' 2>/dev/null) | sort)
[ -n "$catalogues" ] || { echo "malayalam-text.sh: no Malayalam catalogues found" >&2; exit 1; }
# shellcheck disable=SC2086
python3 - "$out" $catalogues <<'PY'
import gettext, sys
seen, lines = set(), []
for path in sys.argv[2:]:
    with open(path, "rb") as f:
        catalogue = gettext.GNUTranslations(f)
    for original, translated in catalogue._catalog.items():
        if original == "":
            continue  # the header
        for line in translated.split("\n"):
            if line.strip() and line not in seen:
                seen.add(line)
                lines.append(line)
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("".join(line + "\n" for line in lines))
print("%d lines from %d catalogues in %s" % (len(lines), len(sys.argv) - 2, sys.argv[1]))
PY
