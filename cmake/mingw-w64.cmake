# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (posix
# threads, for std::thread). TOLVAR_WINDOWS_DEPS is the folder that
# scripts/windows.sh fills: sysroot/ (RE2, libyaml, GoogleTest built for
# Windows) and headers/ (the header-only libraries, alone, so that no other
# header of the build machine leaks into the Windows build).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT TOLVAR_WINDOWS_DEPS)
  set(TOLVAR_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps")
endif()
get_filename_component(TOLVAR_WINDOWS_DEPS "${TOLVAR_WINDOWS_DEPS}" ABSOLUTE)
set(TOLVAR_WINDOWS_DEPS "${TOLVAR_WINDOWS_DEPS}" CACHE PATH "Libraries built for Windows by scripts/windows.sh")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TOLVAR_WINDOWS_DEPS}/sysroot")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the Windows libraries' .pc files
set(ENV{PKG_CONFIG_LIBDIR} "${TOLVAR_WINDOWS_DEPS}/sysroot/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# one self-contained exe: no libstdc++, libgcc or libwinpthread DLL beside it
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TOLVAR_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TOLVAR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVAR_WINE64}")
endif()

# g++ 12 reports false bounds, overflow, overread and uninitialised-use faults in
# std::string's and std::variant's own inlined code once optimised (known
# faults of that release); with TOLVAR_WERROR they would stop the build over
# code that is not ours. The Linux build keeps them all.
set(CMAKE_CXX_FLAGS_INIT
    "-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-uninitialized -Wno-maybe-uninitialized")
