/*
 * Keeps the engine's configuration: registered character map files, display fonts, PostScript and
 * text options, and the process-wide resource limits. One settings object at a time is current,
 * and documents reach it through hooks that the constructor installs. Registrations fill hash
 * tables that own their values, and lookups read them under one recursive tables lock, handing out
 * copies of file names but pointers to font records. Display font setup can be deferred: the first
 * font lookup runs it, before taking the tables lock. The limits and the current object each have
 * a lock of their own.
 */
#include "config/EngineSettings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "config/DisplayFontParam.h"
#include "pdf/CrossRefTable.h"
#include "util/BuiltinArchive.h"
#include "util/ByteSource.h"
#include "util/GPtrList.h"
#include "util/GStrHash.h"
#include "util/GString.h"
#include "util/PathUtil.h"
#include "platform/internet/WinInet.h"
#include "platform/kernel/win32.h"
#include "platform/profile/WinProfile.h"

namespace {

// The current settings object.  The slot is never destroyed, since the
// library's unload hook may run after the static destructors, and it lives
// in static storage rather than on the heap, so that a library closed again
// leaves no allocation behind: the unload hook lets go of the settings.
struct CurrentSettings {
  std::mutex lock;
  EngineSettingsRef settings;
};

// The static pointer's initializer builds the object in the buffer once, on the first call;
// concurrent first callers wait for it. No destructor is registered, because only a pointer and
// raw bytes are static.
CurrentSettings &currentSlot() {
  alignas(CurrentSettings) static unsigned char storage[sizeof(CurrentSettings)];
  static CurrentSettings *slot = new (storage) CurrentSettings;
  return *slot;
}

// Guards limitsInForce, which belongs to the process and not to one settings object, so the
// per-object tables lock could not protect it.
std::mutex limitsLock;
EngineLimits limitsInForce;

// The archive's Unicode maps and the collections with CMaps and CID-to-Unicode
// files, as the configuration registers them.
const char *const kArchiveUnicodeMaps[] = {
    "Latin2",      "Big5",        "Big5ASCII",   "EUC-CN",      "EUC-JP",     "GBK",
    "ISO-2022-CN", "ISO-2022-JP", "ISO-2022-KR", "ISO-8859-7",  "ISO-8859-8", "ISO-8859-9",
    "KOI8-R",      "Shift-JIS",   "TIS-620",     "Windows-1255"};
const char *const kArchiveCollections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1",
                                           "Adobe-Korea1", "Adobe-WinCharSetFFFF"};

constexpr int kMaxPlainNameLength = 255;

// Tests by opening for reading, so a file that exists but cannot be read counts as absent and the
// search moves on.
bool fileOpens(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// folder + "/" + name, without doubling a separator the folder ends with.
GString *joinPath(const GString *folder, const char *name) {
  GString *path = new GString(folder);
  int n = path->getLength();
  // An empty folder gets no separator, so the result is the bare name and not a path from the
  // root. "/a" and "/a/" both give "/a/x.pfb" for "x.pfb".
  if (n > 0 && path->getChar(n - 1) != '/' && path->getChar(n - 1) != '\\') path->appendChar('/');
  path->appendCString(name);
  return path;
}

// The tables store values as void pointers and cannot destroy them by type, so this must run
// before the table itself is deleted. Null is accepted for a table that was never made.
void deleteStringValues(GStrHash *hash) {
  if (!hash) return;
  GStrHashIter *iter;
  GString *key;
  void *val;
  hash->startIter(&iter);
  while (hash->getNext(&iter, &key, &val)) delete static_cast<GString *>(val);
}

void deleteFontValues(GStrHash *hash) {
  if (!hash) return;
  GStrHashIter *iter;
  GString *key;
  void *val;
  hash->startIter(&iter);
  while (hash->getNext(&iter, &key, &val)) delete static_cast<DisplayFontParam *>(val);
}

// Replaces the value under name (a copy of it is the key) and deletes the old
// one.  The value is the table's from the call on: when adding fails, it is
// deleted with the old one.
template <typename T>
void replaceEntry(GStrHash *hash, const char *name, std::unique_ptr<T> val) {
  // Made before the removal, so that a failed allocation here leaves the old entry in place. The
  // copy also matters because name may point into the record being stored, as it does for display
  // fonts.
  auto key = std::make_unique<GString>(name);
  // Removing first keeps one entry per name. The old value is destroyed when the function returns,
  // after the new one is in.
  std::unique_ptr<T> old(static_cast<T *>(hash->removeCString(name)));
  hash->add(key.release(), val.get());
  val.release();
}

bool currentProcessLinearized() {
  EngineSettingsRef settings = currentEngineSettings();
  // With no current settings the answer is true, the same as a new object's default.
  return settings ? settings->getProcessLinearized() : true;
}

}  // namespace

EngineSettingsRef currentEngineSettings() {
  CurrentSettings &slot = currentSlot();
  std::lock_guard<std::mutex> hold(slot.lock);
  return slot.settings;
}

EngineSettingsRef installEngineSettings(EngineSettingsRef settings) {
  CurrentSettings &slot = currentSlot();
  std::lock_guard<std::mutex> hold(slot.lock);
  // The previous settings go back to the caller instead of being dropped here, so whatever their
  // release sets off does not run under the slot's lock.
  std::swap(slot.settings, settings);
  return settings;
}

// Accepts a name only if it can be joined to a folder without leading out of it: no separators, no
// colon and no "..", even inside a name such as "a..b". Null and empty names fail too.
bool isPlainFileName(const char *name) {
  if (!name || !*name) return false;
  // Reads at most 256 characters, enough to tell a name of 255, which passes, from a longer one,
  // without scanning all of an overlong string.
  size_t n = strnlen(name, kMaxPlainNameLength + 1);
  if (n > kMaxPlainNameLength) return false;
  if (strpbrk(name, "/\\:")) return false;
  if (strstr(name, "..")) return false;
  return true;
}

// Delegating first makes the object count as constructed, so a throw from an allocation below runs
// the destructor, which frees the tables made so far.
EngineSettings::EngineSettings() : EngineSettings(Blank{}) {
  cidToUnicodes_ = new GStrHash(true);
  unicodeMaps_ = new GStrHash(true);
  cMapDirs_ = new GStrHash(true);
  toUnicodeDirs_ = new GPtrList();
  displayFonts_ = new GStrHash(true);
  winFontList_ = nullptr;
  displayCIDFonts_ = new GStrHash(true);
  displayNamedCIDFonts_ = new GStrHash(true);
  psPaperWidth_ = 595;
  psPaperHeight_ = 842;
  psImageableLLX_ = psImageableLLY_ = 0;
  // The imageable area starts as the whole page, 0,0 to 595,842, so the paper size must be set
  // before these lines.
  psImageableURX_ = psPaperWidth_;
  psImageableURY_ = psPaperHeight_;
  psExpandSmaller_ = false;
  psShrinkLarger_ = true;
  psCenter_ = true;
  psDuplex_ = false;
  psLevel_ = 2;
  psFonts_ = new GStrHash(true);
  psNamedFonts16_ = new GPtrList();
  psFonts16_ = new GPtrList();
  psEmbedType1_ = psEmbedTrueType_ = psEmbedCIDPostScript_ = psEmbedCIDTrueType_ = true;
  psForms_ = psOPI_ = psASCIIHex_ = psPassThroughXObjects_ = false;
  textEncoding_ = new GString("Latin1");
  textEOL_ = 1;
  textPageBreaks_ = true;
  textKeepTinyChars_ = false;
  fontDirs_ = new GPtrList();
  enableFreeType_ = glyphAntialias_ = vectorAntialias_ = strokeAdjust_ = true;
  screenType_ = 0;
  screenSize_ = -1;
  screenDotRadius_ = -1;
  screenGamma_ = 1.0;
  screenBlackThreshold_ = 0.0;
  screenWhiteThreshold_ = 1.0;
  mapNumericCharNames_ = true;
  mapUnknownCharNames_ = false;
  processLinearized_ = true;
  bitmapDPI_ = 72;
  exportFlags_ = 1;
  unicodeText_ = true;

  // Documents read the linearization switch of the current settings, and are
  // opened under the current settings.
  setLinearizationSwitch(&currentProcessLinearized);
  // Both hooks are plain functions that look up the current settings at each call. They hold no
  // pointer to this object, so they remain usable after it is destroyed.
  setEngineSettingsSource(&currentEngineSettings);
}

EngineSettings::~EngineSettings() {
  // Also runs for an object whose constructor failed half-way: any table may
  // still be null.
  // The map caches read the registrations below while they close.
  attachment_.reset();
  deleteStringValues(cidToUnicodes_);
  delete cidToUnicodes_;
  deleteStringValues(unicodeMaps_);
  delete unicodeMaps_;
  {
    GStrHashIter *iter;
    GString *key;
    void *val;
    // Each value here is a list of folder strings, so it takes a nested loop: the strings, then
    // their list, then the table.
    if (cMapDirs_) {
      cMapDirs_->startIter(&iter);
      while (cMapDirs_->getNext(&iter, &key, &val)) {
        GPtrList *list = static_cast<GPtrList *>(val);
        for (int i = 0; i < list->getLength(); ++i) delete static_cast<GString *>(list->get(i));
        delete list;
      }
    }
  }
  delete cMapDirs_;
  for (int i = 0; toUnicodeDirs_ && i < toUnicodeDirs_->getLength(); ++i)
    delete static_cast<GString *>(toUnicodeDirs_->get(i));
  delete toUnicodeDirs_;
  deleteFontValues(displayFonts_);
  delete displayFonts_;
  delete winFontList_;
  deleteFontValues(displayCIDFonts_);
  delete displayCIDFonts_;
  deleteFontValues(displayNamedCIDFonts_);
  delete displayNamedCIDFonts_;
  deleteFontValues(psFonts_);
  delete psFonts_;
  delete psNamedFonts16_;
  delete psFonts16_;
  delete textEncoding_;
  for (int i = 0; fontDirs_ && i < fontDirs_->getLength(); ++i)
    delete static_cast<GString *>(fontDirs_->get(i));
  delete fontDirs_;
}

//------------------------------------------------------------------------
// glyph names and character maps

SettingsAttachment *EngineSettings::getAttachment(SettingsAttachment *(*make)(EngineSettings *)) {
  // The first caller's make builds the attachment; later calls get the same object and their make
  // is ignored. If make throws, call_once leaves the flag unset and the next call tries again. The
  // settings own the result.
  std::call_once(attachmentMade_, [&] { attachment_.reset(make(this)); });
  return attachment_.get();
}

GString *EngineSettings::getCIDToUnicodeFile(const char *collection) {
  if (!collection) return nullptr;
  RecursiveLockGuard guard(tablesLock_);
  GString *fileName = static_cast<GString *>(cidToUnicodes_->lookupCString(collection));
  // A copy, since the registered string may be replaced and deleted once the lock is released. The
  // caller deletes it.
  return fileName ? fileName->copy() : nullptr;
}

// Null means either that the encoding is not registered or that its file does not open; callers
// cannot tell the two apart. An opened source belongs to the caller.
ByteSource *EngineSettings::openUnicodeMapFile(const char *encodingName) {
  if (!encodingName) return nullptr;
  GString *fileName;
  {
    RecursiveLockGuard guard(tablesLock_);
    GString *registered = static_cast<GString *>(unicodeMaps_->lookupCString(encodingName));
    if (!registered) return nullptr;
    // Copied so that the file can be opened after the lock is released, even if another thread
    // replaces the registration meanwhile.
    fileName = registered->copy();
  }
  ByteSource *f = new ByteSource();
  if (!f->open(fileName->getCString(), "r")) {
    delete f;
    f = nullptr;
  }
  delete fileName;
  return f;
}

// Tries the collection's folders in the order they were registered and returns the first file that
// opens, owned by the caller. The CMap name can come from a document, so it must pass
// isPlainFileName before it is joined to a folder.
ByteSource *EngineSettings::openCMapFile(const char *collection, const char *cMapName) {
  if (!collection || !isPlainFileName(cMapName)) return nullptr;
  // The candidate paths are made under the tables lock and opened after it, so that
  // extracting an entry does not hold up the other tables.
  GPtrList paths;
  {
    RecursiveLockGuard guard(tablesLock_);
    GPtrList *list = static_cast<GPtrList *>(cMapDirs_->lookupCString(collection));
    if (!list) return nullptr;
    for (int i = 0; i < list->getLength(); ++i) {
      const GString *dir = static_cast<GString *>(list->get(i));
      GString *path;
      if (isArchiveEntryName(dir->getCString())) {
        // Archive entry names are joined as they stand, never resolved as paths.
        path = new GString(dir);
        int n = path->getLength();
        // The folders from addBuiltinArchiveFiles already end in a backslash, so "a.bin
        // ext:CIDToGIDMap\" and "H" give "a.bin ext:CIDToGIDMap\H".
        if (n > 0 && path->getChar(n - 1) != '\\' && path->getChar(n - 1) != '/')
          path->appendChar('\\');
        path->appendCString(cMapName);
      } else {
        path = appendToPath(new GString(dir), cMapName);
      }
      paths.append(path);
    }
  }
  ByteSource *found = nullptr;
  for (int i = 0; i < paths.getLength(); ++i) {
    GString *path = static_cast<GString *>(paths.get(i));
    // The loop goes on after a hit only to delete the remaining paths, which the list does not own
    // by type.
    if (!found) {
      ByteSource *f = new ByteSource();
      if (f->open(path->getCString(), "r"))
        found = f;
      else
        delete f;
    }
    delete path;
  }
  return found;
}

ByteSource *EngineSettings::openToUnicodeFile(const char *) {
  return nullptr;
}

//------------------------------------------------------------------------
// fonts

void EngineSettings::setDisplayFontSetup(std::function<void(EngineSettings *)> setup) {
  std::lock_guard<std::recursive_mutex> lock(displayFontSetupLock_);
  displayFontSetup_ = std::move(setup);
  displayFontsReady_ = !displayFontSetup_;
}

void EngineSettings::runDisplayFontSetup() {
  // The acquire load pairs with the release store below: a thread that sees true here also sees
  // everything the setup registered, without taking the setup lock.
  if (displayFontsReady_.load(std::memory_order_acquire)) return;
  // Other threads wait here until the setup is done; the setup's own
  // lookups (on this thread) pass through.
  std::lock_guard<std::recursive_mutex> lock(displayFontSetupLock_);
  // Checked again under the lock: a thread that waited finds the fonts ready, and a lookup made by
  // the setup itself finds it running and returns instead of starting it again.
  if (displayFontsReady_ || displayFontSetupRunning_) return;
  displayFontSetupRunning_ = true;
  // Moved to a local so that the function, and whatever it captured, is destroyed when this call
  // ends.
  std::function<void(EngineSettings *)> setup = std::move(displayFontSetup_);
  displayFontSetup_ = nullptr;
  if (setup) setup(this);
  displayFontSetupRunning_ = false;
  // Set last, since other threads skip the lock as soon as they see it.
  displayFontsReady_.store(true, std::memory_order_release);
}

// Reports only what is registered so far; unlike getCIDDisplayFont, it does not start a pending
// setup.
bool EngineSettings::hasCIDDisplayFont(const char *collection) {
  if (!collection) return false;
  RecursiveLockGuard guard(tablesLock_);
  return displayCIDFonts_->lookupCString(collection) != nullptr;
}

// An exact registered name wins over the installed TrueType fonts, which are matched by family and
// style. The record stays the settings' property, and registering another under the same name
// deletes it.
DisplayFontParam *EngineSettings::getDisplayFont(const char *fontName) {
  if (!fontName) return nullptr;
  // Must come before the tables lock. A thread that held that lock while waiting for the setup
  // would block the registrations of the thread running it, and neither could go on.
  runDisplayFontSetup();
  RecursiveLockGuard guard(tablesLock_);
  DisplayFontParam *dfp = static_cast<DisplayFontParam *>(displayFonts_->lookupCString(fontName));
  if (!dfp && winFontList_) dfp = winFontList_->find(fontName);
  return dfp;
}

DisplayFontParam *EngineSettings::getCIDDisplayFont(const char *fontName, const char *collection) {
  runDisplayFontSetup();
  RecursiveLockGuard guard(tablesLock_);
  DisplayFontParam *dfp = nullptr;
  // A font registered under its own name is preferred to the general one for the collection;
  // either argument may be null.
  if (fontName)
    dfp = static_cast<DisplayFontParam *>(displayNamedCIDFonts_->lookupCString(fontName));
  if (!dfp && collection)
    dfp = static_cast<DisplayFontParam *>(displayCIDFonts_->lookupCString(collection));
  return dfp;
}

// Returns a path the caller owns, or null. All extensions are tried in one folder before the next
// folder is looked at, so an earlier folder's .ttf beats a later folder's .pfa.
GString *EngineSettings::findFontFile(const char *fontName) {
  if (!isPlainFileName(fontName)) return nullptr;
  // The empty extension comes last and serves names that already carry one, such as "a.ttf".
  static const char *const exts[] = {".pfa", ".pfb", ".ps", ".ttf", ""};
  RecursiveLockGuard guard(tablesLock_);
  for (int i = 0; i < fontDirs_->getLength(); ++i) {
    const GString *dir = static_cast<GString *>(fontDirs_->get(i));
    for (const char *ext : exts) {
      GString *name = new GString(fontName);
      name->appendCString(ext);
      GString *path = joinPath(dir, name->getCString());
      delete name;
      if (fileOpens(path->getCString())) return path;
      delete path;
    }
  }
  return nullptr;
}

// Takes the record and files it under its own name, deleting an earlier record of that name.
void EngineSettings::addDisplayFont(DisplayFontParam *param) {
  if (!param) return;
  std::unique_ptr<DisplayFontParam> owned(param);
  RecursiveLockGuard guard(tablesLock_);
  replaceEntry(displayFonts_, param->getName()->getCString(), std::move(owned));
}

void EngineSettings::addCIDDisplayFont(DisplayFontParam *param) {
  if (!param) return;
  std::unique_ptr<DisplayFontParam> owned(param);
  RecursiveLockGuard guard(tablesLock_);
  replaceEntry(displayCIDFonts_, param->getName()->getCString(), std::move(owned));
}

void EngineSettings::addFontDir(const char *dir) {
  if (!dir) return;
  RecursiveLockGuard guard(tablesLock_);
  auto folder = std::make_unique<GString>(dir);
  // Released only after append has returned, so a throw while the list grows still frees the
  // string.
  fontDirs_->append(folder.get());
  folder.release();
}

// Splits the list at semicolons and skips empty parts. "a;;b/" registers "a/" and "b/": the first
// gains a separator, the second already has one.
void EngineSettings::addFontPath(const char *list) {
  if (!list) return;
  const char *p = list;
  while (*p) {
    const char *end = strchr(p, ';');
    if (!end) end = p + strlen(p);
    if (end > p) {
      GString *dir = new GString(p, static_cast<int>(end - p));
      char last = dir->getChar(dir->getLength() - 1);
      if (last != '/' && last != '\\') dir->appendChar('/');
      addFontDir(dir->getCString());
      delete dir;
    }
    // At the last part p stops on the terminating zero, which ends the loop; adding one there
    // would step past the string.
    p = *end ? end + 1 : end;
  }
}

// The list is null until setupStandardFonts has found a system fonts folder. It remains the
// settings' property.
WinFontList *EngineSettings::getWinFontList() {
  runDisplayFontSetup();
  RecursiveLockGuard guard(tablesLock_);
  return winFontList_;
}

// Finds a file for each standard font that has none yet, trying the given folder, then the font
// service, then the fallback folders. A font found nowhere is left unregistered. Without a system
// fonts folder, the font service step and the installed font list are both skipped.
void EngineSettings::setupStandardFonts(const char *dir) {
  std::unique_ptr<GString> fontsFolder(platformFontsFolder());
  for (const StandardFontFile &row : StandardFontFileTable) {
    // Keeps fonts registered earlier, for example by the configuration. On a first run the
    // installed font list does not exist yet, so it cannot answer here and hide a standard font's
    // own file.
    if (getDisplayFont(row.name)) continue;
    std::unique_ptr<GString> file;
    int kind = DisplayFontParam::kType1;
    if (dir && row.type1File) {
      GString dirStr(dir);
      std::unique_ptr<GString> path(joinPath(&dirStr, row.type1File));
      if (fileOpens(path->getCString())) file = std::move(path);
    }
    if (!file && fontsFolder) {
      int k = DisplayFontParam::kType1;
      std::unique_ptr<GString> path(platformFindFontFile(row.family, row.style, &k));
      if (path && fileOpens(path->getCString())) {
        file = std::move(path);
        // The service may offer something other than Type 1, so the kind follows the file found.
        kind = k;
      }
    }
    for (const char *folder : StandardFontFallbackFolders) {
      if (file) break;
      GString folderStr(folder);
      std::unique_ptr<GString> path(joinPath(&folderStr, row.systemFile));
      if (fileOpens(path->getCString())) {
        file = std::move(path);
        kind = DisplayFontParam::kType1;
      }
    }
    if (file) {
      auto dfp = std::make_unique<DisplayFontParam>(new GString(row.name), kind);
      dfp->setFile(file.release());
      addDisplayFont(dfp.release());
    }
  }
  if (fontsFolder) {
    bool make;
    {
      RecursiveLockGuard guard(tablesLock_);
      // Only the check is locked: collecting the installed fonts happens outside, so that other
      // lookups are not held up.
      make = winFontList_ == nullptr;
    }
    if (make) {
      auto list = std::make_unique<WinFontList>(fontsFolder->getCString());
      RecursiveLockGuard guard(tablesLock_);
      // Another thread may have stored a list in the meantime. Then that one stays, as callers may
      // already hold pointers into it, and the new one is deleted with its unique_ptr.
      if (!winFontList_) winFontList_ = list.release();
    }
  }
}

//------------------------------------------------------------------------
// registrations

void EngineSettings::addUnicodeMap(const char *encodingName, const char *fileName) {
  if (!encodingName || !fileName) return;
  RecursiveLockGuard guard(tablesLock_);
  replaceEntry(unicodeMaps_, encodingName, std::make_unique<GString>(fileName));
}

// Adds to the collection's folders where the other registrations replace, and the order of calls
// is the order of search. The same folder given twice is listed twice.
void EngineSettings::addCMapDir(const char *collection, const char *dir) {
  if (!collection || !dir) return;
  RecursiveLockGuard guard(tablesLock_);
  GPtrList *list = static_cast<GPtrList *>(cMapDirs_->lookupCString(collection));
  if (!list) {
    auto fresh = std::make_unique<GPtrList>();
    cMapDirs_->add(new GString(collection), fresh.get());
    // Ownership passes to the table only once add has returned.
    list = fresh.release();
  }
  auto folder = std::make_unique<GString>(dir);
  list->append(folder.get());
  folder.release();
}

void EngineSettings::addCIDToUnicode(const char *collection, const char *fileName) {
  if (!collection || !fileName) return;
  RecursiveLockGuard guard(tablesLock_);
  replaceEntry(cidToUnicodes_, collection, std::make_unique<GString>(fileName));
}

void EngineSettings::addBuiltinArchiveFiles(const char *archivePath) {
  if (!archivePath || !*archivePath) return;
  for (const char *enc : kArchiveUnicodeMaps) {
    std::unique_ptr<GString> file(GString::format("{0:s} ext:UnicodeMap\\{1:s}", archivePath, enc));
    addUnicodeMap(enc, file->getCString());
  }
  for (const char *coll : kArchiveCollections) {
    // All collections share this folder; the CMap name alone selects the entry.
    std::unique_ptr<GString> dir(GString::format("{0:s} ext:CIDToGIDMap\\", archivePath));
    addCMapDir(coll, dir->getCString());
    std::unique_ptr<GString> file(
        GString::format("{0:s} ext:ToUnicode\\Cid\\{1:s}", archivePath, coll));
    addCIDToUnicode(coll, file->getCString());
  }
}

//------------------------------------------------------------------------
// options

void EngineSettings::setTextEncoding(const char *encodingName) {
  if (!encodingName) return;
  // The new name is made first: a failed allocation keeps the old one.
  GString *name = new GString(encodingName);
  RecursiveLockGuard guard(tablesLock_);
  delete textEncoding_;
  textEncoding_ = name;
}

// Returns a copy for the caller to delete, because setTextEncoding deletes the stored string.
GString *EngineSettings::getTextEncodingName() {
  RecursiveLockGuard guard(tablesLock_);
  return textEncoding_->copy();
}

// Accepts exactly "yes" and "no" in lower case. For other text, or null, it returns false and
// leaves the flag as it was.
bool EngineSettings::parseYesNo(const char *s, bool *flag) {
  if (!s) return false;
  if (!strcmp(s, "yes")) {
    *flag = true;
    return true;
  }
  if (!strcmp(s, "no")) {
    *flag = false;
    return true;
  }
  return false;
}

// These accessors lock for one field at a time, so two calls in a row may see values from before
// and after another thread's change.
#define LOCKED_GETTER(type, name, field)   \
  type EngineSettings::name() {            \
    RecursiveLockGuard guard(tablesLock_); \
    return field;                          \
  }
#define LOCKED_SETTER(type, name, field)   \
  void EngineSettings::name(type v) {      \
    RecursiveLockGuard guard(tablesLock_); \
    field = v;                             \
  }

LOCKED_GETTER(int, getTextEOL, textEOL_)
LOCKED_GETTER(bool, getTextPageBreaks, textPageBreaks_)
LOCKED_GETTER(bool, getTextKeepTinyChars, textKeepTinyChars_)
LOCKED_GETTER(int, getPSPaperWidth, psPaperWidth_)
LOCKED_GETTER(int, getPSPaperHeight, psPaperHeight_)
LOCKED_GETTER(bool, getPSExpandSmaller, psExpandSmaller_)
LOCKED_GETTER(bool, getPSShrinkLarger, psShrinkLarger_)
LOCKED_GETTER(bool, getPSCenter, psCenter_)
LOCKED_GETTER(bool, getPSDuplex, psDuplex_)
LOCKED_GETTER(int, getPSLevel, psLevel_)
LOCKED_GETTER(bool, getPSEmbedType1, psEmbedType1_)
LOCKED_GETTER(bool, getPSEmbedTrueType, psEmbedTrueType_)
LOCKED_GETTER(bool, getPSEmbedCIDPostScript, psEmbedCIDPostScript_)
LOCKED_GETTER(bool, getPSEmbedCIDTrueType, psEmbedCIDTrueType_)
LOCKED_GETTER(bool, getPSForms, psForms_)
LOCKED_GETTER(bool, getPSOPI, psOPI_)
LOCKED_GETTER(bool, getPSASCIIHex, psASCIIHex_)
LOCKED_GETTER(bool, getPSPassThroughXObjects, psPassThroughXObjects_)
LOCKED_GETTER(bool, getEnableFreeType, enableFreeType_)
LOCKED_GETTER(bool, getGlyphAntialias, glyphAntialias_)
LOCKED_GETTER(bool, getVectorAntialias, vectorAntialias_)
LOCKED_GETTER(bool, getStrokeAdjust, strokeAdjust_)
LOCKED_GETTER(int, getScreenType, screenType_)
LOCKED_GETTER(int, getScreenSize, screenSize_)
LOCKED_GETTER(int, getScreenDotRadius, screenDotRadius_)
LOCKED_GETTER(double, getScreenGamma, screenGamma_)
LOCKED_GETTER(double, getScreenBlackThreshold, screenBlackThreshold_)
LOCKED_GETTER(double, getScreenWhiteThreshold, screenWhiteThreshold_)
LOCKED_GETTER(bool, getMapNumericCharNames, mapNumericCharNames_)
LOCKED_GETTER(bool, getMapUnknownCharNames, mapUnknownCharNames_)
LOCKED_SETTER(bool, setPSDuplex, psDuplex_)
LOCKED_SETTER(int, setPSLevel, psLevel_)
LOCKED_SETTER(bool, setPSEmbedType1, psEmbedType1_)
LOCKED_SETTER(bool, setPSEmbedTrueType, psEmbedTrueType_)
LOCKED_SETTER(bool, setPSEmbedCIDPostScript, psEmbedCIDPostScript_)
LOCKED_SETTER(bool, setPSEmbedCIDTrueType, psEmbedCIDTrueType_)
LOCKED_SETTER(bool, setPSOPI, psOPI_)
LOCKED_SETTER(bool, setPSASCIIHex, psASCIIHex_)
LOCKED_SETTER(bool, setPSPassThroughXObjects, psPassThroughXObjects_)
LOCKED_SETTER(bool, setPSForms, psForms_)
LOCKED_SETTER(int, setTextEOL, textEOL_)
LOCKED_SETTER(bool, setTextPageBreaks, textPageBreaks_)
LOCKED_SETTER(bool, setTextKeepTinyChars, textKeepTinyChars_)
LOCKED_SETTER(bool, setGlyphAntialias, glyphAntialias_)
LOCKED_SETTER(bool, setVectorAntialias, vectorAntialias_)

#undef LOCKED_GETTER
#undef LOCKED_SETTER

void EngineSettings::getPSImageableArea(int *llx, int *lly, int *urx, int *ury) {
  // One lock spans all four reads, so the rectangle is never a mix of two paper sizes.
  RecursiveLockGuard guard(tablesLock_);
  *llx = psImageableLLX_;
  *lly = psImageableLLY_;
  *urx = psImageableURX_;
  *ury = psImageableURY_;
}

DisplayFontParam *EngineSettings::getPSFont(const char *fontName) {
  if (!fontName) return nullptr;
  RecursiveLockGuard guard(tablesLock_);
  return static_cast<DisplayFontParam *>(psFonts_->lookupCString(fontName));
}

DisplayFontParam *EngineSettings::getPSFont16(const char *, const char *, int) {
  return nullptr;
}

// Also resets the horizontal imageable range to the full width, dropping an earlier one: 612 gives
// 0 to 612. The vertical range is left to setPSPaperHeight.
void EngineSettings::setPSPaperWidth(int width) {
  RecursiveLockGuard guard(tablesLock_);
  psPaperWidth_ = width;
  psImageableLLX_ = 0;
  psImageableURX_ = width;
}

void EngineSettings::setPSPaperHeight(int height) {
  RecursiveLockGuard guard(tablesLock_);
  psPaperHeight_ = height;
  psImageableLLY_ = 0;
  psImageableURY_ = height;
}

// Overloads the bool setter: a string argument comes here, and one that is neither "yes" nor "no"
// changes nothing and returns false.
bool EngineSettings::setGlyphAntialias(const char *s) {
  RecursiveLockGuard guard(tablesLock_);
  return parseYesNo(s, &glyphAntialias_);
}

bool EngineSettings::setVectorAntialias(const char *s) {
  RecursiveLockGuard guard(tablesLock_);
  return parseYesNo(s, &vectorAntialias_);
}

void EngineSettings::setBitmapDPI(int dpi) {
  RecursiveLockGuard guard(tablesLock_);
  bitmapDPI_ = dpi;
}

void EngineSettings::setExportFlags(int flags) {
  RecursiveLockGuard guard(tablesLock_);
  exportFlags_ = flags;
}

void EngineSettings::setUnicodeText(bool on) {
  RecursiveLockGuard guard(tablesLock_);
  unicodeText_ = on;
}

// Reaches documents through the linearization hook, and so only while this object is the current
// one.
void EngineSettings::setProcessLinearized(bool on) {
  RecursiveLockGuard guard(tablesLock_);
  processLinearized_ = on;
}

EngineLimits EngineSettings::getLimits() {
  std::lock_guard<std::mutex> hold(limitsLock);
  return limitsInForce;
}

// Replaces the limits for the whole process, whichever object it is called on. A value of zero or
// less selects that field's default and does not mean unlimited.
void EngineSettings::setLimits(const EngineLimits &limits) {
  const EngineLimits defaults;
  auto pick = [](int64_t value, int64_t fallback) { return value > 0 ? value : fallback; };
  EngineLimits l;
  l.pageBitmapBytes = pick(limits.pageBitmapBytes, defaults.pageBitmapBytes);
  l.textGlyphsPerPage = pick(limits.textGlyphsPerPage, defaults.textGlyphsPerPage);
  l.pathSegments = pick(limits.pathSegments, defaults.pathSegments);
  l.iniFileBytes = pick(limits.iniFileBytes, defaults.iniFileBytes);
  l.internetMemoryBytes = pick(limits.internetMemoryBytes, defaults.internetMemoryBytes);
  l.internetMaxBytes = pick(limits.internetMaxBytes, defaults.internetMaxBytes);
  std::lock_guard<std::mutex> hold(limitsLock);
  limitsInForce = l;
  // Passed on while the lock is held, so that two concurrent calls cannot leave the platform layer
  // with one set of limits and limitsInForce with the other.
  platformSetProfileMaxBytes(l.iniFileBytes);
  platformSetInternetBodyLimits(l.internetMemoryBytes, l.internetMaxBytes);
}
