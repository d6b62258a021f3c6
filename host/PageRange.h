// Page ranges as users write them: "3", "1-5,8", "4-" (to the end), "all".
#pragma once

#include <string>
#include <vector>

// The pages of text for a document of pageCount pages, in the order written.
// false with a reason when the text is malformed or names a page outside
// 1..pageCount.
bool parsePageRange(const std::string &text, int pageCount, std::vector<int> *pages,
                    std::string *error);
