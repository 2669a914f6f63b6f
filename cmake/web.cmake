# The browser build: Debian's emcc, the C libraries that scripts/web-deps
# built from Debian's source packages, no threads. Included by the top
# CMakeLists.txt when EMSCRIPTEN is set (emcmake); scripts/web drives it.

set(TARV_WEB_DEPS ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH
    "where scripts/web-deps installed the browser build's C libraries")
if(NOT EXISTS ${TARV_WEB_DEPS}/lib/libfreetype.a)
  message(FATAL_ERROR "no browser libraries in ${TARV_WEB_DEPS}: run scripts/web-deps first")
endif()

# The libraries under the names the native build gets from pkg-config, so
# the layers link the same way in both builds.
function(tarv_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(files)
  foreach(lib ${ARGN})
    list(APPEND files ${TARV_WEB_DEPS}/lib/lib${lib}.a)
  endforeach()
  target_include_directories(${name} INTERFACE ${TARV_WEB_DEPS}/include
                                               ${TARV_WEB_DEPS}/include/freetype2)
  target_link_libraries(${name} INTERFACE ${files})
endfunction()
tarv_web_library(PkgConfig::PNG png16 z)
tarv_web_library(PkgConfig::FREETYPE freetype)
tarv_web_library(PkgConfig::VORBIS vorbisfile vorbis ogg)
tarv_web_library(PkgConfig::VORBISENC vorbisenc vorbis ogg)
# CD tracks are decoded without FFmpeg here (sound/cd_track_web.cpp): its
# FLAC decoder comes where the desktop links libavcodec.
tarv_web_library(PkgConfig::AVCODEC FLAC)
# Not in this build: the window library, font discovery, FluidSynth (the
# page loads its own WebAssembly build beside the engine, see
# sound/midi_synth_web.cpp), FFmpeg's movie decoding (the page's own
# decoders play films, see movie/*_web.cpp), threads.
foreach(absent SDL2 FONTCONFIG FLUIDSYNTH AVFORMAT AVUTIL SWSCALE SWRESAMPLE)
  tarv_web_library(PkgConfig::${absent})
endforeach()
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
# What Emscripten's C++ library lacks of the standard, before every source.
# The browser's counterparts leave some of their classes' members unused.
add_compile_options(-Wno-unused-private-field)
# WebAssembly's 128-bit vectors, through which the drawing kernels' SSE2
# forms compile (every browser that runs the page has them).
add_compile_options(-msimd128 -msse2)
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/src/platforms/web/std_compat.h")

# Sources the browser build replaces: the SDL platform and the platform
# chooser (platforms/web has its own), fontconfig's font list, threads, and
# the MIDI synth, the CD track decoder, the movie decoders and the movie
# workers' threads (sound/*_web.cpp and movie/*_web.cpp are the browser's).
set(TARV_SOURCE_EXCLUDE
    "/platforms/sdl/" "/platforms/fonts\\.cpp$" "/platforms/make_platform\\.cpp$"
    "/common/threads\\.cpp$" "/sound/midi_synth\\.cpp$" "/sound/cd_track\\.cpp$"
    "/movie/movie_input\\.cpp$" "/movie/movie_video\\.cpp$" "/movie/movie_audio\\.cpp$"
    "/movie/movie_worker\\.cpp$")

# The page program, twice from the same objects. tarv.js and tarv.wasm
# sleep through the browser's promise integration for WebAssembly (the
# page calls main through WebAssembly.promising and the sleep import
# suspends it): the engine's code runs as compiled. tarv-asyncify.js and
# .wasm are the fallback for browsers without it: Asyncify instruments
# every function that may be on the stack at a sleep, which costs speed.
# Both link at -O2: -O3 would also minify the module's import and export
# names, and the page needs to find main by its name.
function(tarv_web_program target)
  # The browser build's entry, which tells the page how the run ended; the
  # bench page's entry and the workloads it shares with the native
  # benchmarks (index.html?bench=1).
  add_library(tarv_web_entry OBJECT ${SRC}/web_main.cpp ${CMAKE_SOURCE_DIR}/bench/workloads.cpp
                                    ${CMAKE_SOURCE_DIR}/bench/web/bench_page.cpp)
  target_include_directories(tarv_web_entry PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(tarv_web_entry PRIVATE tarv_commands)
  set(common
    -O2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=8388608
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sMODULARIZE=1 -sEXPORT_NAME=createTarv
    -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=callMain,FS,IDBFS,ENV,stringToUTF8,lengthBytesUTF8
    "SHELL:--js-library ${SRC}/platforms/web/web_library.js"
    # The synthesizer's first open waits for the page to load it.
    "SHELL:--js-library ${SRC}/sound/midi_synth_web.js"
    # Films: opening one and moving to a picture wait for the page.
    "SHELL:--js-library ${SRC}/movie/movie_web.js")
  add_executable(${target}_asyncify)
  set_target_properties(${target}_asyncify PROPERTIES OUTPUT_NAME ${target}-asyncify
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  foreach(program ${target} ${target}_asyncify)
    set_property(TARGET ${program} PROPERTY SOURCES $<TARGET_OBJECTS:tarv_web_entry>)
    target_link_libraries(${program} PRIVATE tarv_commands)
    target_link_options(${program} PRIVATE ${common})
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS
                 ${SRC}/platforms/web/web_library.js ${SRC}/sound/midi_synth_web.js
                 ${SRC}/movie/movie_web.js)
  endforeach()
  # The imports that wait for the page (in the suspending build, each is a
  # WebAssembly.Suspending import).
  target_link_options(${target}_asyncify PRIVATE
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=131072
    -sASYNCIFY_IMPORTS=tarv_web_sleep,tarv_midi_open,tarv_movie_open,tarv_movie_show)
endfunction()
