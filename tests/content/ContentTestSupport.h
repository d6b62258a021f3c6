// Helpers for the interpreter tests: objects parsed from PDF text, content
// streams over memory, and a page interpreter run into a RecordingOutputDev.
//
//   ContentFixture f;
//   f.setResources("<< /ExtGState << /G1 << /ca 0.5 >> >> >>");
//   auto log = f.run("/G1 gs 0 0 10 10 re f");
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "content/ContentInterpreter.h"
#include "pdf/PdfObject.h"
#include "support/RecordingOutputDev.h"

class CrossRefTable;

class ContentFixture {
 public:
  ContentFixture() = default;
  ~ContentFixture();
  ContentFixture(const ContentFixture &) = delete;
  ContentFixture &operator=(const ContentFixture &) = delete;

  // One object parsed from text, streams included ("<< /Length 3 >> stream
  // ..."); the fixture keeps it and the bytes it reads alive.
  PdfObject *parse(const std::string &text);
  // A stream object over the bytes, with the dictionary entries given.
  PdfObject *stream(const std::string &data, const std::string &dictEntries = "");
  void setResources(const std::string &text) { resources = parse(text); }
  // Adds obj (copied) as resources[category][name], making the dictionaries
  // that are missing.
  void addResource(const char *category, const char *name, PdfObject *obj);
  void setXRef(CrossRefTable *x) { xref = x; }

  // Makes a page interpreter (72 dpi, box 0 0 612 792, upside down as the
  // device says), clears the log of the construction, runs the content and
  // deletes the interpreter; the log of the run and teardown.
  std::vector<std::string> run(const std::string &content, int ocMask = 7);
  // The same over any content object.
  std::vector<std::string> runObject(PdfObject *content, int ocMask = 7);

  RecordingOutputDev dev;
  PdfObject *resources = nullptr;
  CrossRefTable *xref = nullptr;
  // Called with the interpreter after it is made and before the content
  // runs (to inspect or adjust it).
  void (*beforeRun)(ContentInterpreter *, void *) = nullptr;
  void (*afterRun)(ContentInterpreter *, void *) = nullptr;
  void *hookData = nullptr;

 private:
  std::deque<std::string> buffers;
  std::vector<PdfObject *> objects;
};
