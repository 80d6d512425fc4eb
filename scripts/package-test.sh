#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root and uses it there as a user would:
#   1. a fresh copy of a minimal Debian 12 root (debootstrap from Debian's archive; the untouched root
#      is kept as a tarball under build/package-test/ and unpacked anew for every run);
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
mirror=http://deb.debian.org/debian
deb=$(ls "$repo"/build/cmake/package/nuvora_*.deb)
version=$(dpkg-deb --field "$deb" Version)
artifacts=$repo/build/e2e-artifacts
mkdir -p "$work" "$artifacts"
started=$SECONDS
step() { echo "package-test: $* ($((SECONDS - started)) s)"; }
fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}

# --- 1. the root --------------------------------------------------------------------------------------
pristine=$work/bookworm-minbase.tar
if [ ! -f "$pristine" ]; then
  step "debootstrap bookworm (minbase) from $mirror"
  rm -rf "$work/bootstrap"
  debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" >"$work/debootstrap.log"
  tar -C "$work/bootstrap" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
  rm -rf "$work/bootstrap"
fi
root=$repo/$work/root
rm -rf "$root" && mkdir -p "$root"
tar -C "$root" -xf "$pristine"
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
mkdir -p "$root/tmp/.X11-unix" "$root/srv/package"
cp "$deb" "$root/srv/package/"
step "fresh root ready"

# Runs a command inside the root as its root user (bubblewrap: a mount namespace pivoted into the
# root, so sandboxes inside work as on a real system).
in_root() {
  bwrap --bind "$root" / --dev /dev --proc /proc --tmpfs /tmp --bind "$xsock" /tmp/.X11-unix \
    --ro-bind /etc/resolv.conf /etc/resolv.conf --cap-add ALL --unshare-pid --die-with-parent \
    --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv DEBIAN_FRONTEND noninteractive --setenv LC_ALL C.UTF-8 \
    "$@"
}
# The same as the ordinary user "tester".
as_user() {
  in_root --setenv HOME /home/tester --setenv USER tester --unsetenv XDG_RUNTIME_DIR \
    setpriv --reuid=tester --regid=tester --init-groups "$@"
}
# The X server runs outside the root; its socket folder is shared with it.
xsock=/tmp/.X11-unix
mkdir -p "$xsock"

# --- 2. install with only the computed dependencies ----------------------------------------------------
step "apt-get install ./$(basename "$deb")"
in_root apt-get -qq update
in_root apt-get install -y -qq --no-install-recommends "/srv/package/$(basename "$deb")" >"$work/install.log" ||
  { tail -30 "$work/install.log"; fail "apt-get install of the package"; }
[ "$(in_root dpkg-query -W -f='${Status}' nuvora)" = "install ok installed" ] || fail "nuvora is not installed"
# The Depends are what dpkg-shlibdeps computes from the two binaries, and nothing else.
computed=$(cd "$root" && dpkg-shlibdeps -O -e usr/bin/nuvora -e usr/bin/nuvora-server 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ "$(dpkg-deb --field "$deb" Depends)" = "$computed" ] || fail "Depends differ from dpkg-shlibdeps: $computed"
in_root useradd --create-home --shell /bin/sh tester
step "installed; Depends are the computed ones"

# --- 3. use it, with nothing but loopback --------------------------------------------------------------
export root xsock version repo artifacts work
export -f in_root as_user step fail
scripts/in-private-network.sh bash -euo pipefail -c '
started=$SECONDS
# Both programs name the package version: one version in the source.
[ "$(as_user nuvora --version)" = "nuvora $version" ] || fail "nuvora --version: $(as_user nuvora --version)"
[ "$(as_user nuvora-server --version)" = "nuvora-server $version" ] || fail "nuvora-server --version"
as_user nuvora-server --check-config | grep -q "^config file: none found" || fail "nuvora-server --check-config"
step "--version and --check-config"

# The window, started from the desktop entry as the menu would, on an Xvfb display of our own.
exec_line=$(sed -n "s/^Exec=//p" "$root/usr/share/applications/com.nuvorahq.studio.desktop" | sed "s/ *%[fFuUik]//g")
display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp &
xvfb=$!
until [ -S "/tmp/.X11-unix/X${display#:}" ]; do sleep 0.1; done
as_user --setenv DISPLAY "$display" --setenv QTWEBENGINE_REMOTE_DEBUGGING 127.0.0.1:9333 \
  sh -c "exec $exec_line" >"$work/window.log" 2>&1 &
window=$!
if ! node tests/package/window_probe.mjs 9333 "$artifacts/package-window.png"; then
  tail -40 "$work/window.log"
  kill "$window" "$xvfb" 2>/dev/null || true
  fail "the window from the desktop entry"
fi
[ -s "$root/home/tester/.local/state/nuvora/server.log" ] || fail "no server log in the user state folder"
kill -TERM "$window"
wait "$window" || true
kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
step "window from \"Exec=$exec_line\" mounted the studio with its own server"

tests/package/unit_check.sh
' || exit 1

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
[ -f "$root/etc/nuvora-server/admin-notes" ] || fail "purge took a file the package did not make"
rm "$root/etc/nuvora-server/admin-notes"
left=$(cd "$root" && find . -xdev -path ./home -prune -o -path ./srv -prune -o -path ./proc -prune -o \
  -path ./var/cache/apt -prune -o -iname "*nuvora*" -print)
[ -z "$left" ] || fail "purge left: $left"
step "remove kept the user data and settings; purge removed all the package made"
echo "package-test: passed in $((SECONDS - started)) s"
