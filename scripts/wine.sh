# Debian's Wine, as the scripts, the tests and the cross toolchains (cmake/mingw-common.cmake)
# run it; sourced. The 32-bit loader runs the product wherever the kernel runs 32-bit code
# (scripts/runs_32_bit_code.sh says where), the 64-bit one its twin.
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
wineServer=/usr/lib/wine/wineserver
