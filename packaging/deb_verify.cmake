# Run by cpack after it built the packages: a .deb that does not depend on
# the Qt libraries the program links is removed and the build fails.
foreach(deb ${CPACK_PACKAGE_FILES})
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    execute_process(COMMAND dpkg-deb --field ${deb} Depends OUTPUT_VARIABLE depends
                    RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(lib libqt6widgets6 libqt6gui6 libqt6core6)
        if(NOT rc EQUAL 0 OR NOT depends MATCHES "(^|[ ,])${lib}([ ,(]|$)")
            file(REMOVE ${deb})
            message(FATAL_ERROR "qarn5rs: ${deb} does not depend on ${lib} (Depends: ${depends}); "
                                "removed")
        endif()
    endforeach()
endforeach()
