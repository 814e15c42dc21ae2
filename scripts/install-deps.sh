#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n
  libgl-dev libglu1-mesa-dev libpng-dev libjpeg-dev libtiff-dev zlib1g-dev
  libxlsxwriter-dev libzip-dev
  libsuitesparse-dev libboost-dev
  clang libclang-rt-14-dev
  libproj-dev proj-bin
  xvfb xauth fonts-liberation2 locales
  python3 python3-pil python3-openpyxl
  poppler-utils tzdata
  libshp-dev python3-pyshp python3-dbfread python3-ezdxf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests run some cases under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
  echo "install-deps: generating ru_RU.UTF-8"
  if [ -f /etc/locale.gen ]; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo_cmd[@]}" locale-gen >/dev/null
  else
    "${sudo_cmd[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
  fi
fi
