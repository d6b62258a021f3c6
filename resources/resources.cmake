# The library's embedded resources.
#   16 (RT_VERSION) 1: the version block.
tavi_add_resource(16 1 ${CMAKE_SOURCE_DIR}/resources/version.txt)

#   "COMPRESSED" 904: the built-in archive, made at build time by
#   tools/archive/mkarchive.cc from the CMaps and CID tables in resources/cmap,
#   the C library's iconv tables and the Type 1 font D050000L of
#   fonts-urw-base35.
find_file(TAVI_D050000L_FONT D050000L.t1
  PATHS /usr/share/fonts/type1/urw-base35 NO_DEFAULT_PATH REQUIRED)
file(GLOB_RECURSE TAVI_ARCHIVE_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/cmap/*)
set(TAVI_ARCHIVE ${CMAKE_BINARY_DIR}/generated/builtin-archive.rar)
add_custom_command(OUTPUT ${TAVI_ARCHIVE}
  COMMAND tavi-mkarchive ${TAVI_ARCHIVE} ${CMAKE_SOURCE_DIR}/resources/cmap ${TAVI_D050000L_FONT}
  DEPENDS tavi-mkarchive ${TAVI_ARCHIVE_INPUTS} ${TAVI_D050000L_FONT}
  COMMENT "Making the built-in archive"
  VERBATIM)
add_custom_target(tavi_archive DEPENDS ${TAVI_ARCHIVE})
tavi_add_resource(COMPRESSED 904 ${TAVI_ARCHIVE} DEPENDS tavi_archive)

#   5 (RT_DIALOG) 906: the viewer's Find dialog, a text of one line per item
#   (see src/platform/dialogs/WinDialog.h).
tavi_add_resource(5 906 ${CMAKE_SOURCE_DIR}/resources/dialogs/find.dlg)

#   12 (RT_GROUP_CURSOR) 901 to 904 and 909 to 911: the viewer's own cursors,
#   each a text of its size, hot spot and picture (see src/platform/windows/Cursor.cc).
tavi_add_resource(12 901 ${CMAKE_SOURCE_DIR}/resources/cursors/point.cur)
tavi_add_resource(12 902 ${CMAKE_SOURCE_DIR}/resources/cursors/hand-open.cur)
tavi_add_resource(12 903 ${CMAKE_SOURCE_DIR}/resources/cursors/hand-closed.cur)
tavi_add_resource(12 904 ${CMAKE_SOURCE_DIR}/resources/cursors/hand-down.cur)
tavi_add_resource(12 909 ${CMAKE_SOURCE_DIR}/resources/cursors/zoom-in.cur)
tavi_add_resource(12 910 ${CMAKE_SOURCE_DIR}/resources/cursors/zoom-out.cur)
tavi_add_resource(12 911 ${CMAKE_SOURCE_DIR}/resources/cursors/zoom-dynamic.cur)

#   5 (RT_DIALOG) 907 and 908: the Print dialog and the Printing progress
#   dialog; 240 (RT_DLGINIT) 907: the default items of the Print dialog's
#   drop-down lists, made at build time from resources/dialogs/print.dlginit
#   by tools/dlginit/mkdlginit.cc.
tavi_add_resource(5 907 ${CMAKE_SOURCE_DIR}/resources/dialogs/print.dlg)
tavi_add_resource(5 908 ${CMAKE_SOURCE_DIR}/resources/dialogs/printing.dlg)
set(TAVI_PRINT_DLGINIT ${CMAKE_BINARY_DIR}/generated/print-907.dlginit)
add_custom_command(OUTPUT ${TAVI_PRINT_DLGINIT}
  COMMAND tavi-mkdlginit ${TAVI_PRINT_DLGINIT} ${CMAKE_SOURCE_DIR}/resources/dialogs/print.dlginit
  DEPENDS tavi-mkdlginit ${CMAKE_SOURCE_DIR}/resources/dialogs/print.dlginit
  COMMENT "Making the Print dialog's list items"
  VERBATIM)
add_custom_target(tavi_print_dlginit DEPENDS ${TAVI_PRINT_DLGINIT})
tavi_add_resource(240 907 ${TAVI_PRINT_DLGINIT} DEPENDS tavi_print_dlginit)
