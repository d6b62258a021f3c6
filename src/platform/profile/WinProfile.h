// The profile service: settings read from INI files, with the Windows names.
// Implemented in Profile.cc.
#pragma once

#include "platform/kernel/win32.h"

// ---- Profile.cc: INI files --------------------------------------------------
// An INI file of "[section]" headers and "key=value" lines; section and key
// names match without case and the first match wins; lines starting with ";"
// are comments; values are trimmed and lose one pair of enclosing quotes.  A
// null file name reads nothing (there is no system profile here).
//
// The value of key in section, or the default, copied into the buffer cut to
// size - 1 characters; returns the characters copied.  A null key lists the
// section's keys, a null section the file's sections, each NUL-terminated with
// a second NUL at the end.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// The leading decimal digits of the value; the default when the key is absent,
// 0 when the value is not a number or is negative.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// Every "key=value" line of the section, each NUL-terminated, with a second
// NUL at the end; returns the characters copied without the final NUL
// (size - 2 when the buffer is too small).
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
// INI files larger than this many bytes (default 1 MiB; 0 or below sets the
// default) read as empty.
void platformSetProfileMaxBytes(int64_t bytes);
