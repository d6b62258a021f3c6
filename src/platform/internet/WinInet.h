// The WinINet services the library uses for documents at "http://" addresses,
// implemented over libcurl (Internet.cc).
//
// InternetOpenUrlA fetches the whole document once: plain http only
// (redirects may lead to http or https), with connect, stall and total
// timeouts, and fails for an HTTP error status.  The body is held in memory up
// to a limit and in an unnamed file of the private temporary folder beyond it;
// a body over the maximum fails with ERROR_INTERNET_TOO_LARGE.  Reads and file
// pointer moves then work on that copy.
#pragma once

#include <cstdint>

#include "platform/kernel/win32.h"

typedef void *HINTERNET;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_INTERNET_TOO_LARGE 12999

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, uintptr_t context);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD *read);
// Moves the read position; returns the new position, or
// INVALID_SET_FILE_POINTER when it would leave 0 .. size (unchanged then).
DWORD InternetSetFilePointer(HINTERNET file, LONG distance, LONG *distanceHigh, DWORD method,
                             uintptr_t context);
BOOL InternetCloseHandle(HINTERNET handle);

// Time limits of every later InternetOpenUrlA: connect timeout, the time a
// transfer may go without receiving a byte and the whole transfer's time
// (milliseconds).  Zero or negative values set the defaults (30 s, 30 s,
// 10 min).
void platformSetInternetLimits(long connectMs, long stallMs, long totalMs);
// Size limits of every later InternetOpenUrlA: the largest body held in
// memory (a larger one goes to a file) and the largest body accepted, each at
// most 0x7FFFFFFF bytes.  Zero or negative values set the defaults (256 MiB,
// 1 GiB).
void platformSetInternetBodyLimits(int64_t memoryBytes, int64_t maxBytes);
// The largest body a fetch takes.
int64_t platformInternetMaxBytes();
// Whether an open URL handle holds its body in a file rather than in memory.
bool platformInternetBodyInFile(HINTERNET file);
