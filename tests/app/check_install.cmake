# Installs the build into $HOME/stage and checks the desktop files are in
# place: the program and the simulator beside it (which --demo runs), the
# icons, the two menu entries, the manual pages and the metainfo.
set(STAGE $ENV{HOME}/stage)
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(files bin/qarn5rs bin/qarn5rs-sim share/applications/qarn5rs.desktop
    share/applications/qarn5rs-demo.desktop share/man/man1/qarn5rs.1.gz
    share/man/man1/qarn5rs-sim.1.gz share/metainfo/invalid.qarn5rs.qarn5rs.metainfo.xml)
foreach(size 16 32 48 64 128 256)
    list(APPEND files share/icons/hicolor/${size}x${size}/apps/qarn5rs.png)
endforeach()
foreach(f ${files})
    if(NOT EXISTS ${STAGE}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(STRINGS ${STAGE}/share/applications/qarn5rs.desktop entry)
# StartupWMClass: the class part of the window's WM_CLASS, the application
# name (tst_desktop reads it off a real window).
foreach(line "Type=Application" "Exec=qarn5rs" "Icon=qarn5rs" "StartupWMClass=qarn-5rs")
    list(FIND entry "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "qarn5rs.desktop lacks ${line}")
    endif()
endforeach()
# The demo's entry starts the same program on its simulated devices.
file(STRINGS ${STAGE}/share/applications/qarn5rs-demo.desktop entry)
foreach(line "Type=Application" "Name=QARN-5RS Demo (simulated device)" "Exec=qarn5rs --demo"
        "Icon=qarn5rs" "StartupWMClass=qarn-5rs")
    list(FIND entry "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "qarn5rs-demo.desktop lacks ${line}")
    endif()
endforeach()
