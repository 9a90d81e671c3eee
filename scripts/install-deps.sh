#!/usr/bin/env bash
# Installs the Debian packages and page tooling the project needs; does nothing when all are present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
    libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev zlib1g-dev libicu-dev nlohmann-json3-dev
    libbrotli-dev libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev libxml2-utils
    libpugixml-dev desktop-file-utils shared-mime-info libglib2.0-bin xdg-utils librsvg2-common
    xvfb xauth xdotool x11-utils openbox dbus dbus-x11 imagemagick chromium python3 poppler-utils
    at-spi2-core gir1.2-atspi-2.0 python3-gi iproute2 ibus ibus-gtk3 ibus-hangul fcitx5
    fcitx5-frontend-gtk3 fcitx5-hangul ibus-libpinyin sway grim
)
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page's build and test tools, exactly as the lock file pins them.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$root/app/package-lock.json" ]; then
    stamp="$root/app/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$root/app/package-lock.json" -nt "$stamp" ]; then
        (cd "$root/app" && npm ci --no-audit --no-fund)
    fi
fi
