# The layer check: fails when a library links one above it.
#
#   cmake -DGRAPH=<build>/target-graph.cmake -P cmake/CheckLayers.cmake
#
# GRAPH is the target graph the configure step writes (cmake/TargetGraph.cmake)
# or a small graph of the same form (cmake/tests/). The check also fails on a
# cycle between libraries, on a library whose folder has no layer, on a folder
# with a CMakeLists.txt that the build leaves out, on a link it cannot read, and
# on a console program that reaches a GUI library.

cmake_minimum_required(VERSION 3.25)

# The layers, bottom up. A library may link its own layer and the ones below.
set(layer_names
  "platform"                  # 1
  "gis core and data"         # 2
  "dbaccess"                  # 3
  "model"                     # 4
  "engine, converter, tools"  # 5
  "GUI libraries"             # 6
  "programs"                  # 7
  "tests")                    # 8
set(layer_gui 6)
set(layer_programs 7)
set(layer_tests 8)

# The layer of each folder's libraries; the longest matching folder holds. A
# library named *_gui is a GUI library wherever it lives; executables and
# shared libraries (the deliverables) are programs; whatever is made in a tests/
# folder or in testsupport/ is test code.
set(folder_layers
  "platform=1"
  "gis/core=2"
  "gis/raster=5"
  "gis/map=5"
  "data=2"
  "dbaccess=3"
  "model=4"
  "engine=5"
  "converter=5"
  "tools=5"
  "exchange=5"
  "app=5"
  # pelta's windows: the frame, the scheme view, the maps, the exports and the small dialogs
  "app/gui=6"
  "app/gui/frame=6"
  "app/gui/schemeview=6"
  "app/gui/map=6"
  "app/gui/exports=6"
  "app/gui/dialogs=6"
  # the journey harness: test code that drives the whole program
  "app/gui/journeys=8"
  "view=5"
  "results=5"
  "dialogs=5"
  "substation=5"
  "operation=5"
  "reports=5"
  "gis=6"
  "bench=7"
  # the GUI bench drives pelta through the journey harness, as the journeys do
  "bench/gui_bench=8")
# Libraries from outside that only a GUI library may link.
set(external_layers
  "Qt6::Gui=6" "Qt6::Widgets=6" "Qt6::OpenGL=6" "Qt6::OpenGLWidgets=6" "Qt6::Svg=6"
  "Qt6::SvgWidgets=6" "Qt6::PrintSupport=6" "OpenGL::GL=6" "OpenGL::GLU=6")
# Programs that must not reach a GUI library, not even through another library.
set(console_programs trelk pelta3cnv)

if(NOT GRAPH)
  message(FATAL_ERROR "layer check: no graph given (-DGRAPH=...)")
endif()
include(${GRAPH})

set(violations 0)
macro(report text)
  message("layer check: ${text}")
  math(EXPR violations "${violations} + 1")
endmacro()

function(folder_layer folder out)
  set(best "")
  set(best_length 0)
  foreach(entry IN LISTS folder_layers)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 prefix)
    list(GET pair 1 layer)
    string(LENGTH "${prefix}" length)
    if((folder STREQUAL prefix OR folder MATCHES "^${prefix}/") AND length GREATER best_length)
      set(best ${layer})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Layer of every target of the graph, or "" when its folder has none.
foreach(target IN LISTS graph_targets)
  set(folder "${graph_folder_${target}}")
  set(type "${graph_type_${target}}")
  if(folder MATCHES "(^|/)tests(/|$)" OR folder MATCHES "^testsupport(/|$)")
    set(layer ${layer_tests})
  elseif(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    # A program in a folder of test code (one driving pelta through the
    # journey harness) is test code too.
    folder_layer("${folder}" layer)
    if(NOT layer STREQUAL "${layer_tests}")
      set(layer ${layer_programs})
    endif()
  elseif(target MATCHES "_gui$")
    set(layer ${layer_gui})
  else()
    folder_layer("${folder}" layer)
  endif()
  if(layer STREQUAL "")
    report("${target} in ${folder}/ has no layer: give its folder one in cmake/CheckLayers.cmake")
  endif()
  set(layer_of_${target} "${layer}")
endforeach()
foreach(entry IN LISTS external_layers)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 layer)
  set(layer_of_${name} ${layer})
endforeach()

function(layer_text layer out)
  math(EXPR index "${layer} - 1")
  list(GET layer_names ${index} name)
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# No link goes up.
set(checked 0)
foreach(target IN LISTS graph_targets)
  math(EXPR checked "${checked} + 1")
  set(layer "${layer_of_${target}}")
  foreach(link IN LISTS graph_links_${target})
    if(link MATCHES "\\$<")
      report("${target} links \"${link}\", which the check cannot read; link targets by name")
      continue()
    endif()
    set(link_layer "${layer_of_${link}}")
    if(layer STREQUAL "" OR link_layer STREQUAL "")
      continue()
    endif()
    if(link_layer GREATER layer)
      layer_text(${layer} below)
      layer_text(${link_layer} above)
      report("${target} (${below}) links ${link} (${above}), a layer above it")
    endif()
  endforeach()
endforeach()

# Everything `target` links, directly or through the libraries it links.
function(links_reached target out)
  set(reached)
  set(pending ${graph_links_${target}})
  while(pending)
    list(POP_FRONT pending item)
    if(NOT item IN_LIST reached)
      list(APPEND reached ${item})
      if(item IN_LIST graph_targets)
        list(APPEND pending ${graph_links_${item}})
      endif()
    endif()
  endwhile()
  set(${out} "${reached}" PARENT_SCOPE)
endfunction()

# No cycles: a library that reaches itself through its links lies on one.
set(on_cycle)
foreach(target IN LISTS graph_targets)
  if(graph_type_${target} MATCHES "LIBRARY$")
    links_reached(${target} reached)
    if(target IN_LIST reached)
      list(APPEND on_cycle ${target})
    endif()
  endif()
endforeach()
if(on_cycle)
  list(JOIN on_cycle ", " names)
  report("libraries on a cycle of links: ${names}")
endif()

# A console program reaches no GUI library.
foreach(program IN LISTS console_programs)
  if(program IN_LIST graph_targets)
    links_reached(${program} reached)
    foreach(item IN LISTS reached)
      if("${layer_of_${item}}" STREQUAL "${layer_gui}")
        report("console program ${program} reaches the GUI library ${item}")
      endif()
    endforeach()
  endif()
endforeach()

# Every folder with a CMakeLists.txt is in the build: a folder left out would
# drop its libraries and tests without a word.
if(NOT DEFINED graph_cmakelists)
  file(GLOB_RECURSE graph_cmakelists RELATIVE ${graph_source_dir} ${graph_source_dir}/CMakeLists.txt)
  file(RELATIVE_PATH binary_folder ${graph_source_dir} ${graph_binary_dir})
  list(FILTER graph_cmakelists EXCLUDE REGEX "(^|/)\\.")
  if(NOT binary_folder MATCHES "^\\.\\.")
    list(FILTER graph_cmakelists EXCLUDE REGEX "^${binary_folder}/")
  endif()
endif()
foreach(file IN LISTS graph_cmakelists)
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder STREQUAL "")
    set(folder ".")
  endif()
  if(NOT folder IN_LIST graph_folders)
    report("${folder}/CMakeLists.txt is not in the build: add its folder to its parent's CMakeLists.txt")
  endif()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "layer check: ${violations} fault(s)")
endif()
message("layer check: ${checked} targets, no link goes up")
