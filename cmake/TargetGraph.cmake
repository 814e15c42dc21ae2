# The build's target graph for the layer check (cmake/CheckLayers.cmake).
#
# At the end of the configure step pelta_write_target_graph walks every folder
# the build added and writes, for every target made there, its kind, its folder
# and what it links (LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES, so PRIVATE,
# PUBLIC and INTERFACE links alike), into ${CMAKE_BINARY_DIR}/target-graph.cmake.

function(pelta_write_target_graph)
  set(content "# Written by the configure step; read by cmake/CheckLayers.cmake.\n")
  string(APPEND content "set(graph_source_dir [==[${PROJECT_SOURCE_DIR}]==])\n")
  string(APPEND content "set(graph_binary_dir [==[${PROJECT_BINARY_DIR}]==])\n")
  set(folders)
  set(targets)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    list(APPEND folders "${folder}")
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS dir_targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(links)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      # A static library keeps its private links as $<LINK_ONLY:...>.
      list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
      # Qt's resources reach a static library as the objects of a library of
      # its own, behind a generator expression; that library is what it links.
      list(TRANSFORM links REPLACE "^.*\\$<TARGET_OBJECTS:\\$<TARGET_NAME:([^>]+)>>>$" "\\1")
      list(REMOVE_DUPLICATES links)
      list(APPEND targets ${target})
      string(APPEND content
        "set(graph_type_${target} ${type})\n"
        "set(graph_folder_${target} [==[${folder}]==])\n"
        "set(graph_links_${target} [==[${links}]==])\n")
    endforeach()
  endwhile()
  string(APPEND content "set(graph_folders [==[${folders}]==])\n")
  string(APPEND content "set(graph_targets [==[${targets}]==])\n")
  file(WRITE ${PROJECT_BINARY_DIR}/target-graph.cmake "${content}")
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL pelta_write_target_graph)

# The check on this build, and on small graphs with one fault each that it
# must report (so that a check that reads nothing cannot pass).
add_test(NAME layer_check
  COMMAND ${CMAKE_COMMAND} -DGRAPH=${PROJECT_BINARY_DIR}/target-graph.cmake
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
foreach(fault IN ITEMS upward_link gui_in_core cycle unplaced_folder folder_left_out console_reaches_gui
                       unread_link shell_core_links_window)
  set(fixture ${PROJECT_SOURCE_DIR}/cmake/tests/${fault}.cmake)
  add_test(NAME layer_check_finds_${fault}
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${fixture} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fixture})
  file(STRINGS ${fixture} expected REGEX "^# expect: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^# expect: " "" expected "${expected}")
  set_tests_properties(layer_check_finds_${fault} PROPERTIES
    PASS_REGULAR_EXPRESSION "${expected}" FAIL_REGULAR_EXPRESSION "no link goes up")
endforeach()
