# The web build for a page without cross-origin isolation, where WebAssembly
# threads are not allowed: one thread, and the program's loops return to the
# browser through Asyncify.
set(QUENMARA_WEB_THREADS OFF)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
