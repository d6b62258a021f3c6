// The layer order of src/: a folder includes only headers of its own folder
// and of the folders below it.  From the bottom up:
//
//   platform, util, pdf and stream, config, font and content, raster, text,
//   export and postscript, viewer and print, api
//
// Folders on one line share a layer and may include each other (a stream
// reads its parameters from a dictionary; the parser makes streams).  Every
// `#include "folder/..."` of every file under src/ is checked against this
// order; the few includes that must go upward are listed below with their
// reason, and a listed include that is no longer there fails too, so the list
// cannot go stale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kLayer = {
    {"platform", 0},   {"util", 1},    {"pdf", 2},    {"stream", 2}, {"config", 3},
    {"font", 4},       {"content", 4}, {"raster", 5}, {"text", 6},   {"export", 7},
    {"postscript", 7}, {"viewer", 8},  {"print", 8},  {"api", 9},
};

struct AllowedUpward {
  const char *file;     // path under src/
  const char *include;  // the included path as written
  const char *reason;
};

// Includes that must go upward because of what the code is, not how it is
// laid out, each with its reason.  Every include of src/ follows the order, so
// the list holds only its end marker.
const AllowedUpward kAllowedUpward[] = {
    {nullptr, nullptr, nullptr},
};

struct Include {
  std::string file;
  std::string target;
  int line;
};

// The folder and the path of a line `#include "folder/..."`, else false.
bool quotedInclude(const std::string &line, std::string *folder, std::string *path) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return false;
  const size_t end = line.find('"', i + 1);
  const size_t slash = line.find('/', i + 1);
  if (end == std::string::npos || slash == std::string::npos || slash > end) return false;
  *folder = line.substr(i + 1, slash - i - 1);
  *path = line.substr(i + 1, end - i - 1);
  return !folder->empty();
}

// Every quoted include under src that names a folder above the including
// file's own.
std::vector<Include> upwardIncludes(const fs::path &src) {
  std::vector<Include> found;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cc" && ext != ".c") continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const std::string folder = rel.substr(0, rel.find('/'));
    auto from = kLayer.find(folder);
    if (from == kLayer.end()) continue;  // reported by EveryFolderHasALayer
    std::ifstream in(entry.path());
    std::string text;
    std::string target, path;
    for (int line = 1; std::getline(in, text); ++line) {
      if (!quotedInclude(text, &target, &path)) continue;
      auto to = kLayer.find(target);
      if (to != kLayer.end() && to->second > from->second) found.push_back({rel, path, line});
    }
  }
  return found;
}

TEST(LayerOrder, EveryFolderHasALayer) {
  for (const auto &entry : fs::directory_iterator(TAVI_SOURCE_DIR "/src")) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(kLayer.count(name)) << "src/" << name << " has no place in the layer order";
  }
}

TEST(LayerOrder, NoIncludeGoesUpward) {
  std::set<std::pair<std::string, std::string>> allowed, used;
  for (const AllowedUpward &a : kAllowedUpward)
    if (a.file) allowed.insert({a.file, a.include});
  for (const Include &inc : upwardIncludes(TAVI_SOURCE_DIR "/src")) {
    if (allowed.count({inc.file, inc.target})) {
      used.insert({inc.file, inc.target});
      continue;
    }
    ADD_FAILURE() << "src/" << inc.file << ":" << inc.line << " includes \"" << inc.target
                  << "\", a folder above its own";
  }
  for (const auto &a : allowed)
    EXPECT_TRUE(used.count(a)) << "listed upward include " << a.first << " -> " << a.second
                               << " is gone: remove it from the list";
}

// The check itself, on a small tree: one upward include among includes of
// the same layer, of lower layers, of system headers and in comments.
TEST(LayerOrder, FindsOnlyUpwardIncludes) {
  const fs::path root = fs::temp_directory_path() / ("tavi-layers-" + std::to_string(getpid()));
  fs::remove_all(root);
  const std::pair<const char *, const char *> files[] = {
      {"pdf/A.cc",
       "#include \"pdf/A.h\"\n#include <vector>\n#include \"stream/Stream.h\"\n"
       "#include \"util/GString.h\"\n// #include \"api/PDFFile.h\"\n"},
      {"stream/B.h", "#include \"pdf/PdfObject.h\"\n  #  include \"font/GfxFont.h\"\n"},
      {"api/C.cc", "#include \"raster/SplashRasterizer.h\"\n#include \"gen/Table.h\"\n"},
  };
  for (const auto &[name, text] : files) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
  const std::vector<Include> found = upwardIncludes(root);
  fs::remove_all(root);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, "stream/B.h");
  EXPECT_EQ(found[0].target, "font/GfxFont.h");
  EXPECT_EQ(found[0].line, 2);
}

}  // namespace
