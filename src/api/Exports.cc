// Exported functions that need no document.
#include "tavi.h"
#include "platform/win32.h"

TVD_API unsigned int __stdcall TVD_GetLastError(void) { return GetLastError(); }

TVD_API int __stdcall TVV_Create(void *, void *, void *) { return 0; }
