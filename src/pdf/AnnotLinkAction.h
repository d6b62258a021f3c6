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
  bool isOk() const override { return dest_ || namedDest_; }
  int getKind() const override { return actionGoTo; }
  LinkDestination *getDest() const { return dest_; }
  GString *getNamedDest() const { return namedDest_; }

 private:
  LinkDestination *dest_ = nullptr;
  GString *namedDest_ = nullptr;
};

// A destination in another file.
class AnnotLinkGoToR : public AnnotLinkAction {
 public:
  AnnotLinkGoToR(PdfObject *fileSpecObj, PdfObject *destObj);
  ~AnnotLinkGoToR() override;
  bool isOk() const override { return fileName_ && (dest_ || namedDest_); }
  int getKind() const override { return actionGoToR; }
  GString *getFileName() const { return fileName_; }
  LinkDestination *getDest() const { return dest_; }
  GString *getNamedDest() const { return namedDest_; }

 private:
  GString *fileName_ = nullptr;
  LinkDestination *dest_ = nullptr;
  GString *namedDest_ = nullptr;
};

// A file to launch, with its parameters.  Only parsed here: what a viewer
// does with it is its own decision.
class AnnotLinkLaunch : public AnnotLinkAction {
 public:
  explicit AnnotLinkLaunch(PdfObject *actionObj);
  ~AnnotLinkLaunch() override;
  bool isOk() const override { return fileName_ != nullptr; }
  int getKind() const override { return actionLaunch; }
  GString *getFileName() const { return fileName_; }
  GString *getParams() const { return params_; }

 private:
  GString *fileName_ = nullptr;
  GString *params_ = nullptr;
};

// A URI, with its bytes as stored.
class AnnotLinkURI : public AnnotLinkAction {
 public:
  explicit AnnotLinkURI(PdfObject *uriObj);
  ~AnnotLinkURI() override;
  bool isOk() const override { return uri_ != nullptr; }
  int getKind() const override { return actionURI; }
  GString *getURI() const { return uri_; }

 private:
  GString *uri_ = nullptr;
};

// A named action such as NextPage.
class AnnotLinkNamed : public AnnotLinkAction {
 public:
  explicit AnnotLinkNamed(PdfObject *nameObj);
  ~AnnotLinkNamed() override;
  bool isOk() const override { return name_ != nullptr; }
  int getKind() const override { return actionNamed; }
  GString *getName() const { return name_; }

 private:
  GString *name_ = nullptr;
};

// Any other action, kept by its "S" name.
class AnnotLinkUnknown : public AnnotLinkAction {
 public:
  explicit AnnotLinkUnknown(const char *actionName);
  ~AnnotLinkUnknown() override;
  bool isOk() const override { return action_ != nullptr; }
  int getKind() const override { return actionUnknown; }
  GString *getAction() const { return action_; }

 private:
  GString *action_ = nullptr;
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
