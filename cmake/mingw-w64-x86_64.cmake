# Cross build for 64-bit Windows with Debian's mingw-w64. The posix flavour of the compiler is
# the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LANSPOTTER_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LANSPOTTER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LANSPOTTER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LANSPOTTER_MINGW_TRIPLET}-windres)

# Look for libraries and headers in the cross environment only: the host's /usr/include must
# never reach the Windows compiler. The header-only libraries are staged by the build itself.
set(CMAKE_FIND_ROOT_PATH /usr/${LANSPOTTER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe without DLLs beside it: the C and C++ run-times and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
