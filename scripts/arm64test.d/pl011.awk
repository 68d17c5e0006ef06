# Reads QEMU's trace of the guest's PL011 and prints the line's state at its
# end: DTR and RTS from the control register (UARTCR), the line settings
# from the baud divisors and the line control register (UARTLCR_H), as the
# driver wrote them. Control register writes from byte offset `from` on also
# go into the sequence.
#   awk -v from=N -f ../drivertest.d/hex.awk -f pl011.awk trace
function bit(value, n) {
    return int(value / 2 ^ n) % 2
}
# The standard rate the divisors stand for (they give it within a few parts
# in a thousand), or the exact one when none is near.
function rate(exact, i, n, r) {
    n = split("50 75 110 134 150 200 300 600 1200 1800 2400 4800 9600 14400 19200 38400 57600 115200 230400 460800 921600", r, " ")
    for (i = 1; i <= n; i++) if (exact > r[i] * 0.99 && exact < r[i] * 1.01) return r[i]
    return int(exact + 0.5)
}
{
    at += length($0) + 1
    fresh = at > from
}
/pl011_write addr 0x00000030 / {
    cr = hex($NF)
    if (fresh) seq = seq " " sprintf("%04x", cr)
}
/pl011_write addr 0x00000024 / { ibrd = hex($NF) }
/pl011_write addr 0x00000028 / { fbrd = hex($NF) }
/pl011_write addr 0x0000002c / { lcr = hex($NF) }
END {
    # UARTCLK is 24 MHz on QEMU's virt board.
    baud = ibrd * 64 + fbrd > 0 ? rate(24000000 * 4 / (ibrd * 64 + fbrd)) : 0
    parity = !bit(lcr, 1) ? "n" : bit(lcr, 7) ? (bit(lcr, 2) ? "s" : "m") : (bit(lcr, 2) ? "e" : "o")
    data = 5 + bit(lcr, 5) + 2 * bit(lcr, 6)
    printf "uart.dtr=%d uart.rts=%d uart.line=%s,%s,%d,%d\n", bit(cr, 10), bit(cr, 11), baud, parity, data, 1 + bit(lcr, 3)
    print "uart.seq=" substr(seq, 2)
}
