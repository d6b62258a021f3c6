/*
 * Turns the linked outline dictionaries into owned trees of OutlineItem, one sibling level at a
 * time. The DocumentOutline constructor reads the top level through readItemList, and open() reads
 * an item's children through the same function, passing the item as parent so that depth and
 * ancestry carry down. The item constructor decodes the title and builds the action but keeps
 * First, Last and Next as references, which readItemList and open() follow later. A list owns its
 * items, so deleting the top list also takes down the levels opened below it. Items keep the
 * cross-reference table pointer, which must stay valid while open() may be called.
 */
#include "pdf/DocumentOutline.h"

#include <memory>
#include <set>
#include <utility>

#include "pdf/AnnotLinkAction.h"
#include "pdf/CrossRefTable.h"
#include "util/DestroyWith.h"
#include "util/GPtrList.h"
#include "util/GString.h"

namespace {

// The top level has depth 0, so items exist at depths 0 to 63; opening one at depth 63 gives an
// empty list. The cap also bounds the recursion of the destructors, which go down one level at a
// time.
constexpr int kMaxOutlineDepth = 64;

// The cast back to OutlineItem is what makes its destructor run, and that destructor comes back
// here for the item's own children. Null is accepted because an item that was never opened has no
// list.
void deleteItems(GPtrList *items) {
  if (!items) return;
  for (int i = 0; i < items->getLength(); ++i) delete static_cast<OutlineItem *>(items->get(i));
  delete items;
}

}  // namespace

// Bytes 0x00-0x17 and 0x20-0x7e are themselves; 0x18-0x1f are the spacing
// accents, 0x80-0xa0 the typographic characters; 0x7f, 0x9f and 0xad are
// undefined (0); the rest is Latin-1.
const unsigned int PdfDocEncodingTable[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 00
    0x0008, 0x0009, 0x000a, 0x000b, 0x000c, 0x000d, 0x000e, 0x000f,  //
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 10
    0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003a, 0x003b, 0x003c, 0x003d, 0x003e, 0x003f,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004a, 0x004b, 0x004c, 0x004d, 0x004e, 0x004f,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005a, 0x005b, 0x005c, 0x005d, 0x005e, 0x005f,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006a, 0x006b, 0x006c, 0x006d, 0x006e, 0x006f,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007a, 0x007b, 0x007c, 0x007d, 0x007e, 0x0000,  //
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80
    0x2039, 0x203a, 0x2212, 0x2030, 0x201e, 0x201c, 0x201d, 0x2018,  //
    0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141, 0x0152, 0x0160,  // 90
    0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e, 0x0000,  //
    0x20ac, 0x00a1, 0x00a2, 0x00a3, 0x00a4, 0x00a5, 0x00a6, 0x00a7,  // a0
    0x00a8, 0x00a9, 0x00aa, 0x00ab, 0x00ac, 0x0000, 0x00ae, 0x00af,  //
    0x00b0, 0x00b1, 0x00b2, 0x00b3, 0x00b4, 0x00b5, 0x00b6, 0x00b7,  // b0
    0x00b8, 0x00b9, 0x00ba, 0x00bb, 0x00bc, 0x00bd, 0x00be, 0x00bf,  //
    0x00c0, 0x00c1, 0x00c2, 0x00c3, 0x00c4, 0x00c5, 0x00c6, 0x00c7,  // c0
    0x00c8, 0x00c9, 0x00ca, 0x00cb, 0x00cc, 0x00cd, 0x00ce, 0x00cf,  //
    0x00d0, 0x00d1, 0x00d2, 0x00d3, 0x00d4, 0x00d5, 0x00d6, 0x00d7,  // d0
    0x00d8, 0x00d9, 0x00da, 0x00db, 0x00dc, 0x00dd, 0x00de, 0x00df,  //
    0x00e0, 0x00e1, 0x00e2, 0x00e3, 0x00e4, 0x00e5, 0x00e6, 0x00e7,  // e0
    0x00e8, 0x00e9, 0x00ea, 0x00eb, 0x00ec, 0x00ed, 0x00ee, 0x00ef,  //
    0x00f0, 0x00f1, 0x00f2, 0x00f3, 0x00f4, 0x00f5, 0x00f6, 0x00f7,  // f0
    0x00f8, 0x00f9, 0x00fa, 0x00fb, 0x00fc, 0x00fd, 0x00fe, 0x00ff,  //
};

// A Title that is not a string leaves the title empty. One obj serves the successive lookups, so
// it is freed before it is filled again.
OutlineItem::OutlineItem(PdfDictionary *dict, CrossRefTable *xref, OutlineItem *parent, PdfRef ref)
    : xref_(xref), parent_(parent), ref_(ref), depth_(parent ? parent->depth_ + 1 : 0) {
  ScopedPdfObject obj;
  if (dict->lookup("Title", &obj)->isString()) {
    const GString *s = obj.getString();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s->getCString());
    int n = s->getLength();
    // The bytes FE FF mark two-byte text: FE FF 00 41 gives the single unit 0x41. A trailing odd
    // byte is dropped by the i + 1 < n test.
    if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
      // UTF-16BE, one code point per unit (surrogates are kept as they are).
      for (int i = 2; i + 1 < n; i += 2)
        title_.push_back((static_cast<unsigned int>(p[i]) << 8) | p[i + 1]);
    } else {
      // p is unsigned, so bytes from 0x80 up index the upper half of the table instead of going
      // negative; 0x80 gives 0x2022.
      for (int i = 0; i < n; ++i) title_.push_back(PdfDocEncodingTable[p[i]]);
    }
  }
  obj.free();

  // Held here until the item is complete: a throw below frees it.
  std::unique_ptr<AnnotLinkAction> madeAction;
  // Dest takes precedence: A is looked up just when Dest is null, and a Dest that yields no action
  // does not fall back to A.
  if (!dict->lookup("Dest", &obj)->isNull()) {
    madeAction.reset(makeGoToLinkAction(&obj));
  } else {
    obj.free();
    if (!dict->lookup("A", &obj)->isNull()) madeAction.reset(makeLinkAction(&obj));
  }
  obj.free();

  // These stay unresolved because readItemList needs the object numbers, both to fetch an item and
  // to recognise a loop. Resolving them here would lose that identity.
  dict->lookupNF("First", &firstRef_);
  dict->lookupNF("Last", &lastRef_);
  dict->lookupNF("Next", &nextRef_);

  // A zero, negative or missing Count leaves the item shown closed.
  if (dict->lookup("Count", &obj)->isInt() && obj.getInt() > 0) startsOpen_ = true;
  obj.free();
  action_ = madeAction.release();
}

// The children go first, since they point back to this item through parent_. xref_ and parent_ are
// borrowed and are not freed.
OutlineItem::~OutlineItem() {
  close();
  delete action_;
  firstRef_.free();
  lastRef_.free();
  nextRef_.free();
}

GPtrList *OutlineItem::readItemList(PdfObject *firstRef, PdfObject *lastRef, CrossRefTable *xref,
                                    OutlineItem *parent) {
  std::unique_ptr<GPtrList, DestroyWith<deleteItems>> items(new GPtrList());
  // Both ends are required: a First without a Last gives an empty list, never null. The caller
  // owns the list that is returned.
  if (!firstRef->isRef() || !lastRef->isRef()) return items.release();

  // Object and generation number together identify an item. Without this set, a First pointing at
  // a grandparent would nest the same items again at each open() until the depth cap.
  std::set<std::pair<int, int>> ancestors;
  for (OutlineItem *a = parent; a; a = a->parent_) {
    ancestors.insert({a->ref_.num, a->ref_.gen});
  }
  std::set<std::pair<int, int>> seen;
  PdfRef cur = firstRef->getRef();
  PdfRef last = lastRef->getRef();
  for (;;) {
    if (ancestors.count({cur.num, cur.gen})) break;  // a "First" back up the tree
    ScopedPdfObject obj;
    if (!xref->fetch(cur.num, cur.gen, &obj)->isDict()) {
      obj.free();
      break;
    }
    auto held = std::make_unique<OutlineItem>(obj.getDict(), xref, parent, cur);
    obj.free();
    OutlineItem *item = held.get();
    // held owns the item until append() has returned, so a throw there does not leak it; after
    // release() the list is the sole owner.
    items->append(item);
    held.release();
    seen.insert({cur.num, cur.gen});
    // The test comes after the append, so the last item is part of the list. With First 10 and
    // Last 11, item 10 is added, then 11, and the walk stops even if 11 has a Next.
    if (cur == last || !item->nextRef_.isRef()) break;
    PdfRef next = item->nextRef_.getRef();
    if (seen.count({next.num, next.gen})) break;  // a loop in the sibling chain
    cur = next;
  }
  return items.release();
}

void OutlineItem::open() {
  // A list that is present but empty also counts as read, so a leaf is not read again on a second
  // call.
  if (kids_) return;
  if (depth_ + 1 >= kMaxOutlineDepth) {
    kids_ = new GPtrList();
    return;
  }
  kids_ = readItemList(&firstRef_, &lastRef_, xref_, this);
}

void OutlineItem::close() {
  deleteItems(kids_);
  // Clearing the pointer lets open() read again and makes a second close() harmless. Lists and
  // items obtained earlier through getKids() are dangling from here on.
  kids_ = nullptr;
}

DocumentOutline::DocumentOutline(PdfObject *outlineObj, CrossRefTable *xref) {
  // An outline that is not a dictionary leaves items_ null, while a dictionary without usable
  // First and Last gives an empty list.
  if (!outlineObj->isDict()) return;
  ScopedPdfObject first, last;
  outlineObj->dictLookupNF("First", &first);
  outlineObj->dictLookupNF("Last", &last);
  items_ = OutlineItem::readItemList(&first, &last, xref);
  first.free();
  last.free();
}

DocumentOutline::~DocumentOutline() {
  deleteItems(items_);
}
