# The shell's core links a library of pelta's windows: a library in app/gui/
# stands on the GUI layer whatever its name.
# expect: app \(engine, converter, tools\) links app_frame \(GUI libraries\), a layer above it
set(graph_targets app app_frame)
set(graph_type_app STATIC_LIBRARY)
set(graph_folder_app app/shell)
set(graph_links_app "app_frame")
set(graph_type_app_frame STATIC_LIBRARY)
set(graph_folder_app_frame app/gui/frame)
set(graph_links_app_frame "Qt6::Widgets")
set(graph_folders ".;app;app/shell;app/gui;app/gui/frame")
set(graph_cmakelists "CMakeLists.txt")
