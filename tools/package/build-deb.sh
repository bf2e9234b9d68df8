#!/usr/bin/env bash
# Makes the Debian package of the desktop program from a built binary:
#   build-deb.sh BINARY OUT_DIR [WORKER] → OUT_DIR/ornevo-mail_VERSION_ARCH.deb (its path on stdout)
# The package holds the program under /usr/bin, its HTML sanitiser worker
# (WORKER, by default ornevo-html-worker beside BINARY) under
# /usr/lib/ornevo-mail, where the program looks for it, its desktop entry (mailto: and
# ornevo-mail: links), its icons, AppStream metadata and the Debian docs; the
# desktop updater installs exactly such a file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
binary=$1
out=$2
worker=${3:-$(dirname "$binary")/ornevo-html-worker}
[ -x "$worker" ] || { echo "build-deb: no HTML worker at $worker" >&2; exit 1; }

version=$(sed -n 's/^inline constexpr std::string_view kAppVersion = "\(.*\)";$/\1/p' "$root/src/shell/shell_context.hpp")
[ -n "$version" ] || { echo "build-deb: no version in shell_context.hpp" >&2; exit 1; }
arch=$(dpkg --print-architecture)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/ornevo-mail"
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/lib/ornevo-mail" "$pkg/usr/share/applications" "$pkg/usr/share/metainfo" \
  "$pkg/usr/share/icons/hicolor/scalable/apps" "$pkg/usr/share/doc/ornevo-mail" "$pkg/usr/share/man/man1"

install -m 0755 "$binary" "$pkg/usr/bin/ornevo-mail"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$pkg/usr/bin/ornevo-mail"
install -m 0755 "$worker" "$pkg/usr/lib/ornevo-mail/ornevo-html-worker"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$pkg/usr/lib/ornevo-mail/ornevo-html-worker"
install -m 0644 "$here/ornevo-mail.desktop" "$pkg/usr/share/applications/ornevo-mail.desktop"
install -m 0644 "$here/ornevo-mail.svg" "$pkg/usr/share/icons/hicolor/scalable/apps/ornevo-mail.svg"
# Raster sizes for the panels and docks that want them, when the system can draw the SVG.
for size in 48 128 256; do
  mkdir -p "$pkg/usr/share/icons/hicolor/${size}x${size}/apps"
  if ! python3 - "$here/ornevo-mail.svg" "$pkg/usr/share/icons/hicolor/${size}x${size}/apps/ornevo-mail.png" "$size" \
      2>/dev/null <<'PY'
import sys, gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf
s = int(sys.argv[3])
GdkPixbuf.Pixbuf.new_from_file_at_size(sys.argv[1], s, s).savev(sys.argv[2], 'png', [], [])
PY
  then
    rmdir "$pkg/usr/share/icons/hicolor/${size}x${size}/apps" "$pkg/usr/share/icons/hicolor/${size}x${size}"
  else
    chmod 0644 "$pkg/usr/share/icons/hicolor/${size}x${size}/apps/ornevo-mail.png"
  fi
done
date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}" +%Y-%m-%d)
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$here/com.ornevo.mail.metainfo.xml" \
  > "$pkg/usr/share/metainfo/com.ornevo.mail.metainfo.xml"
chmod 0644 "$pkg/usr/share/metainfo/com.ornevo.mail.metainfo.xml"
gzip -9n < "$here/ornevo-mail.1" > "$pkg/usr/share/man/man1/ornevo-mail.1.gz"
chmod 0644 "$pkg/usr/share/man/man1/ornevo-mail.1.gz"
install -m 0644 "$here/copyright" "$pkg/usr/share/doc/ornevo-mail/copyright"
{
  echo "ornevo-mail ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- Ornevo <support@ornevo.com>  $(date -u -R -d "$date")"
} | gzip -9n > "$pkg/usr/share/doc/ornevo-mail/changelog.gz"
chmod 0644 "$pkg/usr/share/doc/ornevo-mail/changelog.gz"

# The shared libraries the program links decide its dependencies.
mkdir -p "$stage/debian"
printf 'Source: ornevo-mail\n\nPackage: ornevo-mail\nArchitecture: any\n' > "$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e"ornevo-mail/usr/bin/ornevo-mail" \
  -e"ornevo-mail/usr/lib/ornevo-mail/ornevo-html-worker" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
installed=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat > "$pkg/DEBIAN/control" <<CONTROL
Package: ornevo-mail
Version: $version
Architecture: $arch
Maintainer: Ornevo <support@ornevo.com>
Installed-Size: $installed
Depends: $depends
Recommends: pkexec, gnome-keyring | kwalletmanager
Section: mail
Priority: optional
Homepage: https://ornevo.com/
Description: mail client for the Ornevo mail service
 Ornevo Mail signs you in to one or more Ornevo addresses, keeps an
 encrypted copy of your mail on this computer, and lets you read, search,
 file, snooze, write and send mail. It handles mailto: links and keeps
 itself up to date with signed packages.
CONTROL
find "$pkg" -type d -exec chmod 0755 {} +
mkdir -p "$out"
deb="$out/ornevo-mail_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
