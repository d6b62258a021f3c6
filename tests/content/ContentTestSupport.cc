/*
 * Turns PDF text into objects and runs content built from them through a fresh interpreter that
 * draws into the recording device. Everything goes through parse(), which records each object and
 * its bytes in the fixture, so pointers handed to tests stay valid until the fixture is destroyed.
 */
#include "content/ContentTestSupport.h"

#include "pdf/PdfParser.h"
#include "pdf/PdfTokenizer.h"
#include "stream/MemStream.h"
#include "util/GMem.h"

// The body runs before the members are destroyed, so stream objects are freed while their buffers
// still exist.
ContentFixture::~ContentFixture() {
  for (PdfObject *obj : objects) {
    obj->free();
    delete obj;
  }
}

PdfObject *ContentFixture::parse(const std::string &text) {
  // The stream reads this string in place. A deque leaves its elements where they are when it
  // grows at the end, so earlier buffers stay valid.
  buffers.push_back(text + "\n");
  const std::string &buf = buffers.back();
  PdfObject none;
  none.initNull();
  Stream *str = new MemStream(buf.data(), 0, static_cast<uint32_t>(buf.size()), &none);
  PdfParser parser(xref, new PdfTokenizer(xref, str), true);
  PdfObject *obj = new PdfObject();
  parser.readObject(obj);
  objects.push_back(obj);
  return obj;
}

// The length is taken from the data, so bytes may include zeros, and dictEntries should not give a
// /Length.
PdfObject *ContentFixture::stream(const std::string &data, const std::string &dictEntries) {
  return parse("<< /Length " + std::to_string(data.size()) + " " + dictEntries + " >>\nstream\n" +
               data + "\nendstream");
}

void ContentFixture::addResource(const char *category, const char *name, PdfObject *obj) {
  if (!resources) resources = parse("<< >>");
  PdfObject sub;
  resources->dictLookup(category, &sub);
  if (!sub.isDict()) {
    sub.free();
    sub.initDict(xref);
    // The later dictAdd on sub must show up in resources, so the copy stored here has to share its
    // dictionary.
    PdfObject shared;
    resources->dictAdd(gCopyString(category), sub.copy(&shared));
  }
  PdfObject val;
  sub.dictAdd(gCopyString(name), obj->copy(&val));
  sub.free();
}

std::vector<std::string> ContentFixture::run(const std::string &content, int ocMask) {
  return runObject(stream(content), ocMask);
}

std::vector<std::string> ContentFixture::runObject(PdfObject *content, int ocMask) {
  static const double box[4] = {0, 0, 612, 792};
  PdfDictionary *resDict = resources && resources->isDict() ? resources->getDict() : nullptr;
  ContentInterpreter *interp = new ContentInterpreter(xref, &dev, 1, resDict, 72, 72, box, nullptr,
                                                      0, ocMask, nullptr, nullptr);
  dev.clear();
  if (beforeRun) beforeRun(interp, hookData);
  interp->drawContent(content, true);
  if (afterRun) afterRun(interp, hookData);
  // Deleted before the log is copied, so that calls made during teardown are included.
  delete interp;
  return dev.log;
}
