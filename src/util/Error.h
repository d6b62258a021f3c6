// The engine's diagnostic line on the standard error stream.  Most failures
// travel as results; this is for the few worth telling a developer about.
#pragma once

// Writes "Error (pos): message" (or "Error: message" when pos is negative)
// and a newline, then flushes.  The format is printf's.
void reportError(int pos, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
