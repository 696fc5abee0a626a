#!/usr/bin/env bash
# cmake --install puts the programs, their manual pages, the documents and the
# icon where they belong, and the pages read without a warning in an ASCII locale
# and a UTF-8 one; the Debian package CPack makes installs with dpkg (as root),
# runs from PATH, has its pages in man and its icon, and dpkg -r takes all of it
# away again.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

cmake --install "$build" --prefix "$work/prefix" >/dev/null 2>&1
result $? "cmake --install into a prefix"
missing=0
# Every program of the catalogue and its page, every kind's desktop entry.
catalogue() { python3 -c "import sys; sys.path.insert(0, '$(dirname "$0")/../support'); import catalogue; $1"; }
programs=$(catalogue 'print(" ".join(catalogue.PROGRAMS))')
kinds=$(catalogue 'print(" ".join(k["extension"].lower() for k in catalogue.KINDS))')
for f in $(for p in $programs; do echo "bin/$p share/man/man1/$p.1.gz"; done) share/doc/kalve/README.md \
         share/doc/kalve/copyright share/doc/kalve/changelog.gz share/mime/packages/kalve.xml \
         $(for k in $kinds; do echo "share/applications/kalve-$k.desktop"; done) \
         libexec/kalve/kalve-thumbnailer share/thumbnailers/kalve.thumbnailer; do
  [ -f "$work/prefix/$f" ] || { echo "missing: $f"; missing=1; }
done
result $missing "the programs, the pages, the documents, the MIME types, the desktop entries and the thumbnailer are installed"
grep -qx "Exec=$work/prefix/libexec/kalve/kalve-thumbnailer %s %i %o" "$work/prefix/share/thumbnailers/kalve.thumbnailer"
result $? "the thumbnailer's entry names its program in the prefix installed to"
# The icon every entry names, in the hicolor theme: each PNG its folder's size, and the SVG, drawn as
# the desktop draws it (librsvg, through gdk-pixbuf), the same picture at each of them.
hicolor="$work/prefix/share/icons/hicolor"
bad=""
for entry in "$work"/prefix/share/applications/kalve-*.desktop; do
  [ "$(grep '^Icon=' "$entry")" = Icon=kalve ] || bad+=" $(basename "$entry")"
done
pngs=$(ls "$hicolor"/*/apps/kalve.png 2>/dev/null)
[ -f "$hicolor/scalable/apps/kalve.svg" ] && [ "$(wc -w <<<"$pngs")" -ge 6 ] || bad+=" missing"
for png in $pngs; do
  size=${png#"$hicolor"/}; size=${size%%/*}
  gdk-pixbuf-thumbnailer -s "${size%x*}" "$hicolor/scalable/apps/kalve.svg" "$work/svg.png" 2>/dev/null
  [ "$(identify -format %wx%h "$png")" = "$size" ] && \
    [ "$(compare -metric AE "$png" "$work/svg.png" null: 2>&1)" = 0 ] || bad+=" $size"
done
[ -z "$bad" ]
result $? "every desktop entry names the icon kalve, installed as an SVG and PNGs of the same picture${bad:+:$bad}"
for page in $programs; do
  gz="$work/prefix/share/man/man1/$page.1.gz"
  warnings=""
  # An ASCII terminal and a UTF-8 one, narrow, as wide as usual, wide.
  for locale in C C.UTF-8; do
    for width in 40 80 200; do
      warnings+=$(LC_ALL=$locale MANWIDTH=$width man --warnings -l "$gz" 2>&1 >/dev/null)
    done
  done
  # groff with every warning but missing glyphs (its utf8 font has no CJK metrics; man shows them).
  warnings+=$(zcat "$gz" | preconv | groff -Tutf8 -ww -Wchar -man -z 2>&1)
  [ -z "$warnings" ] && LC_ALL=C.UTF-8 man -l "$gz" 2>/dev/null | grep -q "EXIT STATUS"
  result $? "man -l $page.1 reads with no warning${warnings:+: $warnings}"
  # A message reads in either: its Japanese text and its meaning beside it, or the meaning alone
  # on an ASCII terminal, which is shown nothing it cannot print.
  ascii=$(LC_ALL=C MANWIDTH=200 man -l "$gz" 2>/dev/null)
  utf8=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$gz" 2>/dev/null)
  grep -q '^ *"File not found"$' <<<"$ascii" && ! LC_ALL=C grep -q '[^ -~]' <<<"$ascii" && \
    grep -q '^ *ファイルが見つかりません ("File not found")$' <<<"$utf8"
  result $? "man -l $page.1 gives each message's meaning, in an ASCII locale too"
done

# One package test at a time on a machine; and a kalve package installed by someone else is left alone.
exec {lock}>/tmp/kalve-package-test.lock
flock "$lock"
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "(not root, or no dpkg: the package is not installed here)"
elif dpkg -s kalve >/dev/null 2>&1; then
  echo "(a kalve package is installed already: it is left as it is, and this one not installed)"
else
  (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1)
  result $? "cpack -G DEB"
  deb=$(ls "$build"/kalve_*_*.deb 2>/dev/null | head -1)
  if command -v lintian >/dev/null; then
    said=$(lintian "$deb" 2>/dev/null)
    [ -z "$said" ]
    result $? "lintian has nothing to say of $(basename "$deb")${said:+: $said}"
  fi
  grep -qx "Exec=/usr/libexec/kalve/kalve-thumbnailer %s %i %o" \
    <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/thumbnailers/kalve.thumbnailer)
  result $? "the package's thumbnailer entry names /usr/libexec/kalve/kalve-thumbnailer"
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1
  result $? "dpkg -i $(basename "$deb")"
  [ "$(command -v kalve)" = /usr/bin/kalve ] && [ "$(command -v VELDRAN)" = /usr/bin/VELDRAN ]
  result $? "the programs are on PATH"
  [ -f /usr/share/icons/hicolor/scalable/apps/kalve.svg ] && [ -f /usr/share/icons/hicolor/48x48/apps/kalve.png ] && \
    grep -qx Icon=kalve /usr/share/applications/kalve-sc5.desktop
  result $? "the package's desktop entries name its icon"
  sc5=$(sample_of "$src/samples" SC5) sc8=$(sample_of "$src/samples" SC8)
  (cd "$work" && DOSV_DISPLAY=none VELDRAN "$sc5" five.bmp && \
    DOSV_DISPLAY=none MORVISK "$sc8" eight.bmp && \
    DOSV_DISPLAY=none kalve "$sc8" -9 </dev/null) && \
    cmp -s "$work/five.bmp" <("$build/VELDRAN" "$sc5" /dev/stdout)
  result $? "the installed programs run from PATH and convert as the build's"
  if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
    echo "(this machine's dpkg leaves manual pages out: man kalve is not tried)"
  else
    LC_ALL=C.UTF-8 MANWIDTH=200 man kalve 2>/dev/null | grep -q "show an MSX2 screen image file" && \
      [ "$(man -w VELDRAN)" = /usr/share/man/man1/VELDRAN.1.gz ]
    result $? "man kalve and man VELDRAN find the installed pages"
  fi
  files=$(dpkg -L kalve | while read -r f; do [ -f "$f" ] && echo "$f"; done)
  dpkg -r kalve >"$work/dpkg-r.log" 2>&1
  result $? "dpkg -r kalve"
  left=""
  for f in $files; do [ -e "$f" ] && left+=" $f"; done
  [ -z "$left" ] && ! dpkg -s kalve >/dev/null 2>&1
  result $? "nothing of the package is left${left:+:$left}"
fi
summary
