# The projection core links the table layer above it.
# expect: gis_core \(gis core and data\) links dbaccess \(dbaccess\), a layer above it
set(graph_targets platform_text gis_core dbaccess)
set(graph_type_platform_text STATIC_LIBRARY)
set(graph_folder_platform_text platform/text)
set(graph_links_platform_text "")
set(graph_type_gis_core STATIC_LIBRARY)
set(graph_folder_gis_core gis/core)
set(graph_links_gis_core "platform_text;dbaccess")
set(graph_type_dbaccess STATIC_LIBRARY)
set(graph_folder_dbaccess dbaccess)
set(graph_links_dbaccess "platform_text")
set(graph_folders ".;platform;platform/text;gis;gis/core;dbaccess")
set(graph_cmakelists "CMakeLists.txt;platform/CMakeLists.txt;platform/text/CMakeLists.txt")
