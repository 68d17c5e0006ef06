# Cross build for arm64 on an amd64 Debian with multiarch: Debian's cross
# compiler (g++-aarch64-linux-gnu) and Qt's arm64 libraries (qt6-base-dev:arm64
# and the rest), with moc, uic and lrelease taken from the host's own Qt.
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# scripts/crossbuild installs all of it and builds the tree; the package's
# cross build (scripts/package --arch arm64) is dpkg-buildpackage -a arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Multiarch puts the target's libraries and CMake packages beside the host's
# under /usr: search there for them, never for programs.
set(CMAKE_FIND_ROOT_PATH /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr CACHE PATH "Qt's host tools (moc, uic, lrelease)")
# pkg-config (libudev) reads the target's .pc files, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
