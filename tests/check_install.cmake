# Installs the build into a scratch prefix and checks that the programs,
# their manual pages, the documentation and the desktop entry are there.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(f bin/tarv bin/tarvkit share/man/man1/tarv.1 share/man/man1/tarvkit.1
          share/doc/tarv/commands.md share/doc/tarv/running-games.md share/doc/tarv/README.md
          share/applications/tarv.desktop share/icons/hicolor/scalable/apps/tarv.svg)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The pages hold the help texts, options written as roff hyphens.
file(READ ${PREFIX}/share/man/man1/tarv.1 page)
if(NOT page MATCHES "\\\\-\\\\-headless" OR NOT page MATCHES "^\\.TH TARV 1")
  message(FATAL_ERROR "tarv.1 does not hold the help text")
endif()
file(READ ${PREFIX}/share/man/man1/tarvkit.1 page)
if(NOT page MATCHES "commands \\[\\\\-o OUT.md\\]")
  message(FATAL_ERROR "tarvkit.1 does not hold the help text")
endif()
file(READ ${PREFIX}/share/applications/tarv.desktop entry)
if(NOT entry MATCHES "Exec=tarv" OR NOT entry MATCHES "Icon=tarv")
  message(FATAL_ERROR "tarv.desktop is incomplete")
endif()
file(REMOVE_RECURSE ${PREFIX})
