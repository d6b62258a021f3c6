// The optional-content groups that the document's default configuration
// turns off, read once from the catalog's "OCProperties" "D" dictionary: with
// "BaseState" "OFF" every group of "OCGs" not listed in "ON", and every group
// listed in "OFF".  Content marked with such a group (directly, or through a
// membership dictionary whose policy its groups do not meet) is not drawn.
#pragma once

#include <vector>

#include "pdf/PdfObject.h"

class CrossRefTable;

class OptionalContent {
 public:
  explicit OptionalContent(CrossRefTable *xref);

  // True when oc, a group or membership dictionary or a reference to one (as
  // an "OC" entry or a marked-content property holds it), is off.  Anything
  // else is visible.
  bool isOff(const PdfObject *oc) const;

 private:
  bool groupIsOff(const PdfObject *group) const;
  bool refIsOff(PdfRef ref) const;

  CrossRefTable *xref_;
  std::vector<PdfRef> offGroups_;
};
