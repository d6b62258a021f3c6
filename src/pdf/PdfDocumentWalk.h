// A walk over everything a document holds: it opens a document from memory
// and fetches every object (reading every stream through its filters), every
// page with its boxes and default matrix, every outline item and every page
// label.  Tests use it to exercise a document whole; fuzz targets call it on
// arbitrary bytes.  Work is bounded: the bytes read from streams, the outline
// items visited and the pages walked each have a budget.
#pragma once

#include <cstddef>

struct DocumentWalkStats {
  int errorCode = 0;  // the document's error code (0 when it opened)
  int objects = 0;    // objects fetched that were not null
  int streams = 0;
  long long streamBytes = 0;  // decoded bytes read from streams
  int pages = 0;              // pages built
  int outlineItems = 0;
  int labels = 0;  // pages with a label
};

// Opens size bytes (which must outlive the call only) with the passwords
// (each may be null) and walks them; returns the document's error code.
int walkDocument(const unsigned char *data, size_t size, DocumentWalkStats *stats = nullptr,
                 const char *ownerPassword = nullptr, const char *userPassword = nullptr);
