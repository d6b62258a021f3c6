# The library's embedded resources.
#   16 (RT_VERSION) 1: the version block.
tavi_add_resource(16 1 ${CMAKE_SOURCE_DIR}/resources/version.txt)
