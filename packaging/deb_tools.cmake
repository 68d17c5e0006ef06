# Read by cpack before it builds a package. The Debian package's library
# dependencies come from dpkg-shlibdeps, which CPack quietly goes without
# when it is missing: the package would then install and fail to start.
# Without it (or `file`, which CPack uses to find the binaries) refuse.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    find_program(QARN5RS_SHLIBDEPS dpkg-shlibdeps)
    find_program(QARN5RS_FILE file)
    if(NOT QARN5RS_SHLIBDEPS OR NOT QARN5RS_FILE)
        message(FATAL_ERROR "qarn5rs: building the .deb needs dpkg-shlibdeps and file "
                            "(apt-get install dpkg-dev file; scripts/package installs them)")
    endif()
endif()
