# 32-bit Windows: the product. Its tests run it under the 32-bit Wine where this
# machine runs 32-bit code (see test_emulator.cmake).
set(mingwArch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
