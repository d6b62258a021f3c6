// The WinINet services the library uses for documents at "http://" addresses,
// implemented over libcurl (Internet.cc).
//
// InternetOpenUrlA fetches the whole document into memory: plain http only
// (redirects may lead to http or https), with connect and stall timeouts and
// a size cap below 2 GiB, and fails for an HTTP error status.  Reads and file
// pointer moves then work on that copy.
#pragma once

#include <cstdint>

#include "platform/win32.h"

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

// Limits of every later InternetOpenUrlA: connect timeout, the time a transfer
// may go without receiving a byte, the whole transfer's time (milliseconds),
// and the largest body accepted (at most 0x7FFFFFFF bytes).  Zero or negative
// values keep the defaults (30 s, 30 s, 10 min, 0x7FFFFFFF).
void platformSetInternetLimits(long connectMs, long stallMs, long totalMs, int64_t maxBytes);
