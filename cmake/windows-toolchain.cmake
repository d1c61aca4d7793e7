# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the -posix compilers, whose std::thread the
# reader threads use). The libraries come from the cache scripts/windows-deps fills; it writes
# prefixes.cmake there, which lists one install folder per library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TZ_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TZ_MINGW_TRIPLE}-windres)

if(NOT TZ_WINDOWS_CACHE)
  if(DEFINED ENV{TZ_WINDOWS_CACHE})
    set(TZ_WINDOWS_CACHE "$ENV{TZ_WINDOWS_CACHE}")
  else()
    set(TZ_WINDOWS_CACHE "$ENV{HOME}/.cache/tz480k-windows")
  endif()
endif()
# Try-compile projects run this file again without the cache variables.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TZ_WINDOWS_CACHE)

set(TZ_WINDOWS_PREFIXES "")
if(EXISTS "${TZ_WINDOWS_CACHE}/prefixes.cmake")
  include("${TZ_WINDOWS_CACHE}/prefixes.cmake")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TZ_MINGW_TRIPLE} ${TZ_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools (moc, rcc, uic) run on the build machine: Debian's own Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config must see only the Windows libraries, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(prefix IN LISTS TZ_WINDOWS_PREFIXES)
  if(EXISTS "${prefix}/lib/pkgconfig")
    if("$ENV{PKG_CONFIG_LIBDIR}" STREQUAL "")
      set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
    else()
      set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${prefix}/lib/pkgconfig")
    endif()
  endif()
endforeach()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
