#!/usr/bin/env bash
# Installs the Debian packages the program, its build and its tests need, when any is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-mysql libqt6sql6-odbc tdsodbc unixodbc-dev
  qt6-pdf-dev libqt6pdfwidgets6
  libjpeg62-turbo-dev libcurl4-openssl-dev libx11-dev zlib1g-dev libwmf-dev
  fonts-liberation2 fonts-wqy-microhei
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  mariadb-server mariadb-client
  python3-aiosmtpd openssl
  libreoffice-writer python3-uno
  xvfb xauth x11-apps imagemagick poppler-utils sqlite3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
