# The program folder holds what an installation ships: the programs, the
# dialog library and data. Fails on any other program or shared library
# (a benchmark, a test, a stand-in library, a build tool).
#
#   cmake -DFOLDER=<build>/bin -P cmake/CheckProgramFolder.cmake
#
# With -DBUILD=<build> -DINSTALLED=<prefix> it installs the build into the
# empty prefix and checks the installation instead: the program folder under
# <prefix>/lib/pelta, the link to pelta, its desktop entry and its icon; then
# it removes the prefix.

cmake_minimum_required(VERSION 3.25)

set(shipped_binaries pelta trelk pelta3cnv libStrova.so)

function(check_folder folder)
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "no folder ${folder}")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
  set(binaries)
  set(strays)
  foreach(file IN LISTS files)
    file(READ "${folder}/${file}" head LIMIT 4 HEX)
    if(NOT head STREQUAL "7f454c46")
      continue()
    endif()
    list(APPEND binaries "${file}")
    if(NOT file IN_LIST shipped_binaries)
      list(APPEND strays "${file}")
    endif()
  endforeach()
  set(sound TRUE)
  foreach(stray IN LISTS strays)
    message(SEND_ERROR "${folder}/${stray}: not shipped (a program or library of the build only)")
    set(sound FALSE)
  endforeach()
  foreach(binary IN LISTS shipped_binaries)
    if(NOT binary IN_LIST binaries)
      message(SEND_ERROR "${folder}/${binary}: missing")
      set(sound FALSE)
    endif()
  endforeach()
  if(NOT EXISTS "${folder}/Основная.mdb")
    message(SEND_ERROR "${folder}: no shipped databases")
    set(sound FALSE)
  endif()
  if(sound)
    list(LENGTH binaries count)
    message(STATUS "${folder}: ${count} programs and libraries, all shipped ones")
  endif()
endfunction()

if(DEFINED INSTALLED)
  file(REMOVE_RECURSE "${INSTALLED}")
  # Stripped, as a package would ship it (and a tenth of the size).
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${INSTALLED}" --strip
                  RESULT_VARIABLE installed OUTPUT_QUIET)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD} failed: ${installed}")
  endif()
  check_folder("${INSTALLED}/lib/pelta")
  set(desktop "${INSTALLED}/share/applications/pelta.desktop")
  if(NOT EXISTS "${desktop}")
    message(FATAL_ERROR "no desktop entry ${desktop}")
  endif()
  file(STRINGS "${desktop}" exec REGEX "^Exec=")
  if(NOT exec STREQUAL "Exec=\"${INSTALLED}/lib/pelta/pelta\" %f")
    message(SEND_ERROR "${desktop}: ${exec}")
  endif()
  if(NOT EXISTS "${INSTALLED}/share/icons/hicolor/scalable/apps/pelta.svg")
    message(SEND_ERROR "no icon of pelta under ${INSTALLED}/share/icons")
  endif()
  file(READ_SYMLINK "${INSTALLED}/bin/pelta" target)
  if(NOT target STREQUAL "${INSTALLED}/lib/pelta/pelta")
    message(SEND_ERROR "${INSTALLED}/bin/pelta points to ${target}")
  endif()
  file(REMOVE_RECURSE "${INSTALLED}")
else()
  check_folder("${FOLDER}")
endif()
