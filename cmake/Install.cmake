# Installation: the program folder as the build made it (the programs,
# libStrova.so and the shipped data, which the programs find beside their
# executable) under <prefix>/lib/pelta, a link <prefix>/bin/pelta to the
# program, and a desktop entry and an icon for pelta.
#
#   cmake --install build --prefix /opt/pelta [--strip]

include(GNUInstallDirs)
set(PELTA_INSTALL_FOLDER lib/pelta)

# The programs and the dialog library as targets (so --strip strips them), the
# program folder's data as the build left it.
install(TARGETS pelta trelk pelta3cnv RUNTIME DESTINATION ${PELTA_INSTALL_FOLDER})
install(TARGETS Strova LIBRARY DESTINATION ${PELTA_INSTALL_FOLDER})
install(DIRECTORY ${PELTA_PROGRAM_DIR}/ DESTINATION ${PELTA_INSTALL_FOLDER} USE_SOURCE_PERMISSIONS
        PATTERN "pelta" EXCLUDE PATTERN "trelk" EXCLUDE PATTERN "pelta3cnv" EXCLUDE PATTERN "libStrova.so" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icons/pelta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The entry and the link name the installed program by the prefix given at
# install time, which may differ from the configured one.
set(desktop_code [==[
  set(folder "${CMAKE_INSTALL_PREFIX}/@PELTA_INSTALL_FOLDER@")
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/@CMAKE_INSTALL_BINDIR@" "${root}/@CMAKE_INSTALL_DATADIR@/applications")
  file(CREATE_LINK "${folder}/pelta" "${root}/@CMAKE_INSTALL_BINDIR@/pelta" SYMBOLIC)
  file(WRITE "${root}/@CMAKE_INSTALL_DATADIR@/applications/pelta.desktop"
"[Desktop Entry]
Type=Application
Name=Pelta
GenericName=District-heating network design
GenericName[ru]=Расчет тепловых сетей
Comment=Design and calculation of water district-heating networks
Comment[ru]=Проектирование и расчет водяных тепловых сетей
Exec=\"${folder}/pelta\" %f
Icon=pelta
Terminal=false
Categories=Science;Engineering;Qt;
")
  message(STATUS "Installing: ${root}/@CMAKE_INSTALL_DATADIR@/applications/pelta.desktop")
]==])
string(CONFIGURE "${desktop_code}" desktop_code @ONLY)
install(CODE "${desktop_code}")

# The program folder ships nothing else, and an installation puts it where
# the desktop entry finds it. The check must also see a stray program, so it
# is run once on the folder of the test programs, where it has to fail.
add_test(NAME program_folder_check
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${PELTA_PROGRAM_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckProgramFolder.cmake)
add_test(NAME program_folder_check_finds_a_stray
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_BINARY_DIR}/tests -P ${PROJECT_SOURCE_DIR}/cmake/CheckProgramFolder.cmake)
set_tests_properties(program_folder_check_finds_a_stray PROPERTIES
  PASS_REGULAR_EXPRESSION "not shipped" FAIL_REGULAR_EXPRESSION "all shipped ones")
add_test(NAME install_check
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DINSTALLED=${PELTA_TEST_TMPDIR}/install
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckProgramFolder.cmake)
