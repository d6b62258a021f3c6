# The built-in data of the 14 standard fonts, generated at build time by
# tools/fonttables/mkfonttables.cc from the Core 14 AFM files in resources/afm
# and compiled into the engine.
file(GLOB TAVI_AFM_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/afm/*.afm)
set(TAVI_FONT_TABLES ${CMAKE_BINARY_DIR}/generated/BuiltinFontData.cc)
add_custom_command(OUTPUT ${TAVI_FONT_TABLES}
  COMMAND tavi-mkfonttables ${TAVI_FONT_TABLES} ${CMAKE_SOURCE_DIR}/resources/afm
  DEPENDS tavi-mkfonttables ${TAVI_AFM_FILES}
  COMMENT "Making the standard fonts' tables"
  VERBATIM)
set(TAVI_FONT_TABLE_SOURCES ${TAVI_FONT_TABLES})
