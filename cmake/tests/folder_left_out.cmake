# model/ has a CMakeLists.txt, but no parent adds the folder.
# expect: model/CMakeLists.txt is not in the build
set(graph_targets platform_text)
set(graph_type_platform_text STATIC_LIBRARY)
set(graph_folder_platform_text platform/text)
set(graph_links_platform_text "")
set(graph_folders ".;platform;platform/text")
set(graph_cmakelists "CMakeLists.txt;platform/CMakeLists.txt;platform/text/CMakeLists.txt;model/CMakeLists.txt")
