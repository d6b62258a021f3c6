# The text extractor's direction classes and case folding, generated at build
# time from the Unicode Character Database files (Debian package unicode-data)
# by tools/gen_text_tables.py.
set(TAVI_UNICODE_DATA_DIR /usr/share/unicode CACHE PATH "Folder of UnicodeData.txt and CaseFolding.txt")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TAVI_TEXT_TABLES ${CMAKE_BINARY_DIR}/generated/TextUnicodeTables.cc)
add_custom_command(OUTPUT ${TAVI_TEXT_TABLES}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/gen_text_tables.py
    ${TAVI_UNICODE_DATA_DIR}/UnicodeData.txt ${TAVI_UNICODE_DATA_DIR}/CaseFolding.txt
    ${TAVI_TEXT_TABLES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_text_tables.py
    ${TAVI_UNICODE_DATA_DIR}/UnicodeData.txt ${TAVI_UNICODE_DATA_DIR}/CaseFolding.txt
  COMMENT "Making the text direction and case-folding tables"
  VERBATIM)
target_sources(tavi_objects PRIVATE ${TAVI_TEXT_TABLES})
