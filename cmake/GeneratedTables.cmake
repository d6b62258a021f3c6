# Tables compiled into the engine, each written at build time into
# generated/ by a Python script in tools/ from data files (never committed):
#
#   tavi_generate_table(SCRIPT OUTPUTS... ARGS args... DEPENDS files...)
#
# runs "python3 tools/SCRIPT args..." and adds OUTPUTS to the engine's
# sources; DEPENDS lists the data the script reads.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TAVI_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${TAVI_GENERATED_DIR})
set(TAVI_GENERATED_SOURCES "")

function(tavi_generate_table SCRIPT)
  cmake_parse_arguments(ARG "" "" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  add_custom_command(OUTPUT ${ARG_OUTPUTS}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/${SCRIPT} ${ARG_ARGS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/${SCRIPT} ${ARG_DEPENDS}
    COMMENT "Making tables with ${SCRIPT}"
    VERBATIM)
  set(TAVI_GENERATED_SOURCES ${TAVI_GENERATED_SOURCES} ${ARG_OUTPUTS} PARENT_SCOPE)
endfunction()

set(res ${CMAKE_SOURCE_DIR}/resources)
set(gen ${TAVI_GENERATED_DIR})
file(GLOB afm_files CONFIGURE_DEPENDS ${res}/afm/*.afm)

# The standard fonts' metrics, widths and the Symbol and ZapfDingbats
# encodings, from the Core 14 AFM files.
tavi_generate_table(gen_font_tables.py
  OUTPUTS ${gen}/BuiltinFontData.cc
  ARGS ${res}/afm ${gen}/BuiltinFontData.cc
  DEPENDS ${afm_files})

# The font-file parsers' StandardEncoding and expert encoding, and the CFF
# standard strings and predefined charsets.
tavi_generate_table(gen_fofi_tables.py
  OUTPUTS ${gen}/FoFiEncodings.cc ${gen}/FoFiType1CTables.cc
  ARGS ${res} ${gen}/FoFiEncodings.cc ${gen}/FoFiType1CTables.cc
  DEPENDS ${res}/afm/Times-Roman.afm ${res}/cff/standard-strings.txt
    ${res}/cff/expert-encoding.txt ${res}/cff/expert-charset.txt
    ${res}/cff/expert-subset-charset.txt)

# The resident Unicode maps' ranges and the glyph-name-to-Unicode list.
tavi_generate_table(gen_char_tables.py
  OUTPUTS ${gen}/CharTables.cc
  ARGS ${res} ${gen}/CharTables.cc
  DEPENDS ${res}/afm/Symbol.afm ${res}/glyphlist/glyphlist.txt
    ${res}/glyphlist/zapfdingbats.txt ${res}/glyphlist/texglyphs.txt)

# The text extractor's direction classes and case folding, from the Unicode
# Character Database files of the Debian package unicode-data.
set(TAVI_UNICODE_DATA_DIR /usr/share/unicode CACHE PATH "Folder of UnicodeData.txt and CaseFolding.txt")
tavi_generate_table(gen_text_tables.py
  OUTPUTS ${gen}/TextUnicodeTables.cc
  ARGS ${TAVI_UNICODE_DATA_DIR}/UnicodeData.txt ${TAVI_UNICODE_DATA_DIR}/CaseFolding.txt
    ${gen}/TextUnicodeTables.cc
  DEPENDS ${TAVI_UNICODE_DATA_DIR}/UnicodeData.txt ${TAVI_UNICODE_DATA_DIR}/CaseFolding.txt)
