#!/usr/bin/env bash
# Renders the studio's pictures from their SVG sources in ui/assets/art/ into ui/assets/public/.
# The outputs are committed, so builds never need this script or its drawing tools.
#
# Usage: scripts/make_images.sh [--no-regen] [name ...]
#   names: logo logo-full logo-icon marcus elena nova director nuvo3d sora, the scenes bg-exec-office
#          ... bg-yacht-lounge (default: all)
#   --no-regen: render the committed SVGs as they are instead of rewriting them first with
#               ui/assets/art/make_svgs.py
set -euo pipefail
cd "$(dirname "$0")/.."

art=ui/assets/art
out=ui/assets/public
regen=1
names=()
for arg in "$@"; do
  case "$arg" in
    --no-regen) regen=0 ;;
    -h | --help) sed -n '2,8p' "$0"; exit 0 ;;
    *) names+=("$arg") ;;
  esac
done
scenes=(bg-exec-office bg-glass-boardroom bg-home-desk bg-modern-living bg-sunlit-loft bg-podcast-den
  bg-minimal-bedroom bg-arch-wall bg-studio-blur bg-penthouse bg-hotel-suite bg-yacht-lounge)
((${#names[@]})) || names=(logo logo-full logo-icon marcus elena nova director nuvo3d sora "${scenes[@]}")

# rsvg-convert (librsvg2-bin) draws the SVGs; ImageMagick's convert writes the JPEGs.
need=()
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
[ -x /usr/bin/convert ] || need+=(imagemagick)
if ((${#need[@]})); then
  echo "make_images: installing ${need[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need[@]}"
fi
convert_bin=/usr/bin/convert

if ((regen)); then
  python3 "$art/make_svgs.py" "${names[@]}"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out/personas" "$out/scenes"

# name -> output path, width, height
target() {
  case "$1" in
    logo) echo "$out/logo.png 1024 1024" ;;
    logo-full | logo-icon) echo "$out/$1.jpg 1024 682" ;;
    marcus | elena | nova | director | nuvo3d | sora) echo "$out/personas/$1.jpg 1024 1024" ;;
    # Scene pictures sit behind the person in Demo Preview: smaller files, the host keeps them in memory.
    bg-*) echo "$out/scenes/$1.jpg 1280 720 80" ;;
    *) echo "make_images: unknown picture '$1'" >&2; return 1 ;;
  esac
}

for name in "${names[@]}"; do
  read -r dest width height quality < <(target "$name")
  src="$art/$name.svg"
  [ -f "$src" ] || { echo "make_images: missing source $src" >&2; exit 1; }
  rsvg-convert --width "$width" --height "$height" "$src" --output "$tmp/$name.png"
  case "$dest" in
    *.png)
      # keep the alpha channel; strip dates and text chunks so re-renders are byte-stable
      "$convert_bin" "$tmp/$name.png" -strip -define png:color-type=6 "$dest" ;;
    *.jpg)
      "$convert_bin" "$tmp/$name.png" -background '#0A0B0E' -flatten -strip -sampling-factor 4:2:0 \
        -quality "${quality:-88}" "$dest" ;;
  esac
  size=$(stat -c %s "$dest")
  if ((size > 700 * 1024)); then
    echo "make_images: $dest is $size bytes, over the 700 KB budget" >&2
    exit 1
  fi
  echo "make_images: $dest (${width}x${height}, $size bytes)"
done
