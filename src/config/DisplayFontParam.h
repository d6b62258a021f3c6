// Display fonts: the font file the glyph layer draws a non-embedded font
// with.  Records come from the standard 14 fonts found on the system, from
// the INI file's font-map sections, and for any other name from the list of
// installed TrueType fonts (WinFontList), collected once per settings object.
#pragma once

class GPtrList;
class GString;

class DisplayFontParam {
 public:
  enum Kind { kType1 = 0, kTrueType = 1 };

  // Takes the name; no file yet.
  DisplayFontParam(GString *name, int kind);
  virtual ~DisplayFontParam();
  DisplayFontParam(const DisplayFontParam &) = delete;
  DisplayFontParam &operator=(const DisplayFontParam &) = delete;

  GString *getName() const { return name_; }
  int getKind() const { return kind_; }
  GString *getFile() const { return file_; }
  // Takes the file path, deleting an earlier one.
  void setFile(GString *file);

 protected:
  GString *name_;
  int kind_;
  GString *file_;
};

// An installed TrueType font: its family name without " ", "," and "-",
// whether it is bold and italic, and its file.
class WinFontInfo : public DisplayFontParam {
 public:
  WinFontInfo(GString *name, bool bold, bool italic, GString *file);

  bool isBold() const { return bold_; }
  bool isItalic() const { return italic_; }
  // Same name (GString::cmp) and both flags.
  bool equals(const WinFontInfo *other) const;

 private:
  bool bold_;
  bool italic_;
};

// The installed TrueType fonts, from the platform's font service.
class WinFontList {
 public:
  // The installed fonts whose format is TrueType.  fontsFolder is the
  // system's fonts folder (only its presence matters here).
  explicit WinFontList(const char *fontsFolder);
  // An empty list, filled with add.
  WinFontList();
  ~WinFontList();
  WinFontList(const WinFontList &) = delete;
  WinFontList &operator=(const WinFontList &) = delete;

  // Appends the record unless an equal one is present; then it is deleted.
  void add(WinFontInfo *info);
  // The record for a PDF font name such as "Arial,BoldItalic" or
  // "TimesNewRomanPS-BoldMT" (see the .cc), or null.
  WinFontInfo *find(const char *fontName) const;
  int getLength() const;
  WinFontInfo *get(int i) const;

 private:
  GPtrList *fonts_;
};

// One standard PDF font and where its file is looked for: a Type 1 file in
// the folder given to EngineSettings::setupStandardFonts, the URW font of
// fonts-urw-base35 found through the font service (family and style), and that
// font's Type 1 file in the fallback folders.
struct StandardFontFile {
  const char *name;
  const char *type1File;  // in the given folder, or null
  const char *family;     // the URW substitute
  const char *style;
  const char *systemFile;  // the URW Type 1 file in the fallback folders
};

extern const StandardFontFile StandardFontFileTable[14];
extern const char *const StandardFontFallbackFolders[2];

// The system's fonts folder (platformSystemFontsFolder), or null.
GString *platformFontsFolder();
// The file of the font of that family and style that the font service lists,
// preferring Type 1 files (.t1, .pfb, .pfa) to others; null when none has
// exactly that family.  *kind is DisplayFontParam's kind for the file.
GString *platformFindFontFile(const char *family, const char *style, int *kind);
// The path of the first of the file names (plain names such as
// "wqy-zenhei.ttc", in order of preference) that the font service lists
// among the installed fonts; null when none is installed.
GString *platformFindFontFileNamed(const char *const *fileNames, int count);
