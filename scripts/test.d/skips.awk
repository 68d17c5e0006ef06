# Passes ctest's output through and, just before its closing lines (from
# "N% tests passed" on), names every test case that skipped and why, read
# from the tests' own output in ctest's log: QtTest's "SKIP   : Class::case()
# reason" lines, which ctest itself shows only with -V. The closing lines
# stay ctest's last lines, as CI reads them.
#   ctest ... | awk -v logfile=Testing/Temporary/LastTest.log -f skips.awk
held != "" || /^[0-9]+% tests passed/ {
    held = held $0 "\n"
    next
}
{
    print
    fflush()
}
END {
    n = 0
    while ((getline line < logfile) > 0)
        if (line ~ /^SKIP   : /) skip[++n] = substr(line, 10)
    close(logfile)
    if (n > 0) {
        print n " test case" (n == 1 ? "" : "s") " skipped:"
        for (i = 1; i <= n; i++)
            print "  " skip[i]
        print ""
    }
    printf "%s", held
}
