# Installs the build into STAGE and checks the desktop files are in place.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/qarn5rs
          share/icons/hicolor/16x16/apps/qarn5rs.png
          share/icons/hicolor/32x32/apps/qarn5rs.png
          share/applications/qarn5rs.desktop)
    if(NOT EXISTS ${STAGE}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(STRINGS ${STAGE}/share/applications/qarn5rs.desktop entry)
foreach(line "Type=Application" "Exec=qarn5rs" "Icon=qarn5rs")
    list(FIND entry "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "qarn5rs.desktop lacks ${line}")
    endif()
endforeach()
