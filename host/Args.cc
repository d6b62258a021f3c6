/*
 * Sorts argv into operands and a map of option values, and converts numeric text for the commands.
 * parse does all the reading; has and value then only look in the map, which is why a flag is
 * stored as an entry with an empty value. The first bad option ends parsing with its reason in
 * error_, and whatever was gathered before it stays in place.
 */
#include "Args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool Args::parse(int argc, char **argv, const std::vector<OptionSpec> &specs, bool opensDocument) {
  std::vector<OptionSpec> all = specs;
  if (opensDocument) {
    all.push_back({"--user", true});
    all.push_back({"--owner", true});
    all.push_back({"--password", true});
  }
  bool onlyOperands = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (onlyOperands || a == "-" || a.size() < 2 || a[0] != '-') {
      operands_.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyOperands = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      // Parsing goes on after a help request, so a bad option later in the line still makes parse
      // fail.
      help_ = true;
      continue;
    }
    std::string name = a, value;
    bool inlineValue = false;
    size_t eq = a.find('=');
    if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inlineValue = true;
    }
    const OptionSpec *spec = nullptr;
    for (const OptionSpec &s : all)
      if (name == s.name) spec = &s;
    if (!spec) {
      error_ = "unknown option '" + name + "'";
      return false;
    }
    if (!spec->takesValue) {
      if (inlineValue) {
        error_ = name + " takes no value";
        return false;
      }
      values_[name] = "";
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        error_ = name + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: "--last --first" gives --last the value
      // "--first".
      value = argv[++i];
    }
    values_[name] = value;
  }
  return true;
}

std::string Args::value(const std::string &name, const std::string &def) const {
  auto it = values_.find(name);
  return it == values_.end() ? def : it->second;
}

bool parseInt(const std::string &s, long *value) {
  if (s.empty()) return false;
  char *end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an old ERANGE would
  // refuse a good number.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end || errno == ERANGE) return false;
  *value = v;
  return true;
}

bool parseDouble(const std::string &s, double *value) {
  if (s.empty()) return false;
  char *end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}
