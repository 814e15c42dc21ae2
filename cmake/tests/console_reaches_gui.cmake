# trelk links a GUI library directly (a program may link any layer), which
# brings Qt Widgets in behind it.
# expect: console program trelk reaches the GUI library gis_gui
set(graph_targets engine_driver gis_gui trelk)
set(graph_type_engine_driver STATIC_LIBRARY)
set(graph_folder_engine_driver engine/driver)
set(graph_links_engine_driver "")
set(graph_type_gis_gui STATIC_LIBRARY)
set(graph_folder_gis_gui gis)
set(graph_links_gis_gui "Qt6::Widgets")
set(graph_type_trelk EXECUTABLE)
set(graph_folder_trelk engine/trelk)
set(graph_links_trelk "engine_driver;gis_gui")
set(graph_folders ".;engine;engine/driver;engine/trelk;gis")
set(graph_cmakelists "CMakeLists.txt")
