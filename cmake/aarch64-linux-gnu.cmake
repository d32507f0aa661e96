# Cross build of the Linux tool for 64-bit ARM (arm64) with Debian's aarch64 cross
# compiler: the packages' static tool, which runs here under user-mode QEMU without any
# ARM library. The CTest tests know native and Wine runs only; the arm64 tool is tested
# as packaged, where tests/package/check_packages.sh runs the command-line test on it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(SETTINGS_STATIC_TOOL ON CACHE BOOL "Link settings-convert fully statically")
set(SETTINGS_BUILD_TESTS OFF CACHE BOOL "Build the tests")
