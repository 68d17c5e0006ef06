# shellcheck shell=bash
# Sourced by drivertest (and arm64test): Debian's kernel and a small
# initramfs, made once. The guest boots the uncompressed kernel directly:
# unpacking a compressed image under software emulation costs seconds on
# every boot.
#
# What the sourcing script may set first: kernel_arch (Debian's name for
# the guest's architecture; another than the host's comes through
# multiarch's package lists, busybox with it), guest_modules, guest_init
# (the initramfs's /init).
kernel_arch=${kernel_arch:-amd64}
guest_init=${guest_init:-$here/init}
me=${me:-drivertest}
# Modules the guest needs; their dependencies come along in load order.
# virtio_console: the guest's console is not a 16550, so the one 16550 in
# the machine is the UART under test. virtio_net: the user-mode network
# through which the host reaches the guest's serial server.
guest_modules=${guest_modules:-"virtio_pci virtio_console 9pnet_virtio 9p overlay xhci_pci uhci_hcd usbserial ftdi_sio virtio_net"}

# ":arm64" after a package of the guest's architecture when the host's is another.
arch_suffix() {
    [ "$kernel_arch" = "$(dpkg --print-architecture)" ] || echo ":$kernel_arch"
}

# The linux-image package that linux-image-<arch> points at now.
kernel_package() {
    apt-cache depends "linux-image-$kernel_arch$(arch_suffix)" 2>/dev/null |
        sed -n "s/^ *Depends: \(linux-image-[0-9][^ :]*-$kernel_arch\)\(:$kernel_arch\)\{0,1\}\$/\1/p" |
        head -n 1
}

# Writes the ELF kernel inside bzImage $1 to $2.
extract_vmlinux() {
    local image=$1 out=$2 magic tool off
    for magic in 'xz:\xfd7zXZ\x00' 'zstd:\x28\xb5\x2f\xfd' 'gzip:\x1f\x8b\x08'; do
        tool=${magic%%:*}
        while read -r off; do
            # A compressed stream is followed by more of the image: the
            # decompressor's complaint about trailing bytes is expected.
            tail -c +"$((off + 1))" "$image" | "$tool" -dc >"$out" 2>/dev/null || true
            [ "$(head -c 4 "$out" | od -An -c | tr -d ' ')" = '177ELF' ] && return 0
        done < <(LC_ALL=C grep -obUaP "${magic#*:}" "$image" | cut -d: -f1 | head -n 5)
    done
    return 1
}

# Writes the guest's bootable kernel from the package's image $1 to $2: the
# ELF inside a bzImage, or arm64's Image, which Debian ships gzipped.
extract_kernel() {
    if [ "$kernel_arch" = amd64 ]; then
        extract_vmlinux "$@"
    else
        gzip -dc "$1" >"$2" 2>/dev/null || cp "$1" "$2"
        [ "$(tail -c +57 "$2" | head -c 4)" = $'ARM\x64' ]
    fi
}

# Copies module $1 (any of - and _ in its name) and what it depends on to
# $initdir/modules, decompressed, appending to the load order.
declare -A ko_path=() ko_seen=()
ko_order=()
add_module() {
    local name=${1//-/_} file out dep
    [ -n "${ko_seen[$name]:-}" ] && return 0
    ko_seen[$name]=1
    file=${ko_path[$name]:-}
    if [ -z "$file" ]; then
        grep -q "/${name//_/[-_]}\.ko" "$moddir/modules.builtin" && return 0
        echo "$me: kernel has no module $name" >&2
        return 1
    fi
    out="$initdir/modules/$name.ko"
    case $file in
    *.xz) xz -dc "$file" >"$out" ;;
    *.zst) zstd -qdc "$file" >"$out" ;;
    *.gz) gzip -dc "$file" >"$out" ;;
    *) cp "$file" "$out" ;;
    esac
    for dep in $(tr '\0' '\n' <"$out" | sed -n 's/^depends=//p' | tr ',' ' '); do
        add_module "$dep" || return 1
    done
    ko_order+=("$name")
}

# Fills $initdir: static busybox, the modules, and our init.
make_initramfs() {
    local f base m
    mkdir -p "$initdir"/{bb,dev,proc,sys,tmp,run,var,usr,etc,modules}
    for m in bin sbin lib lib64; do ln -s "usr/$m" "$initdir/$m"; done
    cp "$busybox" "$initdir/bb/busybox"
    cp "$guest_init" "$initdir/init"
    chmod 755 "$initdir/init"
    while IFS= read -r f; do
        base=${f##*/}
        base=${base%%.ko*}
        ko_path[${base//-/_}]=$f
    done < <(find "$moddir" -name '*.ko*')
    for m in $guest_modules; do add_module "$m" || return 1; done
    printf '%s\n' "${ko_order[@]}" >"$initdir/modules/order"
}

# Prints the folder holding vmlinux and initrd for the current kernel,
# downloading and building them when the cache lacks them.
prepare_kernel() {
    local cache=$1 pkg version key dir tmp sfx busybox
    sfx=$(arch_suffix)
    pkg=$(kernel_package)
    if [ -z "$pkg" ]; then
        apt_get update -qq >&2 || true
        pkg=$(kernel_package)
    fi
    [ -n "$pkg" ] || { echo "$me: apt-cache names no kernel for linux-image-$kernel_arch$sfx" >&2; return 1; }
    version=$(apt-cache policy "$pkg$sfx" | sed -n 's/^ *Candidate: //p')
    key=$( (cat "$guest_init"; echo "$guest_modules") | sha1sum | cut -c 1-8)
    dir="$cache/${pkg#linux-image-}_${version}_$key"
    if [ -s "$dir/vmlinux" ] && [ -s "$dir/initrd" ]; then
        echo "$dir"
        return 0
    fi
    mkdir -p "$cache"
    tmp=$(mktemp -d "$cache/new.XXXXXX")
    echo "$me: fetching $pkg $version" >&2
    busybox=/bin/busybox
    [ -z "$sfx" ] || busybox="busybox-static$sfx"
    if ! (cd "$tmp" && timeout 600 apt-get download "$pkg$sfx=$version" >/dev/null 2>"$tmp/apt.err"); then
        cat "$tmp/apt.err" >&2
        echo "$me: could not download $pkg $version from Debian's archive" >&2
        rm -rf "$tmp"
        return 1
    fi
    dpkg -x "$tmp"/linux-image-*.deb "$tmp/x"
    # The guest's own busybox, unpacked beside the kernel: nothing foreign
    # is installed on the host.
    if [ -n "$sfx" ]; then
        if ! (cd "$tmp" && timeout 600 apt-get download "$busybox" >/dev/null 2>"$tmp/apt.err"); then
            cat "$tmp/apt.err" >&2
            echo "$me: could not download $busybox" >&2
            rm -rf "$tmp"
            return 1
        fi
        dpkg -x "$tmp"/busybox-static_*.deb "$tmp/bb"
        busybox="$tmp/bb/bin/busybox"
    fi
    moddir=$(echo "$tmp"/x/lib/modules/*)
    initdir="$tmp/initramfs"
    mkdir -p "$tmp/out"
    if ! extract_kernel "$tmp"/x/boot/vmlinuz-* "$tmp/out/vmlinux"; then
        echo "$me: found no kernel inside $pkg's image" >&2
        rm -rf "$tmp"
        return 1
    fi
    make_initramfs || { rm -rf "$tmp"; return 1; }
    (cd "$initdir" && find . | cpio -o -H newc --quiet) >"$tmp/out/initrd"
    rm -rf "$dir"
    # Another run may have just made it: then theirs serves as well.
    mv -T "$tmp/out" "$dir" 2>/dev/null || [ -s "$dir/initrd" ] || { rm -rf "$tmp"; return 1; }
    rm -rf "$tmp"
    echo "$dir"
}
