// Data that a folder above pdf/ keeps for the life of one document: font/
// keeps there the fonts made for it, shared by its pages.  The cross-reference
// table holds it and deletes it before the rest of the table, while the
// objects it holds can still be released.
#pragma once

class DocumentAttachment {
 public:
  virtual ~DocumentAttachment() = default;
};
