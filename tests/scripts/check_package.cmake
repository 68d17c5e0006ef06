# The Debian package of debian/, made by dpkg-buildpackage from this build
# tree as it is (QARN5RS_PREBUILT in debian/rules), so nothing is compiled
# again: its dependencies are read off the binaries, so it depends on the Qt
# widget library, and a package without them is refused; it carries the
# programs, icons, menu entries, manual pages, copyright, changelog and
# AppStream metainfo; lintian passes it; as root it installs and passes its
# autopkgtest, as another user its programs pass the autopkgtest's checks
# where they are unpacked; its version is the program's. scripts/package
# builds the same package from source.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -P check_package.cmake
execute_process(COMMAND mktemp -d --tmpdir qarn5rs-package.XXXXXX OUTPUT_VARIABLE scratch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(src ${scratch}/qarn5rs)
file(MAKE_DIRECTORY ${src})
file(COPY ${SOURCE_DIR}/debian DESTINATION ${src})

# No debug symbols' package: the test has no use for it, and it costs time.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QARN5RS_PREBUILT=${BUILD_DIR}
                DEB_BUILD_OPTIONS=noautodbgsym
                dpkg-buildpackage -b -us -uc WORKING_DIRECTORY ${src}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${scratch})
    message(FATAL_ERROR "dpkg-buildpackage -b failed (${rc}; scripts/deps installs debhelper):\n${out}")
endif()
file(GLOB debs ${scratch}/qarn5rs_*.deb)
file(GLOB changes ${scratch}/qarn5rs_*.changes)
list(LENGTH debs count)
if(NOT count EQUAL 1 OR NOT changes)
    message(FATAL_ERROR "expected one qarn5rs_*.deb and its .changes, found: ${debs} ${changes}")
endif()
execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Depends: ${depends}")
foreach(lib libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-nanum)
    if(NOT depends MATCHES "(^|[ ,])${lib}([ ,(]|$)")
        message(FATAL_ERROR "${debs} does not depend on ${lib}: ${depends}")
    endif()
endforeach()
# scripts/package's check of the same lets this package through.
execute_process(COMMAND ${CMAKE_COMMAND} -DDEBS=${debs} -P ${SOURCE_DIR}/packaging/deb_verify.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_verify.cmake refuses the package (${rc}):\n${out}")
endif()
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents
                COMMAND_ERROR_IS_FATAL ANY)
set(files ./usr/bin/qarn5rs ./usr/bin/qarn5rs-sim ./usr/share/applications/qarn5rs.desktop
    ./usr/share/applications/qarn5rs-demo.desktop
    ./usr/share/man/man1/qarn5rs.1.gz ./usr/share/man/man1/qarn5rs-sim.1.gz
    ./usr/share/doc/qarn5rs/copyright ./usr/share/doc/qarn5rs/changelog.gz
    ./usr/share/metainfo/invalid.qarn5rs.qarn5rs.metainfo.xml
    ./usr/share/lintian/overrides/qarn5rs)
foreach(size 16 32 48 64 128 256)
    list(APPEND files ./usr/share/icons/hicolor/${size}x${size}/apps/qarn5rs.png)
endforeach()
foreach(f ${files})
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
execute_process(COMMAND ${LINTIAN} --allow-root --pedantic --display-info ${changes}
                RESULT_VARIABLE rc OUTPUT_VARIABLE hints ERROR_VARIABLE hints)
message(STATUS "lintian --pedantic --display-info (${rc}):\n${hints}")
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" bad "${hints}")
foreach(tag hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro
        hardening-no-pie binary-has-unneeded-section desktop-entry-lacks-keywords-entry)
    string(REGEX MATCHALL "(^|\n)[EWIP]: [^\n]* ${tag}[^\n]*" found "${hints}")
    list(APPEND bad ${found})
endforeach()
if(bad OR NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian (${rc}) does not pass ${changes}:\n${hints}")
endif()

# What software centres read: the AppStream metainfo, checked together with
# the desktop entry it launches, as the package lays them down.
set(tree ${scratch}/tree)
execute_process(COMMAND dpkg-deb -x ${debs} ${tree} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND appstreamcli validate-tree --no-net ${tree}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree fails (${rc}):\n${out}")
endif()

# The package's version (debian/changelog's latest entry) is the program's
# and the metainfo's latest release.
execute_process(COMMAND dpkg-deb --field ${debs} Version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${tree}/usr/bin/qarn5rs --version OUTPUT_VARIABLE program
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT program STREQUAL "qarn5rs ${version}")
    message(FATAL_ERROR "the package is version ${version}, the program says: ${program}")
endif()
file(READ ${tree}/usr/share/metainfo/invalid.qarn5rs.qarn5rs.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]*)\"" OR NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "the metainfo's latest release is not ${version}")
endif()

# The autopkgtest itself, as root, on the package installed here (on a
# machine without it; one that has its own stays as it is): autopkgtest -B
# -- null takes the installed package, so it needs no package lists and no
# network. The package is purged afterwards.
find_program(AUTOPKGTEST autopkgtest)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-query -W -f=\${Status} qarn5rs OUTPUT_VARIABLE before ERROR_QUIET)
set(why "")
if(NOT uid STREQUAL "0" OR NOT AUTOPKGTEST)
    set(why "it installs the package, which needs root and autopkgtest")
elseif(before MATCHES " installed$")
    set(why "qarn5rs is installed on this machine already")
endif()
if(NOT why STREQUAL "")
    message(STATUS "autopkgtest left out: ${why}")
    # Its checks then run on the programs where the package unpacked them
    # (--demo finds the simulator beside the program there too).
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${tree}/usr/bin:$ENV{PATH} TMPDIR=${scratch}
                    sh ${SOURCE_DIR}/debian/tests/blackbox
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    message(STATUS "debian/tests/blackbox (${rc}):\n${out}")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the packaged programs fail the black-box checks (${rc}):\n${out}")
    endif()
else()
    execute_process(COMMAND apt-get install -y -qq --no-install-recommends
                    -o DPkg::Lock::Timeout=120 ${debs}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0)
        execute_process(COMMAND ${AUTOPKGTEST} --quiet -B ${src}/ -- null
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    endif()
    execute_process(COMMAND dpkg --purge qarn5rs OUTPUT_QUIET ERROR_QUIET)
    message(STATUS "autopkgtest (${rc}):\n${out}")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the package does not install or fails its autopkgtest (${rc}):\n${out}")
    endif()
endif()

# A package that depends on the font alone is removed, and the check fails.
set(bad ${scratch}/bad)
file(MAKE_DIRECTORY ${bad}/DEBIAN ${bad}/usr/bin)
file(COPY_FILE ${BUILD_DIR}/app/qarn5rs ${bad}/usr/bin/qarn5rs)
file(WRITE ${bad}/DEBIAN/control
     "Package: qarn5rs\nVersion: 1.0.0.0\nArchitecture: all\n"
     "Maintainer: test <test@invalid>\nDepends: fonts-nanum\nDescription: test\n")
execute_process(COMMAND dpkg-deb --root-owner-group --build ${bad} ${scratch}/bad.deb
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -DDEBS=${scratch}/bad.deb
                -P ${SOURCE_DIR}/packaging/deb_verify.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps the message wherever the path's length puts the breaks.
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(rc EQUAL 0 OR EXISTS ${scratch}/bad.deb OR NOT flat MATCHES "does not depend on libqt6widgets6")
    message(FATAL_ERROR "a package without the Qt libraries was let through (${rc}):\n${out}")
endif()
file(REMOVE_RECURSE ${scratch})
