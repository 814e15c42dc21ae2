# A core library links Qt Widgets.
# expect: engine_calc \(engine, converter, tools\) links Qt6::Widgets \(GUI libraries\)
set(graph_targets engine_calc)
set(graph_type_engine_calc STATIC_LIBRARY)
set(graph_folder_engine_calc engine/calc)
set(graph_links_engine_calc "Qt6::Core;Qt6::Widgets")
set(graph_folders ".;engine;engine/calc")
set(graph_cmakelists "CMakeLists.txt")
