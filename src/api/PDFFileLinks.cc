// PDFFile's annotations and links: hit tests on the page's annotations, and
// carrying out links, destinations and the open action.  Link results go
// back to the caller through its callback; nothing here opens a file or an
// address.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "api/LibraryMain.h"
#include "api/PDFFile.h"
#include "config/EngineSettings.h"
#include "content/Annot.h"
#include "pdf/AnnotLinkAction.h"
#include "content/GfxFixedColor.h"
#include "pdf/LinkDestination.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "raster/SplashOutputDev.h"
#include "util/GString.h"
#include "util/Matrix.h"
#include "util/PathUtil.h"

namespace {

// The target of a remote go-to or a launch: a drive path for "/D/..." (as
// names written on Windows give them), other absolute names as they are,
// and relative names joined to the current document's folder.
GString *targetPath(GString *name, const char *docFileName, bool joinRelative = true) {
  // Works on a copy, so the name stored in the link action stays as it was. The caller owns the
  // returned string.
  std::string s(name->getCString(), name->getLength());
  for (char &c : s)
    if (c == '/') c = '\\';
  // For example "/D/docs/a.pdf" has become "\D\docs\a.pdf" by now and leaves as "D:\docs\a.pdf".
  // The length test comes first because three characters are read.
  if (s.size() >= 3 && s[0] == '\\' && std::isalpha(static_cast<unsigned char>(s[1])) &&
      s[2] == '\\') {
    s = std::string(1, s[1]) + ":\\" + s.substr(3);
    return new GString(s.c_str(), static_cast<int>(s.size()));
  }
  // A leading backslash or a colon in second place marks a name that must not be joined to a
  // folder. Reading s[0] is defined for an empty name too: it gives the terminating zero, and the
  // name goes on to the join.
  if (!joinRelative || s[0] == '\\' || (s.size() >= 2 && s[1] == ':'))
    return new GString(s.c_str(), static_cast<int>(s.size()));
  // Relative: folders here are separated by "/".
  for (char &c : s)
    if (c == '\\') c = '/';
  GString *path = grabPath(docFileName ? docFileName : "");
  return appendToPath(path, s.c_str());
}

// The callback gets a pointer into s, and several callers free s right after the call, so a host
// that wants to keep the text must copy it.
int callString(LinkActionCallback cb, int kind, GString *s, void *data) {
  return cb(kind, s->getCString(), data);
}

}  // namespace

// ---- annotations under a point

PageAnnotList *PDFFile::getAnnotList(int page) {
  // One page's list is kept, so repeated hit tests on the same page do not build it again. Callers
  // hold the lock and have checked the document. The pointer stays owned here and ends when
  // another page is asked for or the render devices are deleted.
  if (annotList && annotPage == page) return annotList.get();
  // The old list goes before the page is looked up: if the lookup fails, no list of another page
  // is left behind, and page 0 matches no real page.
  annotList.reset();
  annotPage = 0;
  PdfPage *p = document->getPage(page);
  if (!p) return nullptr;
  ScopedPdfObject annots;
  p->getAnnots()->fetch(document->getXRef(), &annots);
  annotList.reset(new PageAnnotList(document->getXRef(), document->getCatalog(), &annots));
  annots.free();
  // The page number is set last, once the list for it exists.
  annotPage = page;
  return annotList.get();
}

namespace {

// The annotation under a device point, or null; *haveDoc tells whether a
// document was there to ask.
AnnotSubtype *annotAt(PDFFile *file, PageAnnotList *list, int page, double dpi, int rotation,
                      int dx, int dy) {
  if (!list) return nullptr;
  double x, y;
  // The conversion needs the render device, so without one no annotation is ever found. The point
  // it gives is measured from the crop box corner.
  if (!file->deviceToPage(page, dpi, rotation, dx, dy, &x, &y)) return nullptr;
  return list->findAnnotAt(x, y);
}

}  // namespace

// Returns 0 without a document and -1 where no annotation lies under the point, otherwise the
// annotation's type.
int PDFFile::getAnnotTypeAt(int page, double dpi, int rotation, int dx, int dy) {
  RecursiveLockGuard hold(lock);
  if (!document) return 0;
  AnnotSubtype *s = annotAt(this, getAnnotList(page), page, dpi, rotation, dx, dy);
  return s ? s->getType() : -1;
}

int PDFFile::getFormFieldTypeAt(int page, double dpi, int rotation, int dx, int dy) {
  RecursiveLockGuard hold(lock);
  if (!document) return 0;
  AnnotSubtype *s = annotAt(this, getAnnotList(page), page, dpi, rotation, dx, dy);
  // The type must be tested before the cast below, since only a widget has a field type. An empty
  // spot and another kind of annotation both give -1.
  if (!s || s->getType() != annotWidget) return -1;
  return static_cast<AnnotWidget *>(s)->getFieldType();
}

int PDFFile::getLinkKindAt(int page, double dpi, int rotation, int dx, int dy) {
  RecursiveLockGuard hold(lock);
  if (!document) return 0;
  AnnotSubtype *s = annotAt(this, getAnnotList(page), page, dpi, rotation, dx, dy);
  // Unlike in the two queries above, an empty spot gives 0 here, while -1 means an annotation that
  // is no link or has no action of a listed kind.
  if (!s) return 0;
  if (s->getType() != annotLink) return -1;
  AnnotLinkAction *action = static_cast<AnnotLink *>(s)->getAction();
  if (!action) return -1;
  // The codes follow the kinds performLinkAction sends to its callback, with one difference: a
  // launch is always 4 here, though one that names a PDF is sent as kind 1.
  switch (action->getKind()) {
    case actionGoTo:
      return 2;
    case actionGoToR:
      return 1;
    case actionLaunch:
      return 4;
    case actionURI:
      return 5;
    case actionNamed:
      return 6;
    default:
      return -1;
  }
}

// Only a link click can return nonzero, with the result of performLinkAction. The other
// annotations call their hook, if it is set, and still return 0.
int PDFFile::handleClickAt(int page, double dpi, int rotation, int dx, int dy,
                           const ViewerCallbacks *callbacks, void *data) {
  RecursiveLockGuard hold(lock);
  if (!document || !callbacks) return 0;
  AnnotSubtype *s = annotAt(this, getAnnotList(page), page, dpi, rotation, dx, dy);
  if (!s) return 0;
  switch (s->getType()) {
    case annotText:
      if (callbacks->textNoteClicked) callbacks->textNoteClicked(data);
      return 0;
    case annotLink: {
      AnnotLinkAction *action = static_cast<AnnotLink *>(s)->getAction();
      if (!action || !callbacks->linkAction) return 0;
      return performLinkAction(dpi, rotation, action, callbacks->linkAction, data);
    }
    case annotFileAttachment:
      if (callbacks->fileAttachmentClicked) callbacks->fileAttachmentClicked(data);
      return 0;
    case annotWidget:
      if (callbacks->formWidgetClicked) callbacks->formWidgetClicked(data);
      return 0;
    default:
      return 0;
  }
}

// ---- links and destinations

int PDFFile::performLinkAction(double dpi, int rotation, AnnotLinkAction *action,
                               LinkActionCallback callback, void *data) {
  RecursiveLockGuard hold(lock);
  if (!document || !action || !callback) return 0;
  DocumentCatalog *catalog = document->getCatalog();
  // The kind tells the callback how to read its pointer: 1 is a file path, 2 a page number stored
  // in the pointer itself, 3 two 32-bit device coordinates, 4 a launch text, 5 an address and 6 an
  // action name.
  switch (action->getKind()) {
    case actionGoTo: {
      auto *go = static_cast<AnnotLinkGoTo *>(action);
      std::unique_ptr<LinkDestination> dest;
      // An explicit destination wins over a named one. It is copied because findDest hands over an
      // object to delete, so both cases can share one owner.
      if (go->getDest()) {
        dest.reset(new LinkDestination(*go->getDest()));
      } else if (go->getNamedDest()) {
        dest.reset(catalog->findDest(go->getNamedDest()));
      }
      // A destination that cannot be resolved is skipped silently: the action still returns 1.
      if (dest) goToDestination(dpi, rotation, dest.get(), callback, data);
      return 1;
    }
    case actionGoToR: {
      auto *go = static_cast<AnnotLinkGoToR *>(action);
      if (!go->getFileName()) return 0;
      std::unique_ptr<GString> path(targetPath(go->getFileName(), getFileName()));
      // The path goes out before any page, and a zero from the callback ends the action there,
      // with no page or position sent.
      if (!callString(callback, 1, path.get(), data)) return 0;
      std::unique_ptr<LinkDestination> dest;
      if (go->getDest()) {
        dest.reset(new LinkDestination(*go->getDest()));
      } else if (go->getNamedDest()) {
        dest.reset(catalog->findDest(go->getNamedDest()));
      }
      if (dest) {
        goToDestination(dpi, rotation, dest.get(), callback, data);
      } else {
        // Without a destination the other file opens at its first page, and no position follows.
        callback(2, reinterpret_cast<void *>(static_cast<intptr_t>(1)), data);
      }
      return 1;
    }
    case actionLaunch: {
      auto *launch = static_cast<AnnotLinkLaunch *>(action);
      if (!launch->getFileName()) return 0;
      std::string name(launch->getFileName()->getCString(), launch->getFileName()->getLength());
      for (char &c : name)
        if (c == '/') c = '\\';
      GString nameStr(name.c_str(), static_cast<int>(name.size()));
      // A name containing ".pdf" is sent as a document path of kind 1, joined to the current
      // folder if relative, and no page follows it. Here the callback's answer decides the result.
      if (name.find(".pdf") != std::string::npos) {
        std::unique_ptr<GString> path(targetPath(&nameStr, getFileName()));
        return callString(callback, 1, path.get(), data) ? 1 : 0;
      }
      // The target is handed to the host only: the library never runs it.
      std::unique_ptr<GString> text(targetPath(&nameStr, getFileName(), false));
      // Parameters follow the name after one space, in the same string.
      if (launch->getParams()) {
        text->appendChar(' ');
        text->append(launch->getParams());
      }
      callString(callback, 4, text.get(), data);
      return 1;
    }
    case actionURI: {
      GString *uri = static_cast<AnnotLinkURI *>(action)->getURI();
      if (!uri) return 0;
      std::string u(uri->getCString(), uri->getLength());
      GString *base = catalog->getBaseURI();
      // Whichever of "/" and ":" comes first decides. "mailto:x" meets the colon first and is
      // absolute; "docs/a:b" meets the slash first and is relative, as is a name with neither.
      size_t sep = u.find_first_of("/:");
      bool relative = sep == std::string::npos || u[sep] == '/';
      if (base && base->getLength() > 0 && relative) {
        std::string b(base->getCString(), base->getLength());
        char last = b.back();
        // The join leaves one slash between the parts: "b/" with "/p", "b" with "p" and "b" with
        // "/p" all give "b/p". A base ending in "?" gets no slash, and one leading slash of the
        // address is dropped. The length test above is what allows back().
        if (last == '/' || last == '?') {
          if (!u.empty() && u[0] == '/') u.erase(0, 1);
        } else if (u.empty() || u[0] != '/') {
          b += '/';
        }
        u = b + u;
      }
      GString joined(u.c_str(), static_cast<int>(u.size()));
      callString(callback, 5, &joined, data);
      return 1;
    }
    case actionNamed: {
      GString *name = static_cast<AnnotLinkNamed *>(action)->getName();
      if (!name) return 0;
      callString(callback, 6, name, data);
      return 1;
    }
    default:
      return 0;
  }
}

int PDFFile::goToDestination(double dpi, int rotation, LinkDestination *dest,
                             LinkActionCallback callback, void *data) {
  if (!dest || !callback || !document) return 0;
  int page;
  // A reference to a page object is turned into a page number through the catalog. The range test
  // below covers both ways, and nothing is sent if it fails.
  if (dest->isPageRef()) {
    PdfRef r = dest->getPageRef();
    RecursiveLockGuard hold(lock);
    page = document->getCatalog()->findPage(r.num, r.gen);
  } else {
    page = dest->getPageNum();
  }
  if (page < 1 || page > pageCount) return 0;
  // The page goes out before the position, because the coordinates that follow count in pixels of
  // that page.
  callback(2, reinterpret_cast<void *>(static_cast<intptr_t>(page)), data);
  int32_t pos[2] = {0, 0};
  int32_t dx, dy;
  pageToDevice(page, dpi, rotation, dest->getLeft(), dest->getTop(), &dx, &dy);
  switch (dest->getKind()) {
    case destXYZ:
      // This kind may leave either coordinate open; one left open is sent as 0.
      if (dest->getChangeLeft()) pos[0] = dx;
      if (dest->getChangeTop()) pos[1] = dy;
      break;
    case destFit:
    case destFitB:
      break;
    // Fits to the width carry only a top edge and fits to the height only a left edge, so the
    // other coordinate stays 0.
    case destFitH:
    case destFitBH:
      pos[1] = dy;
      break;
    case destFitV:
    case destFitBV:
      pos[0] = dx;
      break;
    case destFitR:
      pos[0] = dx;
      pos[1] = dy;
      break;
    default:
      // The page has already been sent by now, so 0 here means that only the position is missing.
      return 0;
  }
  // The array lives on the stack, so the callback must read it before returning.
  callback(3, pos, data);
  return 1;
}

int PDFFile::performOpenAction(double dpi, int rotation, LinkActionCallback callback, void *data) {
  RecursiveLockGuard hold(lock);
  // The render device is needed to turn the destination's coordinates into pixels.
  if (!document || !renderDevice) return 0;
  const PdfOpenAction *open = document->getOpenAction();
  if (!open || !open->pointer) return 0;
  // The pointer is untyped and kind alone tells what it points to: 1 is a destination, anything
  // else is taken as an action.
  if (open->kind == 1)
    return goToDestination(dpi, rotation, static_cast<LinkDestination *>(open->pointer), callback,
                           data);
  return performLinkAction(dpi, rotation, static_cast<AnnotLinkAction *>(open->pointer), callback,
                           data);
}

int PDFFile::getLinkTargetPage(AnnotLinkAction *action) {
  RecursiveLockGuard hold(lock);
  if (!document || !action) return 0;
  // A link into another file reports page 1 whatever its destination says. Apart from a go-to
  // within this document, other kinds give 0.
  if (action->getKind() == actionGoToR) return 1;
  if (action->getKind() != actionGoTo) return 0;
  auto *go = static_cast<AnnotLinkGoTo *>(action);
  std::unique_ptr<LinkDestination> dest;
  if (go->getDest()) {
    dest.reset(new LinkDestination(*go->getDest()));
  } else if (go->getNamedDest()) {
    dest.reset(document->getCatalog()->findDest(go->getNamedDest()));
  }
  if (!dest) return 0;
  int page = dest->isPageRef()
                 ? document->getCatalog()->findPage(dest->getPageRef().num, dest->getPageRef().gen)
                 : dest->getPageNum();
  // A page outside the document counts as no target.
  return page >= 1 && page <= pageCount ? page : 0;
}
