// The kernel services of the platform layer and the base types every other
// service of the layer shares, declared with their Windows names.  Only the
// subset the library calls is here; each group is implemented in the file
// named beside it.  The other services have a header each in their own
// folder (CONTRIBUTING.md lists them and what may include what).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tavi.h"  // HWND, HDC, HBITMAP

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef void *HANDLE;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;

struct PlatformModule;
struct PlatformResourceHandle;
typedef PlatformModule *HMODULE;
typedef PlatformModule *HINSTANCE;
typedef const struct PlatformResource *HRSRC;
typedef const struct PlatformResource *HGLOBAL;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define MAX_PATH 260

// Numbered resource names and types: small integers carried in a pointer.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)
#define RT_VERSION MAKEINTRESOURCEA(16)

// Error codes used by the platform layer itself.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_READ_FAULT 30
#define ERROR_INVALID_PARAMETER 87
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#define ERROR_INVALID_DATA 13

// ---- Kernel.cc: the thread's last error -------------------------------------
void SetLastError(DWORD code);
DWORD GetLastError();

// ---- Kernel.cc: arithmetic ---------------------------------------------------
// (a * b) / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// ---- Kernel.cc: modules ----------------------------------------------------
// The library's own module; null names the host program.
HMODULE platformLibraryModule();
// The path of the module's file (the host program for a null module), cut to
// size - 1 characters; returns the number of characters written.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// ---- Resources.cc: resources compiled into the library ----------------------
// Name and type are each a string or a MAKEINTRESOURCEA number; a string of
// the form "#123" names the number 123.  The module is ignored: every resource
// belongs to the library.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);

// ---- TempFiles.cc: the process's private temporary folder ----------------------
// One folder per process (mode 0700, made with mkdtemp under TMPDIR, TMP, TEMP
// or /tmp), made on first use; null when it cannot be made.
const char *platformTempDir();
// Makes a new file inside the private folder, created exclusively, named
// prefix + random characters + suffix.  Returns an open file descriptor and
// writes the path (at most pathSize bytes with its NUL); -1 on failure.
int platformCreateTempFile(const char *prefix, const char *suffix, char *path, size_t pathSize);
// Removes the private folder and everything in it (at library unload).
void platformRemoveTempDir();
