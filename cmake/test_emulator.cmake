# Whether the tests can run this build's programs here: natively, or through the
# toolchain's emulator (Wine) when it starts on this machine. SETTINGS_RUN_TESTS is
# false for a cross build nothing here can run; SETTINGS_NOT_RUN_REASON then says why.

set(SETTINGS_RUN_TESTS TRUE)
set(SETTINGS_NOT_RUN_REASON "")
if(CMAKE_CROSSCOMPILING)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(SETTINGS_RUN_TESTS FALSE)
    set(SETTINGS_NOT_RUN_REASON "no emulator is set for this cross build")
  else()
    # `wine --version` is itself a program of the build's word size: it starts exactly
    # where the build's programs can (a kernel may refuse all 32-bit code).
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --version
      RESULT_VARIABLE emulatorStatus OUTPUT_VARIABLE emulatorOutput
      ERROR_VARIABLE emulatorOutput OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT emulatorStatus EQUAL 0)
      string(REGEX REPLACE "\n.*" "" emulatorOutput "${emulatorOutput}")
      set(SETTINGS_RUN_TESTS FALSE)
      set(SETTINGS_NOT_RUN_REASON
        "'${CMAKE_CROSSCOMPILING_EMULATOR} --version' fails on this machine (${emulatorStatus}: ${emulatorOutput})")
    endif()
  endif()
endif()
