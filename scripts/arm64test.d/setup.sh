# shellcheck shell=sh
# Run in the new arm64 root once debootstrap's second stage is through:
# what the suite's unprivileged run needs, and no package caches.
set -e
id -u qarn5rs-test >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin qarn5rs-test
apt-get clean
rm -rf /var/lib/apt/lists/* /arm64test-setup
