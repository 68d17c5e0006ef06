# Reads QEMU's trace of the guest's hardware and prints the state of both
# lines at its end: the 16550's modem control register and line settings
# (with how often those were set since `from`), and the FTDI adapter's modem control and line settings. Lines from byte
# offset `from` on also go into each line's sequence of modem-line changes.
# The machine has one 16550, the UART under test, so each of its lines is
# that UART's; of the FTDI adapters only the one QEMU calls dev `usbdev`
# ("BUS:ADDR") counts.
#   awk -v from=N -v usbdev=B:A -f hex.awk -f evidence.awk trace
function line(baud, parity, data, stop) {
    return baud "," tolower(parity) "," data "," stop
}
function usb_modem(value, mask) {
    mask = int(value / 256)
    if (mask % 2) udtr = value % 2
    if (int(mask / 2) % 2) urts = int(value / 2) % 2
}
{
    at += length($0) + 1
    fresh = at > from
}
# A reset at address 0 is an adapter being enumerated, and once the machine
# is up only the adapter under test is ever plugged in: it is that one's.
/usb_serial_reset dev [0-9]+:0 / { udtr = 0; urts = 0; next }
/usb_serial_/ && index($0, " dev " usbdev " ") == 0 { next }
# The line control register's DLAB bit turns offsets 0 and 1 into the divisor.
/serial_write write addr 0x03 / { dlab = int(hex($NF) / 128) }
/serial_write write addr 0x00 / && !dlab && fresh && txline == "" {
    txline = uline
    txmcr = mcr
}
/serial_write write addr 0x04 / {
    mcr = hex($NF)
    if (fresh) useq = useq " " sprintf("%02x", mcr)
}
/serial_update_parameters/ {
    n = split($0, kv, /[ =']+/)
    for (i = 1; i < n; i++) f[kv[i]] = kv[i + 1]
    uline = line(f["baudrate"], f["parity"], f["data"], f["stop"])
    if (fresh) usets++
}
/usb_serial_handle_control .* got control 0x4001,/ {
    v = hex($NF)
    usb_modem(v)
    if (fresh) sseq = sseq " " sprintf("%x", v)
}
/usb_serial_set_baud/ { ubaud = $NF }
/usb_serial_set_data/ {
    sub(/,$/, "", $(NF - 6))
    sub(/,$/, "", $(NF - 3))
    upar = $(NF - 6)
    udat = $(NF - 3)
    ustop = $NF
}
/usb_serial_reset/ { udtr = 0; urts = 0 }
END {
    printf "uart.dtr=%d uart.rts=%d uart.line=%s uart.sets=%d ", mcr % 2, int(mcr / 2) % 2, uline, usets
    printf "usb.dtr=%d usb.rts=%d usb.line=%s ", udtr, urts, line(ubaud, upar, udat, ustop)
    if (txline == "") print "uart.txline=none uart.txdtr=none uart.txrts=none"
    else printf "uart.txline=%s uart.txdtr=%d uart.txrts=%d\n", txline, txmcr % 2, int(txmcr / 2) % 2
    print "uart.seq=" substr(useq, 2)
    print "usb.seq=" substr(sseq, 2)
}
