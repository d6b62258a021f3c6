// For the opt-in runs over a folder of real-world PDFs: the files, and the
// engine settings such a run installs.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/BuiltinArchive.h"
#include "config/EngineSettings.h"

// The names of the ".pdf" files in dir, sorted; none when it cannot be read.
inline std::vector<std::string> corpusPdfNames(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".pdf") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Settings with the built-in archive's files and the URW standard fonts,
// installed as the global settings while the holder lives.
struct CorpusSettings {
  EngineSettings settings;
  EngineSettings *old;
  CorpusSettings() : old(globalEngineSettings.exchange(&settings)) {
    if (const char *archive = loadBuiltinArchive()) settings.addBuiltinArchiveFiles(archive);
    settings.setupStandardFonts("/usr/share/fonts/type1/urw-base35");
  }
  ~CorpusSettings() { globalEngineSettings.store(old); }
  CorpusSettings(const CorpusSettings &) = delete;
  CorpusSettings &operator=(const CorpusSettings &) = delete;
};
