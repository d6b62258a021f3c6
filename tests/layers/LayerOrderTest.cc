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
//
// The platform layer is split by service, one sub-folder each, with an order
// of its own (kPlatformUses): a service includes only its own headers and
// those of the services listed for it.  Every file of the layer lives in a
// service's sub-folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// The services of the platform layer and the services each may include,
// from the bottom up.  The kernel (base types, last error, critical
// sections, modules, resources, temporary files, the shell's opener) needs
// none; drawing stands on the kernel and the system's fonts; windows draw
// through the drawing layer; the spooler makes printer DCs and reads its
// settings from a profile; dialogs are windows and show the printers; the
// X11 back end implements the window layer's display and sees its modal
// dialogs.  Nothing in the layer but the X11 back end includes dialogs, and
// nothing includes the X11 back end.
const std::map<std::string, std::set<std::string>> kPlatformUses = {
    {"kernel", {}},
    {"profile", {"kernel"}},
    {"internet", {"kernel"}},
    {"fonts", {"kernel"}},
    {"gdi", {"kernel", "fonts"}},
    {"windows", {"kernel", "gdi"}},
    {"spooler", {"kernel", "gdi", "profile"}},
    {"dialogs", {"kernel", "gdi", "windows", "spooler"}},
    {"x11", {"kernel", "gdi", "windows", "dialogs"}},
    {"testing", {"kernel"}},
};

// The test-support interface of the layer (platform/testing/): only tests
// include it, and the .cc files of the services that define its hooks; no
// header of the layer and nothing else under src/.
const char kTestingService[] = "testing";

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

// The service of a path under platform/ ("platform/gdi/WinGdi.h" is gdi);
// empty for a file directly in platform/.
std::string platformService(const std::string &path) {
  const size_t first = path.find('/');
  const size_t second = path.find('/', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::string();
  return path.substr(first + 1, second - first - 1);
}

// Every quoted include of a platform file that names a platform service its
// own service may not use, and every platform file outside a service's
// sub-folder (target empty).
std::vector<Include> platformViolations(const fs::path &src) {
  std::vector<Include> found;
  if (!fs::exists(src / "platform")) return found;
  for (const auto &entry : fs::recursive_directory_iterator(src / "platform")) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const std::string own = platformService(rel);
    auto uses = kPlatformUses.find(own);
    if (uses == kPlatformUses.end()) {
      found.push_back({rel, std::string(), 0});
      continue;
    }
    std::ifstream in(entry.path());
    std::string text, target, path;
    for (int line = 1; std::getline(in, text); ++line) {
      if (!quotedInclude(text, &target, &path) || target != "platform") continue;
      const std::string service = platformService(path);
      if (service == kTestingService && own != kTestingService) {
        if (entry.path().extension() != ".cc") found.push_back({rel, path, line});
        continue;
      }
      if (service != own && !uses->second.count(service)) found.push_back({rel, path, line});
    }
  }
  return found;
}

// Every include of the layer's test-support interface by a file of src/
// outside the platform layer.
std::vector<Include> testHookIncludesOutsidePlatform(const fs::path &src) {
  std::vector<Include> found;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    if (rel.compare(0, 9, "platform/") == 0) continue;
    std::ifstream in(entry.path());
    std::string text, target, path;
    for (int line = 1; std::getline(in, text); ++line)
      if (quotedInclude(text, &target, &path) && target == "platform" &&
          platformService(path) == kTestingService)
        found.push_back({rel, path, line});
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

TEST(LayerOrder, PlatformServicesIncludeOnlyTheirOwnAndBelow) {
  for (const auto &entry : fs::directory_iterator(TAVI_SOURCE_DIR "/src/platform")) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(kPlatformUses.count(name))
        << "src/platform/" << name << " has no place in the platform order";
  }
  for (const Include &inc : platformViolations(TAVI_SOURCE_DIR "/src")) {
    if (inc.target.empty())
      ADD_FAILURE() << "src/" << inc.file << " is in no service's sub-folder of platform/";
    else
      ADD_FAILURE() << "src/" << inc.file << ":" << inc.line << " includes \"" << inc.target
                    << "\", a service its own may not use";
  }
}

TEST(LayerOrder, TestHooksAreForTestsOnly) {
  for (const Include &inc : testHookIncludesOutsidePlatform(TAVI_SOURCE_DIR "/src"))
    ADD_FAILURE() << "src/" << inc.file << ":" << inc.line << " includes \"" << inc.target
                  << "\", the platform layer's test-support interface";
}

// The platform check on a small tree: a service using one it may, one it may
// not (gdi including windows), a file outside any service, the test-support
// interface included by a service's .cc (allowed) and header (not), and
// includes of other layers, which the platform check leaves to the layer
// order.
TEST(LayerOrder, FindsPlatformIncludesAgainstTheServiceOrder) {
  const fs::path root = fs::temp_directory_path() / ("tavi-services-" + std::to_string(getpid()));
  fs::remove_all(root);
  const std::pair<const char *, const char *> files[] = {
      {"platform/windows/A.cc",
       "#include \"platform/windows/A.h\"\n#include \"platform/gdi/WinGdi.h\"\n"
       "#include \"platform/kernel/win32.h\"\n"},
      {"platform/gdi/B.cc",
       "#include \"platform/kernel/win32.h\"\n#include \"platform/windows/WinUser.h\"\n"},
      {"platform/Loose.h", "#pragma once\n"},
      {"platform/spooler/S.cc", "#include \"platform/testing/PlatformTesting.h\"\n"},
      {"platform/spooler/S.h", "#include \"platform/testing/PlatformTesting.h\"\n"},
      {"platform/testing/T.h", "#include \"platform/kernel/win32.h\"\n"},
      {"viewer/V.cc",
       "#include \"platform/windows/WinUser.h\"\n#include "
       "\"platform/testing/PlatformTesting.h\"\n"},
      {"platform/kernel/C.cc",
       "#include \"tavi.h\"\n#include <vector>\n// #include \"platform/x11/X.h\"\n"},
  };
  for (const auto &[name, text] : files) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
  std::vector<Include> found = platformViolations(root);
  const std::vector<Include> hooks = testHookIncludesOutsidePlatform(root);
  fs::remove_all(root);
  ASSERT_EQ(hooks.size(), 1u);
  EXPECT_EQ(hooks[0].file, "viewer/V.cc");
  EXPECT_EQ(hooks[0].line, 2);
  std::sort(found.begin(), found.end(),
            [](const Include &a, const Include &b) { return a.file < b.file; });
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].file, "platform/Loose.h");
  EXPECT_EQ(found[0].target, "");
  EXPECT_EQ(found[1].file, "platform/gdi/B.cc");
  EXPECT_EQ(found[1].target, "platform/windows/WinUser.h");
  EXPECT_EQ(found[1].line, 2);
  EXPECT_EQ(found[2].file, "platform/spooler/S.h");
  EXPECT_EQ(found[2].target, "platform/testing/PlatformTesting.h");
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
