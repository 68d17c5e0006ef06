# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all): stack protector, fortified libc calls where the compiler
# optimises, position-independent executables, and a read-only relocation
# table bound at start. Left out under the sanitizers and the fuzzers, which
# do their own checking.
option(QARN5RS_HARDEN "Build with the hardening flags of Debian's packages" ON)
if(QARN5RS_HARDEN AND NOT QARN5RS_SANITIZE AND NOT QARN5RS_FUZZ)
    add_compile_options(-fstack-protector-strong
        # Fortification needs the optimiser: a Debug build would only warn.
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(LINKER:-z,relro LINKER:-z,now)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
endif()
