// Command-line parsing shared by the host's commands: operands, options with
// a value ("--dpi 150" or "--dpi=150"), flags, and the options every command
// that opens a document takes.
#pragma once

#include <map>
#include <string>
#include <vector>

struct OptionSpec {
  const char *name;  // "--dpi", or a short form such as "-o"
  bool takesValue;
};

class Args {
 public:
  // Parses argv against the command's options plus --help and, when
  // opensDocument, --user, --owner and --password.  false with error_ set
  // when an option is unknown or lacks its value.
  bool parse(int argc, char **argv, const std::vector<OptionSpec> &specs, bool opensDocument);

  const std::vector<std::string> &operands() const { return operands_; }
  bool has(const std::string &name) const { return values_.count(name) != 0; }
  // The option's value, or def when it was not given.
  std::string value(const std::string &name, const std::string &def = "") const;
  bool help() const { return help_; }
  const std::string &error() const { return error_; }

 private:
  std::vector<std::string> operands_;
  std::map<std::string, std::string> values_;
  bool help_ = false;
  std::string error_;
};

// Whole-string number parsing: false when s is not entirely a number.
bool parseInt(const std::string &s, long *value);
bool parseDouble(const std::string &s, double *value);
