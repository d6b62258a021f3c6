// The procedure set every PostScript output of the device begins with.
#pragma once

// Lines of the procedure set, ending with a null.  A line that begins with
// "~" is a condition: the letters after it switch on the language levels
// ("1", "2", "3") and the separation kinds ("s" separation, "n" plain) for
// which the lines that follow are written, up to the next condition line.
// Before the first condition every level and kind is on.  The first line
// makes the dictionary "PDF"; its size is given by psPrologDictSize.
extern const char *const PsPrologTable[];

// The entries the first line of the table makes the dictionary with.
constexpr int psPrologDictSize = 200;

// The CMaps "Identity-H" and "Identity-V", written after the procedure set
// at Level 3.
extern const char *const PsIdentityCMapLines[];

// True when the condition line (without its "~") switches on the lines for
// the level code: 0 and 1 Level 1, 2 and 3 Level 2, 4 and 5 Level 3, the odd
// codes with separations.
bool psPrologConditionHolds(const char *condition, int levelCode);
