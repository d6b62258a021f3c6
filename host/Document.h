// Opening a document for a command, with the reasons for failure in words.
#pragma once

#include <string>

#include "Args.h"
#include "tavi.h"

// The help lines of the password options every document command takes.
extern const char kPasswordHelp[];

// Opens the document named by file with the passwords of args (--user,
// --owner, or --password tried as the user password and then as the owner
// password).  On failure prints why to standard error and returns 0.
TVD_HANDLE openDocument(const std::string &file, const Args &args);
// As openDocument, for commands that work on pages: a document without a
// page is work that cannot be done (said on standard error, closed, 0).
TVD_HANDLE openPagedDocument(const std::string &file, const Args &args);

// --first N and --last N of a command over a span of pages: false with
// *status 2 (the reason printed) when either is not a number.
bool parsePageSpan(const char *command, const Args &args, long *first, long *last, int *status);
// Checks the span against the document, --last defaulting to its last page:
// false with *status 2 (the reason printed, the document closed) when the
// span does not lie within it.
bool checkPageSpan(const char *command, const Args &args, TVD_HANDLE doc, long first, long *last,
                   int *status);

// "tavi: WHAT: CAUSE (error N)" for a failed library call, the cause named
// from the last error code.
void reportLibraryError(const std::string &what, unsigned code);
