// The pieces the library's dialogs share for their language texts: a value
// of the language INI file and the swapped OK and Cancel buttons some
// languages ask for ("ChangeOkCancel").
#pragma once

#include <string>

#include "platform/kernel/win32.h"

// The text of key in section of the INI file, empty when it has none.
std::string dialogLanguageText(const std::string &section, const char *key, const char *file);

// Swaps the places of the dialog's OK and Cancel buttons when the section's
// "ChangeOkCancel" is "yes".
void applyChangeOkCancel(HWND dialog, const std::string &section, const char *file);
