# Resources compiled into the library, found at run time with FindResourceA.
# Each resource has a type and an id (numbers, or names such as "COMPRESSED")
# and the bytes of one file, embedded with the assembler's .incbin.
#
#   tavi_add_resource(TYPE ID FILE [DEPENDS target])
#
# Files made at build time name the target that makes them with DEPENDS.

set_property(GLOBAL PROPERTY TAVI_RESOURCE_LIST "")
set_property(GLOBAL PROPERTY TAVI_RESOURCE_TARGETS "")

function(tavi_add_resource TYPE ID FILE)
  cmake_parse_arguments(ARG "" "DEPENDS" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TAVI_RESOURCE_LIST "${TYPE}|${ID}|${FILE}")
  if(ARG_DEPENDS)
    set_property(GLOBAL APPEND PROPERTY TAVI_RESOURCE_TARGETS ${ARG_DEPENDS})
  endif()
endfunction()

# The resources of the library: registered by resources/resources.cmake.
include(${CMAKE_SOURCE_DIR}/resources/resources.cmake)

function(tavi_write_resource_table)
  get_property(list GLOBAL PROPERTY TAVI_RESOURCE_LIST)
  get_property(targets GLOBAL PROPERTY TAVI_RESOURCE_TARGETS)
  set(gen ${CMAKE_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen})
  set(asm "/* generated: embedded resources */\n.section .rodata\n")
  set(decl "")
  set(rows "")
  set(files "")
  set(i 0)
  foreach(entry IN LISTS list)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 type)
    list(GET parts 1 id)
    list(GET parts 2 file)
    list(APPEND files ${file})
    string(APPEND asm ".balign 16\n.globl tavi_res_${i}_begin\n.hidden tavi_res_${i}_begin\n"
      "tavi_res_${i}_begin:\n.incbin \"${file}\"\n.globl tavi_res_${i}_end\n"
      ".hidden tavi_res_${i}_end\ntavi_res_${i}_end:\n.byte 0\n")
    string(APPEND decl "extern \"C\" const unsigned char tavi_res_${i}_begin[], tavi_res_${i}_end[];\n")
    if(type MATCHES "^[0-9]+$")
      set(typeField "nullptr, ${type}")
    else()
      set(typeField "\"${type}\", 0")
    endif()
    if(id MATCHES "^[0-9]+$")
      set(idField "nullptr, ${id}")
    else()
      set(idField "\"${id}\", 0")
    endif()
    string(APPEND rows "  {${typeField}, ${idField}, tavi_res_${i}_begin, tavi_res_${i}_end},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm ".section .note.GNU-stack,\"\",@progbits\n")
  file(CONFIGURE OUTPUT ${gen}/tavi_resources.S CONTENT "${asm}")
  if(i EQUAL 0)
    set(rows "  {nullptr, 0, nullptr, 0, nullptr, nullptr},\n")
  endif()
  file(CONFIGURE OUTPUT ${gen}/tavi_resources.cc CONTENT
    "// generated: the table of embedded resources\n#include \"platform/kernel/ResourceTable.h\"\n${decl}\nconst PlatformResource kPlatformResources[] = {\n${rows}};\nconst int kPlatformResourceCount = ${i};\n" @ONLY)
  set_source_files_properties(${gen}/tavi_resources.S PROPERTIES OBJECT_DEPENDS "${files}")
  set(TAVI_RESOURCE_SOURCES ${gen}/tavi_resources.S ${gen}/tavi_resources.cc PARENT_SCOPE)
  set(TAVI_RESOURCE_DEPENDS ${targets} PARENT_SCOPE)
endfunction()

tavi_write_resource_table()
