#!/usr/bin/env bash
# Usage: check_package.sh CPACK CPACK-CONFIG WINDOW(yes|no)
# Builds the package of this build into a temporary folder and checks what dpkg sees in it.
# Exit status 77: skipped (no Debian tools here).
set -uo pipefail
cpack=$1 config=$2 window=$3

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing"
    exit 77
  fi
done

work=$(mktemp -d /tmp/brenlow-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/out/brenlow_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  cat "$work/cpack.log"
  echo "FAIL: expected one brenlow_*.deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $deb"

# ---- control fields --------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brenlow ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = hamradio ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# Computed from the libraries linked: the C library and Qt at least, and adduser for postinst.
for needed in libc6 libqt6core6 libqt6network6 adduser; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
grep -Eq "(^|, )gmt-gshhg-low( |,|$)" <<<"$(field Recommends)" ||
  fail "Recommends lacks gmt-gshhg-low (the map's shorelines)"
dpkg-deb -I "$deb" >"$work/info"
for script in postinst prerm postrm; do
  grep -Eq "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script " "$work/info" ||
    fail "no executable $script"
done

# ---- files -------------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/files"
expected=(
  /usr/bin/brenlow /usr/bin/brenlow-decode /usr/bin/brenlow-replay
  /usr/share/man/man1/brenlow.1.gz /usr/share/man/man1/brenlow-decode.1.gz
  /usr/share/man/man1/brenlow-replay.1.gz
  /usr/share/doc/brenlow/copyright /usr/share/doc/brenlow/changelog.gz
  /usr/share/doc/brenlow/README.md.gz
  /usr/lib/systemd/system/brenlow.service
)
if [ "$window" = yes ]; then
  expected+=(/usr/share/applications/brenlow.desktop
    /usr/share/icons/hicolor/scalable/apps/brenlow.svg)
fi
# brenlow-log, where this build has it, comes with its manual page.
if grep -qx /usr/bin/brenlow-log "$work/files"; then
  expected+=(/usr/share/man/man1/brenlow-log.1.gz)
fi
for file in "${expected[@]}"; do
  grep -qx "$file" "$work/files" || fail "missing $file"
done
# Nothing from the build tree: tests, benchmarks, fuzz targets, headers.
if grep -Eq '_tests?$|bench|fuzz|/include/' "$work/files"; then
  fail "unexpected files: $(grep -E '_tests?$|bench|fuzz|/include/' "$work/files" | tr '\n' ' ')"
fi

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/brenlow" --version | grep -qx "brenlow [0-9.]*" ||
  fail "the packaged brenlow does not answer --version"

# ---- the copyright file: machine-readable, GPL-3.0-or-later ------------------------------
copyright=$work/root/usr/share/doc/brenlow/copyright
head -1 "$copyright" |
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "copyright is not in the machine-readable format"
grep -qx "License: GPL-3.0-or-later" "$copyright" || fail "copyright names no GPL-3.0-or-later"

# ---- the systemd unit -------------------------------------------------------------------
unit=$work/root/usr/lib/systemd/system/brenlow.service
for line in "ExecStart=/usr/bin/brenlow --headless --events DX,SPOT,SPOTS,BEST,COUNT,OPENING" \
  "User=brenlow" "SupplementaryGroups=dialout" \
  "Environment=XDG_CONFIG_HOME=/var/lib/brenlow" "StateDirectory=brenlow" \
  "Restart=on-failure" "NoNewPrivileges=yes" "ProtectSystem=strict" "ProtectHome=yes" \
  "PrivateTmp=yes"; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
if command -v systemd-analyze >/dev/null; then
  # The unit as shipped, but pointing at the program unpacked here.
  sed "s|^ExecStart=/usr/bin/brenlow|ExecStart=$work/root/usr/bin/brenlow|" "$unit" \
    >"$work/brenlow.service"
  if ! out=$(systemd-analyze verify --man=no "$work/brenlow.service" 2>&1) || [ -n "$out" ]; then
    fail "systemd-analyze verify: $out"
  fi
else
  echo "note: systemd-analyze is missing; the unit was not verified"
fi

# ---- manual pages: groff finds nothing to warn about -------------------------------------
if command -v groff >/dev/null; then
  for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    out=$(gzip -dc "$page" | groff -man -ww -z 2>&1) || fail "groff failed on $page"
    [ -z "$out" ] || fail "groff warns on $(basename "$page"): $out"
  done
fi

# ---- Debian's own checker: no error, no warning ------------------------------------------
if command -v lintian >/dev/null; then
  # Root may build packages, but lintian will not check them as root without being told.
  if ! out=$(lintian --fail-on error,warning --allow-root --tag-display-limit 0 "$deb" 2>&1); then
    fail "lintian: $out"
  elif grep -Eq '^[EW]: ' <<<"$out"; then
    fail "lintian: $out"
  fi
  echo "lintian: ${out:-clean}"
else
  fail "lintian is missing (bash scripts/deps installs it)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
