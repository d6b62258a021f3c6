// The shell's "open" of an address (ShellExecuteA/W) for links and for web
// addresses found in page text.  Only http, https and mailto addresses are
// opened, by a handler that receives the address as one argument; the
// default handler records each address and, on a desktop (DISPLAY set),
// starts the desktop's opener (xdg-open) on it without a shell.
// Anything else, files and programs included, is refused: the library never
// runs a document's launch target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/win32.h"

// True for an address the shell may open: "http://", "https://" or
// "mailto:" (any case) followed by at least one character, with no control
// characters.
bool isShellOpenableAddress(const char *address);

// Windows-style results: a value above 32 on success, 2 (file not found)
// for a refused address, 5 (access denied) when the handler declined.
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int showCommand);
// The same with UTF-16 texts.
HINSTANCE ShellExecuteW(HWND window, const uint16_t *operation, const uint16_t *file,
                        const uint16_t *parameters, const uint16_t *directory, int showCommand);
