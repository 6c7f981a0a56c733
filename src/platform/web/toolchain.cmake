# The web build: Debian's emscripten, WebAssembly threads and SIMD (the SSE2
# paths compile through emscripten's SSE2 headers). No emscripten ports: they
# download.
#   cmake -S . -B build/web -G Ninja --toolchain src/platform/web/toolchain.cmake
# toolchain-single.cmake sets QUENMARA_WEB_THREADS OFF first: the build for a
# page that cannot have threads.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT DEFINED QUENMARA_WEB_THREADS)
  set(QUENMARA_WEB_THREADS ON)
endif()
if(QUENMARA_WEB_THREADS)
  set(threads_flag "-pthread")
else()
  set(threads_flag "")
endif()
# The SSE2 header first from compat/, for faster float-to-integer conversions.
set(CMAKE_CXX_FLAGS_INIT "${threads_flag} -msimd128 -msse2 -I${CMAKE_CURRENT_LIST_DIR}/compat")
set(CMAKE_C_FLAGS_INIT "${threads_flag} -msimd128 -msse2")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${threads_flag} -sUSE_SDL=0 -sUSE_ZLIB=0 -sUSE_LIBPNG=0")
# Emscripten's optimizer finds Debian's acorn through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
