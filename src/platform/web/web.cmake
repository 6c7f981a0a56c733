# The page: build/web/index.html, page.js, quenmara.js, quenmara.worker.js and
# quenmara.wasm. The program runs on a worker thread (PROXY_TO_PTHREAD) and
# renders on as many more as the page allows; the sample objects are in its
# file system under /files, where the page also puts the user's files. The
# one-thread build (toolchain-single.cmake) goes into the page's single/ folder
# and serves a page that cannot have threads.
add_library(quenmara_web_backend OBJECT src/platform/web/web_backend.cpp src/platform/headless/controls.cpp)
target_link_libraries(quenmara_web_backend PUBLIC quenmara_platform)

# The headless tool's command line and script driver, on the web backend.
add_executable(quenmara-web src/shell/entry_headless.cpp)
target_link_libraries(quenmara-web PRIVATE quenmara_shell quenmara_web_backend)
set_target_properties(quenmara-web PROPERTIES OUTPUT_NAME quenmara SUFFIX .js)
set(WEB_SOURCE ${CMAKE_SOURCE_DIR}/src/platform/web)
if(QUENMARA_WEB_THREADS)
  set(WEB_RUN_OPTIONS -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=1 -Wno-pthreads-mem-growth)
else()
  # One thread: the program's waits (the event pump, its sleeps) hand the
  # browser its turn through Asyncify. Only direct calls lead to them, so
  # indirect calls need no instrumenting.
  set(WEB_RUN_OPTIONS -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_STACK_SIZE=65536)
endif()
target_link_options(quenmara-web PRIVATE
  ${WEB_RUN_OPTIONS}
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=268435456 -sMAXIMUM_MEMORY=2147483648
  -sTOTAL_STACK=8388608
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=FS,ccall,UTF8ToString,addRunDependency,removeRunDependency
  -sEXPORTED_FUNCTIONS=_main,_web_post_key,_web_post_text,_web_post_pointer,_web_post_wheel,_web_post_drop,_web_post_resize,_web_take_picture,_web_picture_width,_web_picture_height,_web_picture_drawn,_web_message_box_closed
  "SHELL:--pre-js ${WEB_SOURCE}/pre.js"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/samples/teapot.3ds@/files/teapot.3ds"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/samples/heart.3ds@/files/heart.3ds"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/samples/tetrahedron.3ds@/files/tetrahedron.3ds")
set_property(TARGET quenmara-web APPEND PROPERTY LINK_DEPENDS ${WEB_SOURCE}/pre.js)
foreach(page index.html page.js)
  configure_file(${WEB_SOURCE}/${page} ${CMAKE_BINARY_DIR}/${page} COPYONLY)
endforeach()
