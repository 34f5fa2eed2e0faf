#!/bin/bash
# Installs the Debian 12 packages that building, running and testing need.
set -euo pipefail
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  libhunspell-dev hunspell-en-us libjpeg62-turbo-dev libxcb1-dev
  fonts-liberation
  # tests: real servers, a display, fuzzing
  dovecot-core dovecot-pop3d postfix python3 python3-aiosmtpd curl poppler-utils
  xvfb xauth x11-utils trayer clang libclang-rt-14-dev
  # the spelling benchmark's yardstick
  hunspell
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  # Postfix unconfigured: the tests run a private instance of their own, and no system
  # mail server is set up.
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
  # The Dovecot package would start a system-wide server; the tests run their own.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
