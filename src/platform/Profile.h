// The private-profile (INI file) functions, over a reader of our own:
//
//   ; a comment
//   [General]
//   FontPath = /usr/share/fonts/;~/fonts
//   TextEncoding = "UTF-8"
//
// Section and key names match without case, and the first match wins.  A
// value is the text after the first "=", trimmed, with one pair of enclosing
// quotes removed.  A null file name reads nothing (there is no WIN.INI here).
// The file is read afresh by every call.
#pragma once

#include "platform/win32.h"

// Copies the value (or the default, or "" for a null default) into buffer,
// cut to size - 1 characters; answers the number copied.  A null key gives
// the section's key names, a null section the file's section names, each
// list as NUL-terminated names ended by a second NUL (cut to size - 2).
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// The value's leading decimal digits as a number; 0 for a value that starts
// with no digit or is negative; the default when the key is absent.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// The section's lines "key=value" (trimmed, comments left out) as
// NUL-terminated strings ended by a second NUL; answers the number of
// characters copied without the final NUL (size - 2 when cut).
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
