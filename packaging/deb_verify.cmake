# Run by scripts/package on the packages dpkg-buildpackage made: a .deb that
# does not depend on the Qt libraries the program links (what a build
# without dpkg-shlibdeps' substitutions gives: it installs and cannot start)
# is removed and the check fails.
#   cmake -DDEBS="a.deb;b.deb" -P packaging/deb_verify.cmake
foreach(deb ${DEBS})
    execute_process(COMMAND dpkg-deb --field ${deb} Package Depends OUTPUT_VARIABLE fields
                    RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The debug symbols' package depends on the package alone.
    if(rc EQUAL 0 AND fields MATCHES "Package: [^\n]*-dbgsym")
        continue()
    endif()
    foreach(lib libqt6widgets6 libqt6gui6 libqt6core6)
        if(NOT rc EQUAL 0 OR NOT fields MATCHES "Depends:[^\n]*[ ,]${lib}([ ,(]|\n|$)")
            file(REMOVE ${deb})
            message(FATAL_ERROR "qarn5rs: ${deb} does not depend on ${lib} (${fields}); removed")
        endif()
    endforeach()
endforeach()
