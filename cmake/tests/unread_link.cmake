# A link behind a generator expression could hide an upward link.
# expect: dbaccess links ".*CONFIG:Debug.:model.", which the check cannot read
set(graph_targets dbaccess)
set(graph_type_dbaccess STATIC_LIBRARY)
set(graph_folder_dbaccess dbaccess)
set(graph_links_dbaccess [==[$<$<CONFIG:Debug>:model>]==])
set(graph_folders ".;dbaccess")
set(graph_cmakelists "CMakeLists.txt")
