#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root and uses it there as a user would:
#   1. a fresh copy of a minimal Debian 12 root, with the archive's lists and the packages the install
#      needs, all made beforehand by scripts/package-root.sh (the test itself runs with nothing but
#      loopback, so it cannot download anything);
#   2. `apt-get install ./nuvora_*.deb` with no recommended packages: only the computed Depends;
#   3. with no network but loopback: both programs' --version and --check-config, the window started
#      from the desktop entry's Exec line under Xvfb as an ordinary user, mounting the studio with its
#      own studio server; the service unit checked by systemd-analyze and its ExecStart run with the
#      unit's settings, user and read-only system, answering /health;
#   4. remove keeps the user's data and the settings, purge removes everything the package made.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=build/package-test
deb=$(ls "$repo"/build/cmake/package/nuvora_*.deb)
version=$(dpkg-deb --field "$deb" Version)
artifacts=$repo/build/e2e-artifacts
mkdir -p "$work" "$artifacts"
started=$SECONDS
# shellcheck source=tests/package/helpers.sh
source tests/package/helpers.sh

# --- 1. the root --------------------------------------------------------------------------------------
# Made with the archive's files by scripts/package-root.sh beforehand; nothing here is downloaded.
pristine=$work/bookworm-minbase.tar
[ -f "$pristine" ] && [ -d "$work/apt/lists" ] || fail "no prepared root: run scripts/package-root.sh first"
root=$repo/$work/root
rm -rf "$root" && mkdir -p "$root"
tar -C "$root" -xf "$pristine"
cp tests/package/sources.list "$root/etc/apt/sources.list"
cp -a "$work/apt/lists/." "$root/var/lib/apt/lists/"
cp -a "$work/apt/archives/." "$root/var/cache/apt/archives/"
mkdir -p "$root/tmp/.X11-unix" "$root/srv/package"
cp "$deb" "$root/srv/package/"
step "fresh root ready"

# The X server runs outside the root; its socket folder is shared with it.
xsock=/tmp/.X11-unix
mkdir -p "$xsock"

# --- 2. install with only the computed dependencies ----------------------------------------------------
step "apt-get install ./$(basename "$deb")"
in_root apt-get install -y -qq --no-install-recommends "/srv/package/$(basename "$deb")" >"$work/install.log" ||
  { tail -30 "$work/install.log"; fail "apt-get install of the package"; }
[ "$(in_root dpkg-query -W -f='${Status}' nuvora)" = "install ok installed" ] || fail "nuvora is not installed"
# The Depends are what dpkg-shlibdeps computes from the package's two binaries, and nothing else.
shlibs=$(mktemp -d)
mkdir -p "$shlibs/debian" && printf 'Source: nuvora\n\nPackage: nuvora\nArchitecture: any\n' >"$shlibs/debian/control"
dpkg-deb -x "$deb" "$shlibs/pkg"
computed=$(cd "$shlibs" && dpkg-shlibdeps -O -e pkg/usr/bin/nuvora -e pkg/usr/bin/nuvora-server 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlibs"
[ -n "$computed" ] && [ "$(dpkg-deb --field "$deb" Depends)" = "$computed" ] ||
  fail "Depends differ from dpkg-shlibdeps: ${computed:-nothing computed}"
in_root useradd --create-home --shell /bin/sh tester
# A hosted server's machine runs systemd; the package itself does not need it.
in_root apt-get install -y -qq --no-install-recommends systemd >>"$work/install.log"
step "installed; Depends are the computed ones"

# --- 3. use it, with nothing but loopback --------------------------------------------------------------
export root xsock version artifacts work
scripts/in-private-network.sh tests/package/use_installed.sh

# --- 4. remove and purge -------------------------------------------------------------------------------
data=/home/tester/.local/share/com.nuvorahq.studio
[ -d "$root$data" ] || fail "the window kept no data in $data"
in_root sh -c "echo keep >/etc/nuvora-server/admin-notes"
in_root apt-get remove -y -qq nuvora >/dev/null
[ ! -e "$root/usr/bin/nuvora" ] || fail "remove left /usr/bin/nuvora"
for kept in "$data" /etc/default/nuvora-server /etc/nuvora-server/server.conf; do
  [ -e "$root$kept" ] || fail "remove took $kept"
done
in_root apt-get purge -y -qq nuvora >/dev/null
[ -d "$root$data" ] || fail "purge took the user data in $data"
[ "$(ls -A "$root/etc/nuvora-server")" = admin-notes ] || fail "purge kept server.conf or took a file it did not make"
rm -r "$root/etc/nuvora-server"
left=$(cd "$root" && find . -xdev -path ./home -prune -o -path ./srv -prune -o -path ./proc -prune -o \
  -path ./var/cache/apt -prune -o -iname "*nuvora*" -print)
[ -z "$left" ] || fail "purge left: $left"
step "remove kept the user data and settings; purge removed all the package made"
echo "package-test: passed in $((SECONDS - started)) s"
