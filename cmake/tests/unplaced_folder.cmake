# A library in a folder the layer table does not know.
# expect: sketches in sketches/ has no layer
set(graph_targets sketches)
set(graph_type_sketches STATIC_LIBRARY)
set(graph_folder_sketches sketches)
set(graph_links_sketches "")
set(graph_folders ".;sketches")
set(graph_cmakelists "CMakeLists.txt;sketches/CMakeLists.txt")
