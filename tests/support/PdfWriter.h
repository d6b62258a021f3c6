// A small writer of PDF files for tests: objects, streams (optionally Flate
// compressed), a classic cross-reference table and a trailer, with the offsets
// computed, so tests build their documents in code instead of committing them.
//
//   PdfWriter w;
//   int page = w.reserve();
//   int pages = w.add("<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
//   int content = w.addStream("", "0 0 m 10 10 l S");
//   w.set(page, "<< /Type /Page /Parent " + PdfWriter::ref(pages) +
//               " /MediaBox [0 0 612 792] /Contents " + PdfWriter::ref(content) + " >>");
//   w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
//   std::string pdf = w.finish();
#pragma once

#include <map>
#include <string>
#include <vector>

class PdfWriter {
 public:
  explicit PdfWriter(std::string version = "1.4") : version_(std::move(version)) {}

  // "n 0 R".
  static std::string ref(int num, int gen = 0);
  // Zlib-format Flate data of the bytes.
  static std::string flate(const std::string &data);

  // A new object number, to be given a body later with set().
  int reserve() { return next_++; }
  // A new object with the body (the text between "obj" and "endobj").
  int add(const std::string &body);
  void set(int num, const std::string &body, int gen = 0);
  // A stream object: extraDict holds dictionary entries other than /Length
  // (and /Filter when compressed), e.g. "/Type /XObject".
  int addStream(const std::string &extraDict, const std::string &data, bool compress = false);
  void setStream(int num, const std::string &extraDict, const std::string &data,
                 bool compress = false);

  void setRoot(int num) { root_ = num; }
  // Trailer entries besides /Size and /Root, e.g. "/Info 9 0 R".
  void setTrailerExtra(const std::string &extra) { trailerExtra_ = extra; }
  // Bytes written before "%PDF-" (to test header offsets).
  void setPrefix(const std::string &prefix) { prefix_ = prefix; }

  // The whole file: header, objects in number order, xref table, trailer.
  std::string finish();
  // Offset of an object's "n g obj" line in the last finish() output.
  long offsetOf(int num) const;
  // Offset of the "xref" keyword in the last finish() output.
  long xrefOffset() const { return xrefOffset_; }

  // Adds a page of MediaBox [0 0 width height] with the resources (a
  // dictionary's text) and the content stream, its page tree and the
  // catalog, and returns the whole file.
  std::string finishOnePage(const std::string &resources, const std::string &contents, double width,
                            double height);

  // A document of the given pages, each a content stream, with MediaBox
  // [0 0 width height]; a shortcut for the common case.
  static std::string simpleDocument(const std::vector<std::string> &pageContents,
                                    double width = 612, double height = 792);

 private:
  struct Obj {
    int gen = 0;
    std::string body;
  };
  std::string version_;
  std::string prefix_;
  std::map<int, Obj> objects_;
  std::map<int, long> offsets_;
  int next_ = 1;
  int root_ = 0;
  std::string trailerExtra_;
  long xrefOffset_ = -1;
};
