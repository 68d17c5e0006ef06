# The number a hexadecimal text ("0x0b", "303") stands for; read before
# evidence.awk and pl011.awk (awk -f hex.awk -f ...).
function hex(text, i, n) {
    text = tolower(text)
    sub(/^0x/, "", text)
    n = 0
    for (i = 1; i <= length(text); i++) n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return n
}
