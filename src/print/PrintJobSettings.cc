/*
 * Turns the range texts of a print job into lists of page and sheet numbers. buildPageList splits
 * the text at semicolons, resolves each token through the page labels, then applies subset and
 * reverse order. buildSheetList does the same with plain sheet numbers, bounded by what
 * countPrintSheets gives for the layout. pageLabels has to be filled before page ranges are read,
 * because pages are found only by comparing label text. Tokens that cannot be resolved are dropped
 * without an error, so a list may come back empty.
 */
#include "print/PrintJobSettings.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "print/PrintDocument.h"

namespace {

// Empty tokens vanish: "1;;3" gives "1" and "3". The last token sets start past the end of the
// text, which stops the loop.
std::vector<std::string> splitTokens(const std::string &text) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

// Appends first..last ascending, within the list's cap.
void appendRange(std::vector<int> &out, int first, int last) {
  // A range whose first exceeds its last adds nothing. The cap counts what earlier tokens have
  // already put into out, so it limits the whole list and cuts the excess silently.
  for (int p = first; p <= last && out.size() < kMaxPrintListEntries; ++p) out.push_back(p);
}

// A signed decimal number: leading white space and one sign skipped,
// reading stops at the first non-digit; no digits read 0.  Clamped to int.
long readNumber(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value < INT_MAX) value = value * 10 + (text[i] - '0');
  }
  value = std::min<long>(value, INT_MAX);
  return negative ? -value : value;
}

// The pages of one token of the page-range text.
void appendPageToken(const PrintJobSettings &settings, const std::string &token,
                     std::vector<int> &out) {
  // Without a "-" the whole token is one label, compared as it stands, quotes included.
  const size_t dash = token.find('-');
  if (dash == std::string::npos) {
    if (int page = findPageByLabel(settings, token)) appendRange(out, page, page);
    return;
  }
  const size_t quotes = std::count(token.begin(), token.end(), '"');
  std::string startLabel, endLabel;
  if (quotes == 0) {
    // Splitting at the first "-" is unambiguous here because labels that hold one must be quoted:
    // "3-7" gives "3" and "7".
    startLabel = token.substr(0, dash);
    endLabel = token.substr(dash + 1);
  } else if (quotes == 2 && token.front() == '"' && token.back() == '"') {
    // One quoted label, which may hold "-".
    if (token.size() < 2) return;
    if (int page = findPageByLabel(settings, token.substr(1, token.size() - 2)))
      appendRange(out, page, page);
    return;
  } else if (quotes == 2 && token.front() == '"') {
    // A quoted label, "-", and a bare one: the form "All" writes when only
    // the first label holds "-".
    const size_t close = token.find('"', 1);
    // The closing quote must be followed directly by "-" and at least one more character. In
    // "A-1"-5 the quote closes at index 4, so the labels are A-1 and 5.
    if (close + 1 >= token.size() || token[close + 1] != '-') return;
    startLabel = token.substr(1, close - 1);
    endLabel = token.substr(close + 2);
  } else if (quotes == 2) {
    // A bare label, "-", and a quoted one.
    if (dash + 2 >= token.size() || token[dash + 1] != '"' || token.back() != '"') return;
    startLabel = token.substr(0, dash);
    endLabel = token.substr(dash + 2, token.size() - dash - 3);
  } else if (quotes == 4 && token.front() == '"' && token.back() == '"') {
    const size_t second = token.find('"', 1);
    const size_t third = token.find('"', second + 1);
    // Exactly one character, a "-", may stand between the second and third quotes. In "A-1"-"A-5"
    // these are at 4 and 6, and the end label is 11 - 6 - 2 = 3 characters from index 7.
    if (third != second + 2 || token[second + 1] != '-') return;
    startLabel = token.substr(1, second - 1);
    endLabel = token.substr(third + 1, token.size() - third - 2);
  } else {
    return;
  }
  // Both ends must be known labels, or the token yields nothing. The range then runs over page
  // numbers, not label text: with labels i, ii, iii, 1, 2 the token "ii-1" gives pages 2, 3 and 4.
  const int last = findPageByLabel(settings, endLabel);
  if (!last) return;
  const int first = findPageByLabel(settings, startLabel);
  if (!first) return;
  appendRange(out, first, last);
}

}  // namespace

void PrintJobSettings::setGrid(long rowCount, long columnCount) {
  // Clamped while still long, so that a huge value cannot wrap when narrowed: 0 becomes 1 and 100
  // becomes 64.
  rows = static_cast<int32_t>(std::clamp<long>(rowCount, 1, kMaxSheetGrid));
  columns = static_cast<int32_t>(std::clamp<long>(columnCount, 1, kMaxSheetGrid));
}

std::vector<std::string> buildPageLabels(PrintDocument *document) {
  std::vector<std::string> labels;
  if (!document) return labels;
  const int count = document->getPageCount();
  labels.reserve(count > 0 ? count : 0);
  std::vector<char> buffer(16384);
  for (int page = 1; page <= count; ++page) {
    // Cleared for each page so that a label left by the page before is not taken for this one.
    buffer[0] = 0;
    int length = document->getPageLabel(page, buffer.data(), static_cast<int>(buffer.size()));
    if (length > 0 && buffer[0]) {
      // Guarantees an end for the string constructor even if the label fills the buffer.
      buffer.back() = 0;
      labels.emplace_back(buffer.data());
    } else {
      // Pages without a label still get an entry; skipping one would shift the labels of the pages
      // after it.
      labels.push_back(std::to_string(page));
    }
  }
  return labels;
}

std::string rangeTextOfLabel(const std::string &label) {
  // The quotes are what appendPageToken strips again: A-1 is written as "A-1" and read back as one
  // page, not as a range from A to 1.
  return label.find('-') == std::string::npos ? label : "\"" + label + "\"";
}

int findPageByLabel(const PrintJobSettings &settings, const std::string &label) {
  // The comparison is exact, including case and spaces. When several pages share a label, the
  // later ones cannot be reached by it.
  for (size_t k = 0; k < settings.pageLabels.size(); ++k) {
    if (settings.pageLabels[k] == label) return static_cast<int>(k + 1);
  }
  return 0;
}

std::vector<int> buildPageList(const PrintJobSettings &settings) {
  std::vector<int> collected;
  for (const std::string &token : splitTokens(settings.pageRange)) {
    appendPageToken(settings, token, collected);
  }
  const uint32_t subset = settings.pageOptions & kSubsetMask;
  const bool reverse = (settings.pageOptions & kPageReverse) != 0;
  const size_t n = collected.size();
  std::vector<int> pages;
  for (size_t i = 0; i < n; ++i) {
    // Odd and even refer to positions in print order, not to page numbers, and are counted after
    // reversing. Pages 1 to 4 reversed with the odd subset give 4 and 2. An options word with none
    // of the three subset values selects nothing.
    bool selected = subset == kSubsetAll || (subset == kSubsetOdd && i % 2 == 0) ||
                    (subset == kSubsetEven && i % 2 == 1);
    if (selected) pages.push_back(collected[reverse ? n - 1 - i : i]);
  }
  return pages;
}

int countPrintSheets(const PrintJobSettings &settings, int pageCount) {
  if (pageCount <= 0) return 0;
  switch (settings.layout()) {
    case kLayoutNone:
    case kLayoutFit:
    case kLayoutShrink:
      return pageCount;
    case kLayoutMultiple: {
      // At least 1, against a division by zero when the grid was set without setGrid. The division
      // rounds up: 10 pages on a 2 by 2 grid need (10 + 3) / 4 = 3 sheets.
      const int64_t cell = std::max<int64_t>(1, int64_t{settings.rows} * settings.columns);
      return static_cast<int>((pageCount + cell - 1) / cell);
    }
    case kLayoutBooklet:
      return (pageCount + 1) / 2;
    default:
      return 0;
  }
}

std::vector<int> buildSheetList(const PrintJobSettings &settings, int pageCount) {
  const int sheetCount = countPrintSheets(settings, pageCount);
  std::vector<int> collected;
  for (const std::string &token : splitTokens(settings.sheetRange)) {
    const size_t dash = token.find('-');
    if (dash == std::string::npos) {
      const long sheet = readNumber(token);
      if (sheet >= 1 && sheet <= sheetCount) appendRange(collected, sheet, sheet);
      continue;
    }
    const long last = readNumber(token.substr(dash + 1));
    // A range reaching outside the sheets is dropped whole, not cut: with 3 sheets, "2-5" adds
    // nothing. A token such as "-3" fails as well, as its empty first part reads as 0.
    if (last < 1 || last > sheetCount) continue;
    const long first = readNumber(token.substr(0, dash));
    if (first < 1 || first > sheetCount) continue;
    appendRange(collected, first, last);
  }
  const uint32_t side = settings.pageOptions & kSideMask;
  if (settings.layout() != kLayoutBooklet || side == kSideBoth) return collected;
  std::vector<int> kept;
  for (size_t i = 0; i < collected.size(); ++i) {
    // Front and back alternate by position in the collected list: from "1-4" the front side keeps
    // sheets 1 and 3, the back side 2 and 4.
    if ((i % 2 == 0 && (side & kSideFront)) || (i % 2 == 1 && (side & kSideBack)))
      kept.push_back(collected[i]);
  }
  return kept;
}

int PrintCancel::poll(void *data) {
  return data && static_cast<PrintCancel *>(data)->requested.load() ? 1 : 0;
}
