# A library in a folder the layer table does not know.
# expect: reports in reports/ has no layer
set(graph_targets reports)
set(graph_type_reports STATIC_LIBRARY)
set(graph_folder_reports reports)
set(graph_links_reports "")
set(graph_folders ".;reports")
set(graph_cmakelists "CMakeLists.txt;reports/CMakeLists.txt")
