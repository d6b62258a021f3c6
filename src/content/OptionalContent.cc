/*
 * Decides whether marked content is hidden by the default optional-content configuration. The
 * constructor gathers the references of all groups that are off into offGroups_, and isOff later
 * tests against that list without changing it. Groups are compared by reference, so a group given
 * as a direct dictionary never matches. Missing or malformed configuration leaves the list empty
 * and everything visible.
 */
#include "content/OptionalContent.h"

#include <algorithm>

#include "pdf/CrossRefTable.h"

namespace {

// The references among the elements of array (groups are named by reference).
void collectRefs(const PdfObject &array, std::vector<PdfRef> *refs) {
  if (!array.isArray()) return;
  for (int i = 0; i < array.arrayGetLength(); ++i) {
    ScopedPdfObject elem;
    // The NF lookup leaves the reference unresolved; a resolved element would have lost the
    // identity needed here.
    if (array.arrayGetNF(i, &elem)->isRef()) refs->push_back(elem.getRef());
  }
}

bool contains(const std::vector<PdfRef> &refs, PdfRef ref) {
  return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

}  // namespace

OptionalContent::OptionalContent(CrossRefTable *xref) : xref_(xref) {
  if (!xref_) return;
  ScopedPdfObject catalog, props, config, base;
  if (!xref_->getTrailerDict()->dictLookup("Root", &catalog)->isDict() ||
      !catalog.dictLookup("OCProperties", &props)->isDict() ||
      !props.dictLookup("D", &config)->isDict())
    return;
  if (config.dictLookup("BaseState", &base)->isName("OFF")) {
    ScopedPdfObject groups, on;
    props.dictLookup("OCGs", &groups);
    config.dictLookup("ON", &on);
    std::vector<PdfRef> all, onRefs;
    collectRefs(groups, &all);
    collectRefs(on, &onRefs);
    // With groups A, B, C, ON [B] and OFF [C], this loop adds A and C, and the OFF list below adds
    // C again. Duplicates are harmless since only membership is tested.
    for (const PdfRef &r : all) {
      if (!contains(onRefs, r)) offGroups_.push_back(r);
    }
  }
  ScopedPdfObject off;
  config.dictLookup("OFF", &off);
  collectRefs(off, &offGroups_);
}

bool OptionalContent::refIsOff(PdfRef ref) const {
  return contains(offGroups_, ref);
}

bool OptionalContent::groupIsOff(const PdfObject *group) const {
  return group->isRef() && refIsOff(group->getRef());
}

bool OptionalContent::isOff(const PdfObject *oc) const {
  if (offGroups_.empty()) return false;
  // Tested before fetching, since only the reference identifies a group.
  if (groupIsOff(oc)) return true;
  ScopedPdfObject dict;
  if (oc->isRef()) {
    if (!xref_) return false;
    xref_->fetch(oc->getRef().num, oc->getRef().gen, &dict);
  } else {
    oc->copy(&dict);
  }
  if (!dict.isDict("OCMD")) return false;
  // The groups of a membership dictionary, and whether each is off.
  ScopedPdfObject groups;
  std::vector<bool> off;
  if (dict.dictLookupNF("OCGs", &groups)->isRef()) {
    off.push_back(groupIsOff(&groups));
  } else if (groups.isArray()) {
    for (int i = 0; i < groups.arrayGetLength(); ++i) {
      ScopedPdfObject elem;
      groups.arrayGetNF(i, &elem);
      // An element that is not a reference still takes a place in the vector and counts as on.
      off.push_back(groupIsOff(&elem));
    }
  }
  // Without this, the default policy below would compare 0 with 0 and hide content that names no
  // groups.
  if (off.empty()) return false;
  size_t offCount = static_cast<size_t>(std::count(off.begin(), off.end(), true));
  ScopedPdfObject policy;
  dict.dictLookup("P", &policy);
  // The result is true for hidden, so each test is the policy's negation. With one of two groups
  // off, AllOn and AllOff hide the content, while AnyOff and AnyOn show it.
  if (policy.isName("AllOn")) return offCount > 0;
  if (policy.isName("AnyOff")) return offCount == 0;
  if (policy.isName("AllOff")) return offCount < off.size();
  // AnyOn, the default: visible while any group is on.
  return offCount == off.size();
}
