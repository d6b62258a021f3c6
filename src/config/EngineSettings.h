// The engine's settings: glyph-name tables, character maps with their caches,
// display fonts and font folders, PostScript and text-output options,
// rasteriser switches, the bitmap resolution, export flags and the document
// switches.  The configuration names one current object
// (currentEngineSettings); a configuration makes a new object and installs
// it.  Each document holds a counted reference to the object in force when it
// was opened (its engine context, pdf/EngineContext.h), so an old object stays
// alive for the documents opened under it and goes with the last of them.
// Only the interface layer and this folder use the current object; every
// other layer reads the settings of the document it works on.
//
// The settings keep the names and paths of the character maps; the glyph-name
// tables and the map caches made from them belong to font/ (CharacterMaps),
// which keeps them with the settings object as its attachment.  One lock
// guards the tables and switches; the bitmap resolution, the export flags and
// the Unicode and process-linearized switches are read without a lock and are
// atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "pdf/EngineContext.h"
#include "util/RecursiveLock.h"

class ByteSource;
class CMap;
class DisplayFontParam;
class EngineSettings;
class GPtrList;
class GStrHash;
class GString;
class ToUnicodeMap;
class UnicodeMap;
class WinFontList;

// Bounds on what one document or address may make the engine hold, the same
// for every settings object.  A value of 0 or below sets the default.
struct EngineLimits {
  // One page bitmap: its colour rows, its alpha plane and the copy made for
  // the caller.  A larger page fails with the out-of-memory result.
  int64_t pageBitmapBytes = int64_t(1) << 30;
  // Glyphs the text device keeps for one page; the rest of the page's text is
  // dropped with one warning.
  int64_t textGlyphsPerPage = 4000000;
  // Segments of one path; past them the path and the rest of the page are
  // dropped with one warning.  A path of this many lines takes about 900 MB
  // to fill (its points in the interpreter and the device, and its edges).
  int64_t pathSegments = 11000000;
  // Larger INI files read as empty.
  int64_t iniFileBytes = int64_t(1) << 20;
  // An "http://" body is held in memory up to this size and in a temporary
  // file beyond it; a body over the maximum fails the open.
  int64_t internetMemoryBytes = int64_t(256) << 20;
  int64_t internetMaxBytes = int64_t(1) << 30;
};

// Data that a folder above config/ keeps with one settings object, made on
// first use and deleted with the settings.
class SettingsAttachment {
 public:
  virtual ~SettingsAttachment() = default;
};

class EngineSettings {
 public:
  EngineSettings();
  ~EngineSettings();
  EngineSettings(const EngineSettings &) = delete;
  EngineSettings &operator=(const EngineSettings &) = delete;

  // ---- glyph names (answered by font/CharacterMaps)
  // The MacRoman code of a glyph name, 0 when absent.
  uint32_t getMacRomanCode(const char *glyphName);
  // The Unicode value of a glyph name, 0 when absent.
  uint32_t mapNameToUnicode(const char *glyphName);

  // ---- character maps (each result carries one reference for the caller)
  UnicodeMap *getResidentUnicodeMap(const char *encodingName);
  // A resident map, else the cached or parsed file map; null when unknown.
  UnicodeMap *getUnicodeMap(const char *encodingName);
  UnicodeMap *getTextEncodingMap();
  CMap *getCMap(const char *collection, const char *cMapName);
  // The CID-to-Unicode map of a collection, read on first use; null without a
  // registered file.
  ToUnicodeMap *getCIDToUnicode(const char *collection);

  // The attachment of these settings, made by make on the first call; every
  // caller passes the same function.
  SettingsAttachment *getAttachment(SettingsAttachment *(*make)(EngineSettings *));

  // ---- files (the caller deletes the source)
  ByteSource *openUnicodeMapFile(const char *encodingName);
  // The CMap file from the first folder registered for the collection that
  // has it.  Only a plain CMap name is looked up (see isPlainFileName).
  ByteSource *openCMapFile(const char *collection, const char *cMapName);
  // ToUnicode CMaps have no folders: always null.
  ByteSource *openToUnicodeFile(const char *name);
  // The CID-to-Unicode file registered for the collection (a new GString), or
  // null.
  GString *getCIDToUnicodeFile(const char *collection);

  // ---- fonts
  // The display font registered for the name, else the installed font the
  // font list finds for it, else null.  The record stays the settings'.
  DisplayFontParam *getDisplayFont(const char *fontName);
  DisplayFontParam *getCIDDisplayFont(const char *fontName, const char *collection);
  // The first folder/name.ext of the font folders (extensions .pfa, .pfb,
  // .ps, .ttf and none, in this order) that opens; a new GString or null.
  // Only a plain font name is looked up (see isPlainFileName).
  GString *findFontFile(const char *fontName);
  // Register under the record's name (the record is taken), deleting a record
  // registered before under it.
  void addDisplayFont(DisplayFontParam *param);
  void addCIDDisplayFont(DisplayFontParam *param);
  void addFontDir(const char *dir);
  // Adds each folder of a ";"-separated list, skipping empty pieces.
  void addFontPath(const char *list);
  // Registers display fonts for the standard 14 fonts that have none yet,
  // and makes the installed-font list once (see DisplayFontParam.h).
  void setupStandardFonts(const char *dir);
  WinFontList *getWinFontList();
  // The fonts found on the system (the standard fonts, the CID display fonts
  // and the installed-font list) are looked up when a display font is first
  // asked for, not when the settings are made: the lookup costs more than
  // opening a small document, and most documents embed their fonts.  setup
  // runs once, before the first getDisplayFont, getCIDDisplayFont or
  // getWinFontList answers; it adds only what is not registered yet, so
  // registrations made before it win.
  void setDisplayFontSetup(std::function<void(EngineSettings *)> setup);
  // Whether the collection has a CID display font registered.
  bool hasCIDDisplayFont(const char *collection);

  // ---- registrations
  void addUnicodeMap(const char *encodingName, const char *fileName);
  void addCMapDir(const char *collection, const char *dir);
  void addCIDToUnicode(const char *collection, const char *fileName);
  // The registrations of the built-in archive's files: the Unicode maps, the
  // CMap folder and the CID-to-Unicode file of each collection.
  void addBuiltinArchiveFiles(const char *archivePath);

  // ---- text output
  void setTextEncoding(const char *encodingName);
  GString *getTextEncodingName();  // a copy
  int getTextEOL();
  bool getTextPageBreaks();
  bool getTextKeepTinyChars();
  void setTextEOL(int eol);
  void setTextPageBreaks(bool on);
  void setTextKeepTinyChars(bool on);

  // ---- PostScript
  int getPSPaperWidth();
  int getPSPaperHeight();
  void getPSImageableArea(int *llx, int *lly, int *urx, int *ury);
  bool getPSExpandSmaller();
  bool getPSShrinkLarger();
  bool getPSCenter();
  bool getPSDuplex();
  int getPSLevel();
  DisplayFontParam *getPSFont(const char *fontName);
  DisplayFontParam *getPSFont16(const char *fontName, const char *collection, int wMode);
  bool getPSEmbedType1();
  bool getPSEmbedTrueType();
  bool getPSEmbedCIDPostScript();
  bool getPSEmbedCIDTrueType();
  bool getPSForms();
  bool getPSOPI();
  // PostScript XObjects are document code run by the printer: passed
  // through only when this is on (off by default).
  bool getPSPassThroughXObjects();
  bool getPSASCIIHex();
  void setPSPaperWidth(int width);
  void setPSPaperHeight(int height);
  void setPSDuplex(bool duplex);
  void setPSLevel(int level);
  void setPSEmbedType1(bool embed);
  void setPSEmbedTrueType(bool embed);
  void setPSEmbedCIDPostScript(bool embed);
  void setPSEmbedCIDTrueType(bool embed);
  void setPSOPI(bool opi);
  void setPSASCIIHex(bool hex);
  void setPSPassThroughXObjects(bool on);
  void setPSForms(bool on);

  // ---- rasteriser
  bool getEnableFreeType();
  bool getGlyphAntialias();
  bool getVectorAntialias();
  bool getStrokeAdjust();
  int getScreenType();
  int getScreenSize();
  int getScreenDotRadius();
  double getScreenGamma();
  double getScreenBlackThreshold();
  double getScreenWhiteThreshold();
  bool getMapNumericCharNames();
  bool getMapUnknownCharNames();
  // "yes" or "no" into the switch; false (switch unchanged) for other text.
  bool setGlyphAntialias(const char *s);
  bool setVectorAntialias(const char *s);
  void setGlyphAntialias(bool on);
  void setVectorAntialias(bool on);

  // ---- read without the lock by the exports, text devices and documents
  int getBitmapDPI() const { return bitmapDPI_.load(std::memory_order_relaxed); }
  int getExportFlags() const { return exportFlags_.load(std::memory_order_relaxed); }
  bool getUnicodeText() const { return unicodeText_.load(std::memory_order_relaxed); }
  bool getProcessLinearized() const { return processLinearized_.load(std::memory_order_relaxed); }
  void setBitmapDPI(int dpi);
  void setExportFlags(int flags);
  void setUnicodeText(bool on);
  void setProcessLinearized(bool on);

  // ---- limits, process-wide (the platform layer's are set through here)
  static EngineLimits getLimits();
  static void setLimits(const EngineLimits &limits);

 private:
  // "yes" sets *flag and answers true, "no" clears it and answers true; other
  // text answers false and leaves it.
  static bool parseYesNo(const char *s, bool *flag);

  // Every table null: the public constructor starts from this one, so that
  // an allocation failing while it fills the tables runs the destructor.
  struct Blank {};
  explicit EngineSettings(Blank) {}

  GStrHash *cidToUnicodes_ = nullptr;  // collection -> file name (GString)
  GStrHash *unicodeMaps_ = nullptr;    // encoding -> file name (GString)
  GStrHash *cMapDirs_ = nullptr;       // collection -> GPtrList of folder names
  GPtrList *toUnicodeDirs_ = nullptr;  // stays empty
  GStrHash *displayFonts_ = nullptr;   // font name -> DisplayFontParam
  WinFontList *winFontList_ = nullptr;
  GStrHash *displayCIDFonts_ = nullptr;       // collection -> DisplayFontParam
  GStrHash *displayNamedCIDFonts_ = nullptr;  // stays empty
  int psPaperWidth_;
  int psPaperHeight_;
  int psImageableLLX_, psImageableLLY_, psImageableURX_, psImageableURY_;
  bool psExpandSmaller_, psShrinkLarger_, psCenter_;
  bool psDuplex_;
  int psLevel_;
  GStrHash *psFonts_ = nullptr;         // stays empty
  GPtrList *psNamedFonts16_ = nullptr;  // stays empty
  GPtrList *psFonts16_ = nullptr;       // stays empty
  bool psEmbedType1_, psEmbedTrueType_, psEmbedCIDPostScript_, psEmbedCIDTrueType_;
  bool psForms_, psOPI_, psASCIIHex_, psPassThroughXObjects_;
  GString *textEncoding_ = nullptr;
  int textEOL_;
  bool textPageBreaks_, textKeepTinyChars_;
  GPtrList *fontDirs_ = nullptr;
  bool enableFreeType_, glyphAntialias_, vectorAntialias_, strokeAdjust_;
  int screenType_, screenSize_, screenDotRadius_;
  double screenGamma_, screenBlackThreshold_, screenWhiteThreshold_;
  bool mapNumericCharNames_, mapUnknownCharNames_;
  std::atomic<bool> processLinearized_;
  std::atomic<int> bitmapDPI_;
  std::atomic<int> exportFlags_;
  std::atomic<bool> unicodeText_;
  RecursiveLock tablesLock_;  // the tables, registrations and switches
  void runDisplayFontSetup();
  std::function<void(EngineSettings *)> displayFontSetup_;
  std::atomic<bool> displayFontsReady_{true};
  std::recursive_mutex displayFontSetupLock_;  // held while the setup runs
  bool displayFontSetupRunning_ = false;
  std::once_flag attachmentMade_;
  std::unique_ptr<SettingsAttachment> attachment_;
};

// The current settings object, or null before the first configuration.
EngineSettingsRef currentEngineSettings();
// Makes settings (null allowed) the current object; the one it replaces.
EngineSettingsRef installEngineSettings(EngineSettingsRef settings);

// True for a name that is one plain file-name component: not empty, at most
// 255 bytes, and free of "/", "\", ":", NUL and "..".  Font and CMap names
// come from documents and are looked up only when they pass.
bool isPlainFileName(const char *name);
