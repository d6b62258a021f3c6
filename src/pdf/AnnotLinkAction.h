// What a link, an outline item or the document's open action does: go to a
// destination in this file or another, launch a file, open a URI, run a named
// action, or an action of some other kind, which is kept by name only.
//   << /S /GoTo /D [3 0 R /Fit] >>    << /S /URI /URI (http://example.org) >>
#pragma once

#include "pdf/PdfObject.h"

class GString;
class LinkDestination;

enum AnnotLinkActionKind {
  actionGoTo = 0,
  actionGoToR = 1,
  actionLaunch = 2,
  actionURI = 3,
  actionNamed = 4,
  actionUnknown = 5
};

class AnnotLinkAction {
 public:
  virtual ~AnnotLinkAction() = default;
  virtual bool isOk() const = 0;
  virtual int getKind() const = 0;
};

// A destination in this document, explicit or named.
class AnnotLinkGoTo : public AnnotLinkAction {
 public:
  explicit AnnotLinkGoTo(PdfObject *destObj);
  ~AnnotLinkGoTo() override;
  bool isOk() const override { return dest || namedDest; }
  int getKind() const override { return actionGoTo; }
  LinkDestination *getDest() const { return dest; }
  GString *getNamedDest() const { return namedDest; }

 private:
  LinkDestination *dest = nullptr;
  GString *namedDest = nullptr;
};

// A destination in another file.
class AnnotLinkGoToR : public AnnotLinkAction {
 public:
  AnnotLinkGoToR(PdfObject *fileSpecObj, PdfObject *destObj);
  ~AnnotLinkGoToR() override;
  bool isOk() const override { return fileName && (dest || namedDest); }
  int getKind() const override { return actionGoToR; }
  GString *getFileName() const { return fileName; }
  LinkDestination *getDest() const { return dest; }
  GString *getNamedDest() const { return namedDest; }

 private:
  GString *fileName = nullptr;
  LinkDestination *dest = nullptr;
  GString *namedDest = nullptr;
};

// A file to launch, with its parameters.  Only parsed here: what a viewer
// does with it is its own decision.
class AnnotLinkLaunch : public AnnotLinkAction {
 public:
  explicit AnnotLinkLaunch(PdfObject *actionObj);
  ~AnnotLinkLaunch() override;
  bool isOk() const override { return fileName != nullptr; }
  int getKind() const override { return actionLaunch; }
  GString *getFileName() const { return fileName; }
  GString *getParams() const { return params; }

 private:
  GString *fileName = nullptr;
  GString *params = nullptr;
};

// A URI, with its bytes as stored.
class AnnotLinkURI : public AnnotLinkAction {
 public:
  explicit AnnotLinkURI(PdfObject *uriObj);
  ~AnnotLinkURI() override;
  bool isOk() const override { return uri != nullptr; }
  int getKind() const override { return actionURI; }
  GString *getURI() const { return uri; }

 private:
  GString *uri = nullptr;
};

// A named action such as NextPage.
class AnnotLinkNamed : public AnnotLinkAction {
 public:
  explicit AnnotLinkNamed(PdfObject *nameObj);
  ~AnnotLinkNamed() override;
  bool isOk() const override { return name != nullptr; }
  int getKind() const override { return actionNamed; }
  GString *getName() const { return name; }

 private:
  GString *name = nullptr;
};

// Any other action, kept by its "S" name.
class AnnotLinkUnknown : public AnnotLinkAction {
 public:
  explicit AnnotLinkUnknown(const char *actionName);
  ~AnnotLinkUnknown() override;
  bool isOk() const override { return action != nullptr; }
  int getKind() const override { return actionUnknown; }
  GString *getAction() const { return action; }

 private:
  GString *action = nullptr;
};

// The action of an action dictionary, or null when there is none usable.
AnnotLinkAction *makeLinkAction(PdfObject *obj);

// The action of a "Dest" entry (a destination array or name), or null.
AnnotLinkAction *makeGoToLinkAction(PdfObject *obj);

// A file specification (a string, or a dictionary with "DOS" or "F") as a
// Windows path: "/c/dir/f.pdf" becomes "c:\dir\f.pdf", "/server/share/f" a
// UNC path, and every other "/" a backslash ("\/" is an escaped slash).
// Null when the object gives no name.
GString *fileSpecToPath(PdfObject *fileSpec);
