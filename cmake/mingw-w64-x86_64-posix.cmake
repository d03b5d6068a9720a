# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, posix thread model
# (std::thread and std::mutex need it; the win32 model lacks them in GCC 12).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(M2Q_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${M2Q_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${M2Q_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${M2Q_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot and the prefixes given on the command
# line (Qt's), never from the build machine; programs (moc, rcc, uic) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${M2Q_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
