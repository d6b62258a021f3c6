/*
 * Collects object bodies by number and turns them into one PDF held in a string. Numbers come from
 * a single counter, so one can be reserved, mentioned in other bodies and given its own body
 * later. finish() writes the bodies in ascending order, notes where each begins and builds the
 * cross-reference table from those positions. The offset getters describe the latest finish(), so
 * they are of use only after it.
 */
#include "support/PdfWriter.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

std::string PdfWriter::ref(int num, int gen) {
  return std::to_string(num) + " " + std::to_string(gen) + " R";
}

std::string PdfWriter::flate(const std::string &data) {
  // compressBound gives the worst case, so the buffer is large enough. compress2 takes size as the
  // capacity and sets it to the bytes written, to which out is then cut.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                reinterpret_cast<const Bytef *>(data.data()), data.size(), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

int PdfWriter::add(const std::string &body) {
  int num = reserve();
  set(num, body);
  return num;
}

void PdfWriter::set(int num, const std::string &body, int gen) {
  objects_[num] = Obj{gen, body};
  // Keeps next_ above every number in use: set(9, ...) on a fresh writer makes it 10, so reserve()
  // cannot hand out 9 again.
  if (num >= next_) next_ = num + 1;
}

int PdfWriter::addStream(const std::string &extraDict, const std::string &data, bool compress) {
  int num = reserve();
  setStream(num, extraDict, data, compress);
  return num;
}

void PdfWriter::setStream(int num, const std::string &extraDict, const std::string &data,
                          bool compress) {
  // /Length must count the bytes as stored, so compression comes before the dictionary.
  std::string bytes = compress ? flate(data) : data;
  std::string dict = "<< /Length " + std::to_string(bytes.size());
  if (compress) dict += " /Filter /FlateDecode";
  if (!extraDict.empty()) dict += " " + extraDict;
  dict += " >>";
  set(num, dict + "\nstream\n" + bytes + "\nendstream");
}

std::string PdfWriter::finish() {
  std::string out = prefix_;
  long base = static_cast<long>(out.size());
  out += "%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n";
  offsets_.clear();
  int size = next_;
  for (auto &[num, obj] : objects_) {
    offsets_[num] = static_cast<long>(out.size());
    out += std::to_string(num) + " " + std::to_string(obj.gen) + " obj\n" + obj.body + "\nendobj\n";
  }
  xrefOffset_ = static_cast<long>(out.size());
  out += "xref\n0 " + std::to_string(size) + "\n";
  char line[32];
  for (int num = 0; num < size; ++num) {
    auto it = offsets_.find(num);
    // A number reserved but never set has no offset and becomes a free entry, as does entry 0.
    // Both formats yield exactly 20 bytes, which readers rely on to index the table.
    if (it == offsets_.end()) {
      snprintf(line, sizeof line, "%010d %05d f\r\n", 0, num == 0 ? 65535 : 0);
    } else {
      // Offsets count from the "%PDF-" header.
      snprintf(line, sizeof line, "%010ld %05d n\r\n", it->second - base, objects_[num].gen);
    }
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size);
  // 0 stands for no root; it is never a usable object number.
  if (root_) out += " /Root " + ref(root_);
  if (!trailerExtra_.empty()) out += " " + trailerExtra_;
  out += " >>\nstartxref\n" + std::to_string(xrefOffset_ - base) + "\n%%EOF\n";
  return out;
}

long PdfWriter::offsetOf(int num) const {
  auto it = offsets_.find(num);
  return it == offsets_.end() ? -1 : it->second;
}

std::string PdfWriter::finishOnePage(const std::string &resources, const std::string &contents,
                                     double width, double height) {
  // Page and page tree refer to each other, so the page's number must exist before either body is
  // written.
  int page = reserve();
  int pages = add("<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  int content = addStream("", contents);
  char box[96];
  snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
  set(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox " + box + " /Resources " +
                resources + " /Contents " + ref(content) + " >>");
  setRoot(add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  return finish();
}

std::string PdfWriter::simpleDocument(const std::vector<std::string> &pageContents, double width,
                                      double height) {
  PdfWriter w;
  // Reserved first because every page names its parent, while the parent's /Kids is known only
  // after the loop. Two pages give tree 1, contents 2 and 4, pages 3 and 5, catalog 6.
  int pages = w.reserve();
  std::string kids;
  char box[96];
  snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
  for (const std::string &content : pageContents) {
    int c = w.addStream("", content);
    int p = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox " + box +
                  " /Resources << >> /Contents " + ref(c) + " >>");
    kids += ref(p) + " ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                   std::to_string(pageContents.size()) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  return w.finish();
}
