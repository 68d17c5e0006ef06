# Qt's headers, compiled once for the whole tree instead of once a file.
# The targets that build with the same Qt modules share one precompiled
# header (REUSE_FROM), which gcc takes only with the same flags and the same
# macros as it was made with: so it is made by a target of its own, with no
# macros of its own, and holds only Qt's classes the tree uses most, none of
# Qt's test library (whose header reads each test folder's
# QT_TESTCASE_BUILDDIR). The layers' headers stay out: a source still names
# what it uses, and serial/ and device/ get no widgets.
option(QARN5RS_PCH "Precompile Qt's headers" ON)

set(QARN5RS_PCH_CORE <QByteArray> <QString> <QStringList> <QList> <QMap> <QHash> <QObject>
    <QCoreApplication> <QTimer> <QElapsedTimer> <QDeadlineTimer> <QFile> <QFileInfo> <QDir>
    <QTemporaryDir> <QProcess> <QRegularExpression> <QStandardPaths>)
set(QARN5RS_PCH_WIDGETS <QApplication> <QWidget> <QPushButton> <QLabel> <QPlainTextEdit>
    <QListWidget> <QMessageBox> <QTextDocument>)

# qarn5rs_pch(TARGET MODULES): MODULES is core, gui, serialport or widgets,
# the Qt modules the target builds with.
function(qarn5rs_pch target modules)
    if(NOT QARN5RS_PCH OR QARN5RS_FUZZ)
        return()
    endif()
    set(headers ${QARN5RS_PCH_CORE})
    set(libs Qt6::Core)
    if(modules STREQUAL "gui")
        list(APPEND libs Qt6::Gui)
    elseif(modules STREQUAL "widgets")
        list(APPEND headers ${QARN5RS_PCH_WIDGETS})
        list(APPEND libs Qt6::Widgets)
    elseif(modules STREQUAL "serialport")
        list(APPEND libs Qt6::SerialPort)
    endif()
    # Programs build with -fPIE, libraries with -fPIC, and a header serves
    # only one of them; where Qt asks for -fPIC everywhere (amd64), one
    # header serves both.
    set(owner qarn5rs_pch_${modules})
    get_target_property(type ${target} TYPE)
    get_target_property(qt_options Qt6::Core INTERFACE_COMPILE_OPTIONS)
    if(type STREQUAL "EXECUTABLE" AND NOT "-fPIC" IN_LIST qt_options)
        set(owner ${owner}_program)
        if(NOT TARGET ${owner})
            add_executable(${owner} ${PROJECT_SOURCE_DIR}/cmake/pch_main.cpp)
        endif()
    elseif(NOT TARGET ${owner})
        add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    endif()
    get_target_property(made ${owner} PRECOMPILE_HEADERS)
    if(NOT made)
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${owner} PRIVATE ${libs})
        target_precompile_headers(${owner} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()
