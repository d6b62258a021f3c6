// The Find dialog's procedure: the search text in a rich edit field, the
// whole-word, match-case and direction choices, Find Next and Cancel.
#pragma once

#include "platform/dialogs/WinDialog.h"

INT_PTR __stdcall FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
