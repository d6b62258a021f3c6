/*
 * Builds typed link actions from PDF objects and converts file specifications to Windows paths.
 * makeLinkAction reads the "S" name and picks a class, whose constructor takes what it needs from
 * the dictionary. Constructors do not fail: a missing or mistyped part leaves a null field, isOk()
 * reports it, and the two factory functions turn such an action into null. Each action owns its
 * strings and destination and deletes them.
 */
#include "pdf/AnnotLinkAction.h"

#include <cstring>
#include <string>

#include "pdf/LinkDestination.h"
#include "util/GString.h"

namespace {

// A destination object: a name or string names a destination, an array is
// an explicit one.
void readDest(PdfObject *destObj, LinkDestination **dest, GString **namedDest) {
  // Sets at most one of the two outputs and leaves both alone for other object types, so callers
  // must have them null beforehand.
  if (destObj->isName()) {
    *namedDest = new GString(destObj->getName());
  } else if (destObj->isString()) {
    *namedDest = destObj->getString()->copy();
  } else if (destObj->isArray()) {
    *dest = new LinkDestination(destObj->getArray());
    // A malformed array is dropped here, so a non-null dest means a usable one and isOk() can
    // simply test the pointers.
    if (!(*dest)->isOk()) {
      delete *dest;
      *dest = nullptr;
    }
  }
}

// ASCII letters only, whatever the locale, as drive letters require.
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

AnnotLinkGoTo::AnnotLinkGoTo(PdfObject *destObj) {
  readDest(destObj, &dest_, &namedDest_);
}

AnnotLinkGoTo::~AnnotLinkGoTo() {
  delete dest_;
  delete namedDest_;
}

AnnotLinkGoToR::AnnotLinkGoToR(PdfObject *fileSpecObj, PdfObject *destObj) {
  // A null result is kept; isOk() then fails even when the destination is good.
  fileName_ = fileSpecToPath(fileSpecObj);
  readDest(destObj, &dest_, &namedDest_);
}

AnnotLinkGoToR::~AnnotLinkGoToR() {
  delete fileName_;
  delete dest_;
  delete namedDest_;
}

AnnotLinkLaunch::AnnotLinkLaunch(PdfObject *actionObj) {
  if (!actionObj->isDict()) return;
  ScopedPdfObject f;
  actionObj->dictLookup("F", &f);
  // The dictionary's own "F" takes precedence; "Win" is consulted only when it is absent.
  // Parameters come from "Win" alone, so an action with its own "F" has none.
  if (!f.isNull()) {
    fileName_ = fileSpecToPath(&f);
  } else {
    ScopedPdfObject win;
    if (actionObj->dictLookup("Win", &win)->isDict()) {
      ScopedPdfObject winF, p;
      win.dictLookup("F", &winF);
      fileName_ = fileSpecToPath(&winF);
      winF.free();
      if (win.dictLookup("P", &p)->isString()) params_ = p.getString()->copy();
      p.free();
    }
    win.free();
  }
  f.free();
}

AnnotLinkLaunch::~AnnotLinkLaunch() {
  delete fileName_;
  delete params_;
}

AnnotLinkURI::AnnotLinkURI(PdfObject *uriObj) {
  if (uriObj->isString()) uri_ = uriObj->getString()->copy();
}

AnnotLinkURI::~AnnotLinkURI() {
  delete uri_;
}

AnnotLinkNamed::AnnotLinkNamed(PdfObject *nameObj) {
  if (nameObj->isName()) name_ = new GString(nameObj->getName());
}

AnnotLinkNamed::~AnnotLinkNamed() {
  delete name_;
}

AnnotLinkUnknown::AnnotLinkUnknown(const char *actionName) {
  action_ = new GString(actionName);
}

AnnotLinkUnknown::~AnnotLinkUnknown() {
  delete action_;
}

AnnotLinkAction *makeLinkAction(PdfObject *obj) {
  if (!obj->isDict()) return nullptr;
  ScopedPdfObject s;
  obj->dictLookup("S", &s);
  AnnotLinkAction *action = nullptr;
  if (s.isName()) {
    ScopedPdfObject a, b;
    // name is taken from s, so s is freed only after the branches have used it.
    const char *name = s.getName();
    if (!strcmp(name, "GoTo")) {
      action = new AnnotLinkGoTo(obj->dictLookup("D", &a));
    } else if (!strcmp(name, "GoToR")) {
      obj->dictLookup("F", &a);
      obj->dictLookup("D", &b);
      action = new AnnotLinkGoToR(&a, &b);
    } else if (!strcmp(name, "Launch")) {
      action = new AnnotLinkLaunch(obj);
    } else if (!strcmp(name, "URI")) {
      action = new AnnotLinkURI(obj->dictLookup("URI", &a));
    } else if (!strcmp(name, "Named")) {
      action = new AnnotLinkNamed(obj->dictLookup("N", &a));
    } else {
      // Unrecognized kinds still give an action, while a missing or non-name "S" gives null.
      action = new AnnotLinkUnknown(name);
    }
    a.free();
    b.free();
  }
  s.free();
  if (action && !action->isOk()) {
    delete action;
    action = nullptr;
  }
  return action;
}

// obj is the destination itself, not an action dictionary, so there is no "S" to check.
AnnotLinkAction *makeGoToLinkAction(PdfObject *obj) {
  AnnotLinkAction *action = new AnnotLinkGoTo(obj);
  if (!action->isOk()) {
    delete action;
    action = nullptr;
  }
  return action;
}

GString *fileSpecToPath(PdfObject *fileSpec) {
  std::string name;
  if (fileSpec->isString()) {
    // The explicit length keeps any null bytes inside the string.
    name.assign(fileSpec->getString()->getCString(), fileSpec->getString()->getLength());
  } else if (fileSpec->isDict()) {
    ScopedPdfObject obj;
    // "DOS" is preferred; when it is not a string, the holder is freed and reused for "F".
    if (!fileSpec->dictLookup("DOS", &obj)->isString()) {
      obj.free();
      fileSpec->dictLookup("F", &obj);
    }
    if (!obj.isString()) {
      obj.free();
      return nullptr;
    }
    name.assign(obj.getString()->getCString(), obj.getString()->getLength());
    obj.free();
  } else {
    return nullptr;
  }

  size_t i = 0;
  if (!name.empty() && name[0] == '/') {
    // The drive test comes before the UNC one, so a one-letter first part is read as a drive:
    // "/c/share/f" becomes "c:\share\f".
    if (name.size() >= 2 && name[1] == '/') {
      // "//x/y": a path from the root of the current drive.
      name.erase(0, 1);
    } else if (name.size() >= 2 && isLetter(name[1]) && (name.size() == 2 || name[2] == '/')) {
      // "/c/dir": drive c.
      name[0] = name[1];
      name[1] = ':';
      // The prefix is finished, so the separator loop starts after it.
      i = 2;
    } else {
      // "/server/share/f": a UNC path, when a second unescaped slash follows.
      size_t j;
      for (j = 2; j < name.size(); ++j) {
        if (name[j] == '/' && name[j - 1] != '\\') break;
      }
      // "/server/share/f" gets two leading backslashes in place of its slash. Without a second
      // slash, as in "/file", the loop below makes it "\file".
      if (j < name.size()) {
        name[0] = '\\';
        name.insert(name.begin(), '\\');
        i = 2;
      }
    }
  }
  // Erasing an escape moves its slash to position i, and the loop's increment then steps over it:
  // "a\/b" ends as "a/b", while "a/b" ends as "a\b".
  for (; i < name.size(); ++i) {
    if (name[i] == '/') {
      name[i] = '\\';
    } else if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '/') {
      name.erase(i, 1);  // the slash after it is kept as it is
    }
  }
  return new GString(name.data(), static_cast<int>(name.size()));
}
