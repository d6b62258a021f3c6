// For the runs over a folder of real-world PDFs: the files, and the engine
// settings such a run installs.  The runs find the shared sample corpus beside
// the checkout by themselves and are skipped only where there is none.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScopedEngineSettings.h"
#include "api/Configuration.h"
#include "config/EngineSettings.h"
#include "util/BuiltinArchive.h"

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

// The sample corpus folder (holding files/ and MANIFEST.tsv): TAVI_CORPUS,
// else ../shared/corpus beside the checkout (the main tree or a worktree one
// level further down); empty when there is none.
inline std::filesystem::path corpusFolder() {
  namespace fs = std::filesystem;
  if (const char *env = getenv("TAVI_CORPUS")) return env;
  fs::path source = fs::path(TAVI_FIXTURES_DIR).parent_path().parent_path();
  for (const fs::path &candidate : {source.parent_path() / "shared" / "corpus",
                                    source.parent_path().parent_path() / "shared" / "corpus"}) {
    if (fs::is_directory(candidate / "files")) return candidate;
  }
  return {};
}

// The folder of the corpus PDFs: TAVI_CORPUS_DIR, else files/ of
// corpusFolder(); empty when there is none.
inline std::string corpusFilesDir() {
  if (const char *env = getenv("TAVI_CORPUS_DIR")) return env;
  std::filesystem::path folder = corpusFolder();
  return folder.empty() ? std::string() : (folder / "files").string();
}

// File name to user password, from the manifest's seventh column.
inline std::map<std::string, std::string> corpusPasswords(const std::filesystem::path &folder) {
  std::map<std::string, std::string> result;
  std::ifstream manifest(folder / "MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) fields.push_back(field);
    if (fields.size() >= 7 && !fields[6].empty()) result[fields[0]] = fields[6];
  }
  return result;
}

// Settings with the built-in archive's files and the URW standard fonts,
// installed as the global settings while the holder lives.
// The library's own configuration is made first: one made later, by the
// first document opened through the library, would replace these settings
// for the rest of the run and be dropped, with all it holds, when they go.
struct CorpusSettings {
  bool configured = (ensureConfigured(), true);
  ScopedEngineSettings current;
  EngineSettings &settings = *current;
  CorpusSettings() {
    if (const char *archive = loadBuiltinArchive()) settings.addBuiltinArchiveFiles(archive);
    settings.setupStandardFonts("/usr/share/fonts/type1/urw-base35");
  }
  CorpusSettings(const CorpusSettings &) = delete;
  CorpusSettings &operator=(const CorpusSettings &) = delete;
};
