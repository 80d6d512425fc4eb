#!/usr/bin/env bash
# Set-up for the package test, the one step of it that uses the network (Debian's archive, as
# setup.sh's apt-get does): a minimal Debian 12 root made by debootstrap, kept as a tarball, and the
# archive's package lists plus every package that installing the .deb (and systemd, for the unit's
# checks) will need, downloaded into build/package-test/apt/. The test itself then runs with
# nothing but loopback and installs from these files only.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=build/package-test
mirror=http://deb.debian.org/debian
deb=$(ls "$repo"/build/cmake/package/nuvora_*.deb)
cache=$repo/$work/apt
mkdir -p "$work" "$cache/lists" "$cache/archives"

pristine=$work/bookworm-minbase.tar
if [ ! -f "$pristine" ]; then
  echo "package-root: debootstrap bookworm (minbase) from $mirror"
  rm -rf "$work/bootstrap"
  debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" >"$work/debootstrap.log"
  tar -C "$work/bootstrap" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
  rm -rf "$work/bootstrap"
fi

# A throw-away root fetches what the install will take; packages already here are not fetched again.
fetch=$repo/$work/fetch-root
rm -rf "$fetch" && mkdir -p "$fetch/srv/package"
tar -C "$fetch" -xf "$pristine"
cp tests/package/sources.list "$fetch/etc/apt/sources.list"
cp "$deb" "$fetch/srv/package/"
cp -a "$cache/archives/." "$fetch/var/cache/apt/archives/" 2>/dev/null || true
in_fetch() {
  bwrap --bind "$fetch" / --dev /dev --proc /proc --ro-bind /etc/resolv.conf /etc/resolv.conf --cap-add ALL \
    --unshare-pid --die-with-parent "$@"
}
echo "package-root: package lists and the packages the install needs, from $mirror"
in_fetch apt-get -qq update
in_fetch apt-get install -y -qq --download-only --no-install-recommends \
  "/srv/package/$(basename "$deb")" systemd >"$work/fetch.log"
rm -rf "$cache/lists" && cp -a "$fetch/var/lib/apt/lists" "$cache/lists"
cp -a "$fetch/var/cache/apt/archives/"*.deb "$cache/archives/"
rm -rf "$fetch"
