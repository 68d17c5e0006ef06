# The Debian package as `scripts/package` builds it: its dependencies are
# read off the binaries, so it depends on the Qt widget library; a package
# without them (what CPack makes when dpkg-shlibdeps is missing) is refused,
# and so is a build without the tools that read them. It carries its manual
# pages, copyright, changelog and AppStream metainfo, and lintian passes it.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -P check_package.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# The real package.
execute_process(COMMAND cpack -G DEB -B ${SCRATCH}/out WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack -G DEB failed (${rc}):\n${out}")
endif()
file(GLOB debs ${SCRATCH}/out/qarn5rs_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one qarn5rs_*.deb, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Depends: ${depends}")
foreach(lib libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-nanum)
    if(NOT depends MATCHES "(^|[ ,])${lib}([ ,(]|$)")
        message(FATAL_ERROR "${debs} does not depend on ${lib}: ${depends}")
    endif()
endforeach()
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents
                COMMAND_ERROR_IS_FATAL ANY)
foreach(f ./usr/bin/qarn5rs ./usr/bin/qarn5rs-sim ./usr/share/applications/qarn5rs.desktop
        ./usr/share/applications/qarn5rs-demo.desktop
        ./usr/share/man/man1/qarn5rs.1.gz ./usr/share/man/man1/qarn5rs-sim.1.gz
        ./usr/share/doc/qarn5rs/copyright ./usr/share/doc/qarn5rs/changelog.gz
        ./usr/share/metainfo/invalid.qarn5rs.qarn5rs.metainfo.xml)
    string(FIND "${contents}" " ${f}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${debs} lacks ${f}:\n${contents}")
    endif()
endforeach()

# lintian, pedantic, finds no error and no warning, and none of the hints
# that the package once had: no hardening, the compiler's .comment left in,
# a desktop entry without keywords.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is not installed (scripts/deps installs it)")
endif()
execute_process(COMMAND ${LINTIAN} --allow-root --pedantic --display-info ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE hints ERROR_VARIABLE hints)
message(STATUS "lintian --pedantic --display-info (${rc}):\n${hints}")
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" bad "${hints}")
foreach(tag hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro
        hardening-no-pie binary-has-unneeded-section desktop-entry-lacks-keywords-entry)
    string(REGEX MATCHALL "(^|\n)[EWIP]: [^\n]* ${tag}[^\n]*" found "${hints}")
    list(APPEND bad ${found})
endforeach()
if(bad OR NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian (${rc}) does not pass ${debs}:\n${hints}")
endif()

# What software centres read: the AppStream metainfo, checked together with
# the desktop entry it launches, as the package lays them down.
set(tree ${SCRATCH}/tree)
execute_process(COMMAND dpkg-deb -x ${debs} ${tree} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND appstreamcli validate-tree --no-net ${tree}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree fails (${rc}):\n${out}")
endif()

# The changelog's latest entry is this version.
execute_process(COMMAND gzip -dc ${tree}/usr/share/doc/qarn5rs/changelog.gz
                OUTPUT_VARIABLE changelog COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --field ${debs} Version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT changelog MATCHES "^qarn5rs \\(([^)]*)\\)" OR NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "the changelog's latest entry is not ${version}:\n${changelog}")
endif()

# A package that depends on the font alone is removed, and the build fails.
set(bad ${SCRATCH}/bad)
file(MAKE_DIRECTORY ${bad}/DEBIAN ${bad}/usr/bin)
file(COPY_FILE ${BUILD_DIR}/app/qarn5rs ${bad}/usr/bin/qarn5rs)
file(WRITE ${bad}/DEBIAN/control
     "Package: qarn5rs\nVersion: 1.0.0.0\nArchitecture: all\n"
     "Maintainer: test <test@invalid>\nDepends: fonts-nanum\nDescription: test\n")
execute_process(COMMAND dpkg-deb --root-owner-group --build ${bad} ${SCRATCH}/bad.deb
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -DCPACK_PACKAGE_FILES=${SCRATCH}/bad.deb
                -P ${SOURCE_DIR}/packaging/deb_verify.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps the message wherever the path's length puts the breaks.
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(rc EQUAL 0 OR EXISTS ${SCRATCH}/bad.deb OR NOT flat MATCHES "does not depend on libqt6widgets6")
    message(FATAL_ERROR "a package without the Qt libraries was let through (${rc}):\n${out}")
endif()

# Without dpkg-shlibdeps and file on the PATH the build is refused up front.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${SCRATCH}/empty
                ${CMAKE_COMMAND} -DCPACK_GENERATOR=DEB -DCPACK_DEBIAN_PACKAGE_SHLIBDEPS=ON
                -P ${SOURCE_DIR}/packaging/deb_tools.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(rc EQUAL 0 OR NOT flat MATCHES "needs dpkg-shlibdeps")
    message(FATAL_ERROR "building without dpkg-shlibdeps was not refused (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
