/*
 * Expands a page range into a list of page numbers. parsePageRange walks the text once with a
 * shared position that readNumber moves past each number, checking and adding one comma-separated
 * part at a time. When it fails, pages may already hold the parts before the bad one.
 */
#include "PageRange.h"

#include <cstdlib>

namespace {

bool readNumber(const std::string &s, size_t *pos, long *value) {
  size_t start = *pos;
  long v = 0;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9') {
    v = v * 10 + (s[*pos] - '0');
    // Checked after each digit, so an endless run of digits stops early; value is then left unset.
    if (v > 1000000000) return false;
    ++*pos;
  }
  *value = v;
  return *pos > start;
}

}  // namespace

bool parsePageRange(const std::string &text, int pageCount, std::vector<int> *pages,
                    std::string *error) {
  pages->clear();
  if (text == "all") {
    for (int p = 1; p <= pageCount; ++p) pages->push_back(p);
    return true;
  }
  size_t pos = 0;
  while (true) {
    long first = 0, last = 0;
    if (!readNumber(text, &pos, &first)) {
      *error = "page range \"" + text + "\" is not like \"1-5,8\" or \"all\"";
      return false;
    }
    last = first;
    if (pos < text.size() && text[pos] == '-') {
      ++pos;
      // An open end runs to the last page: with 6 pages, "4-,1" gives 4, 5, 6, 1.
      if (pos == text.size() || text[pos] == ',')
        last = pageCount;
      else if (!readNumber(text, &pos, &last)) {
        *error = "page range \"" + text + "\" is not like \"1-5,8\" or \"all\"";
        return false;
      }
    }
    if (first < 1 || last < 1 || first > pageCount || last > pageCount) {
      *error = "page " + std::to_string(first < 1 || first > pageCount ? first : last) +
               " is outside the document (1-" + std::to_string(pageCount) + ")";
      return false;
    }
    // A range written backwards counts down, so "5-3" gives 5, 4, 3. Pages named twice are kept
    // twice.
    if (first <= last)
      for (long p = first; p <= last; ++p) pages->push_back(static_cast<int>(p));
    else
      for (long p = first; p >= last; --p) pages->push_back(static_cast<int>(p));
    if (pos == text.size()) return true;
    if (text[pos] != ',') {
      *error = "page range \"" + text + "\" is not like \"1-5,8\" or \"all\"";
      return false;
    }
    // After a comma another number must follow; "1," fails in readNumber on the next turn.
    ++pos;
  }
}
