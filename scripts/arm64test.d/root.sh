# shellcheck shell=bash disable=SC2154
# Sourced by arm64test: the guest's arm64 Debian root, an ext4 image made
# once. debootstrap's first stage runs on the host (it only downloads and
# unpacks); the second stage, which runs the packages' own scripts, runs in
# the arm64 machine itself, so the host needs no binfmt_misc or user-mode
# emulation.

# What the suite needs in the guest: ctest, Qt's runtime libraries and
# platform plugins, the tools the tests start, the fonts.
guest_packages="cmake libqt6widgets6 libqt6serialport6 libqt6test6 libudev1 qt6-qpa-plugins
    qt6-translations-l10n fonts-nanum picocom minicom xvfb x11-utils file procps psmisc"
suite=bookworm

# The Debian mirror this machine's apt already uses for $suite.
debian_mirror() {
    {
        cat /etc/apt/sources.list 2>/dev/null
        cat /etc/apt/sources.list.d/*.list 2>/dev/null
    } | awk -v s="$suite" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:/) { if ($(i + 1) == s) { print $i; exit } break } }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v s="$suite" '
        /^[ \t]*$/ { if (uri != "" && ok) { print uri; exit } uri = ""; ok = 0; next }
        $1 == "URIs:" { uri = $2 }
        $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == s) ok = 1 }
        END { if (uri != "" && ok) print uri }'
}

# The versions of the arm64 libraries the tree was built against: the image
# must have the same, so they are part of its key.
built_against() {
    dpkg-query -W -f='${Package}:${Architecture}=${Version}\n' \
        libc6:arm64 libstdc++6:arm64 libqt6core6:arm64 libqt6gui6:arm64 libqt6widgets6:arm64 \
        libqt6serialport6:arm64 libqt6test6:arm64 libudev1:arm64 2>/dev/null
}

# Prints the path of the root image, making it when the cache lacks one for
# the current key. $1: the cache folder, $2: the kernel folder.
prepare_root() {
    local cache=$1 kdir=$2 key dir tmp mirror include rc
    key=$( {
        echo "$guest_packages $suite"
        cat "$mine/setup.sh"
        built_against
    } | sha1sum | cut -c 1-12)
    dir="$cache/root-$key"
    if [ -s "$dir/root.img" ]; then
        echo "$dir/root.img"
        return 0
    fi
    [ "$(id -u)" -eq 0 ] || { echo "$me: making the guest's root image needs root (debootstrap)" >&2; return 1; }
    mirror=$(debian_mirror | head -n 1)
    [ -n "$mirror" ] || { echo "$me: no Debian mirror for $suite in /etc/apt/sources.list*" >&2; return 1; }
    mkdir -p "$cache"
    tmp=$(mktemp -d "$cache/new.XXXXXX")
    include=$(echo $guest_packages | tr ' ' ,)
    echo "$me: making the guest's root ($suite, arm64): first stage" >&2
    if ! timeout 1800 debootstrap --arch=arm64 --foreign --variant=minbase --include="$include" \
        "$suite" "$tmp/root" "$mirror" >"$tmp/debootstrap.log" 2>&1; then
        tail -n 20 "$tmp/debootstrap.log" >&2
        echo "$me: debootstrap's first stage failed" >&2
        rm -rf "$tmp"
        return 1
    fi
    cp "$mine/setup.sh" "$tmp/root/arm64test-setup"
    # Room for the second stage and for what a run writes (the run itself
    # writes to a throwaway layer above the image).
    truncate -s 8G "$tmp/root.img"
    mke2fs -q -t ext4 -L arm64root -d "$tmp/root" "$tmp/root.img" >&2 || { rm -rf "$tmp"; return 1; }
    rm -rf "$tmp/root"
    echo "$me: second stage, in the arm64 machine" >&2
    rc=0
    timeout -k 10 "${ARM64TEST_BOOTSTRAP_TIMEOUT:-2400}" qemu-system-aarch64 "${machine[@]}" \
        -kernel "$kdir/vmlinux" -initrd "$kdir/initrd" \
        -append "console=hvc0 quiet loglevel=3 panic=-1 rdinit=/init arm64test=bootstrap" \
        -device virtio-serial-pci -chardev "file,id=con,path=$tmp/console.log" -device virtconsole,chardev=con \
        -drive "file=$tmp/root.img,format=raw,if=none,id=hd" -device virtio-blk-pci,drive=hd \
        </dev/null >"$tmp/qemu.log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ] || ! grep -q '^arm64test: bootstrap ok' "$tmp/console.log"; then
        tail -n 30 "$tmp/console.log" "$tmp/qemu.log" >&2
        echo "$me: debootstrap's second stage failed (QEMU status $rc)" >&2
        rm -rf "$tmp"
        return 1
    fi
    mkdir -p "$tmp/out"
    mv "$tmp/root.img" "$tmp/out/root.img"
    rm -rf "$dir"
    mv -T "$tmp/out" "$dir" 2>/dev/null || [ -s "$dir/root.img" ] || { rm -rf "$tmp"; return 1; }
    rm -rf "$tmp"
    echo "$dir/root.img"
}
