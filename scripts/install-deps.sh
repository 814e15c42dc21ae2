#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  sqlite3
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

# SQLCipher 4 (schemes with a password are encrypted with it) comes from
# Debian 12's backports suite; only this package and the library it needs.
backports_packages=(libsqlcipher-dev)
backports_suite=bookworm-backports
backports_sources=/etc/apt/sources.list.d/pelta-${backports_suite}.sources

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Main's SQLCipher (3.x) is too old: the version must come from backports.
missing_backports=()
for p in "${backports_packages[@]}"; do
  version=$(dpkg-query -W -f='${Status} ${Version}' "$p" 2>/dev/null || true)
  if ! [[ "$version" == "install ok installed "* && "$version" == *"~bpo12"* ]]; then
    missing_backports+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The mirror of the Debian source this machine already has (deb822 or
# one-line form), so the backports suite comes from the same place.
debian_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      BEGIN { RS = ""; FS = "\n" }
      {
        uris = ""; main = 0; signed = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, f, /[ \t]+/); uris = f[2] }
          if ($i ~ /^Suites:/) { n = split($i, f, /[ \t]+/); for (j = 2; j <= n; j++) if (f[j] == "bookworm") main = 1 }
          if ($i ~ /^Signed-By:/) { split($i, f, /[ \t]+/); signed = f[2] }
        }
        if (main && uris != "") { print uris, signed; exit }
      }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -e 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }'
  done
}

if [ ${#missing_backports[@]} -gt 0 ] &&
  ! grep -rqs "$backports_suite" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  read -r mirror keyring < <(debian_mirror | head -n 1) || true
  if [ -z "${mirror:-}" ]; then
    echo "install-deps: no Debian 12 (bookworm) source in /etc/apt to take the backports mirror from" >&2
    exit 1
  fi
  echo "install-deps: adding $backports_suite from $mirror"
  {
    echo "Types: deb"
    echo "URIs: $mirror"
    echo "Suites: $backports_suite"
    echo "Components: main"
    if [ -n "${keyring:-}" ]; then echo "Signed-By: $keyring"; fi
  } | "${sudo_cmd[@]}" tee "$backports_sources" >/dev/null
fi

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_backports[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_backports[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing_backports[*]} from $backports_suite"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -t "$backports_suite" "${missing_backports[@]}"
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
