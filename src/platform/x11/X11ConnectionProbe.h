// A look at an X server before Xlib connects to it.  XOpenDisplay waits
// without limit for the server's answer to the connection set-up, so a
// server that accepts the connection and never answers would hold the
// caller forever.  The probe connects on its own socket, sends a set-up
// request and waits a bounded time for the first byte of any answer.
#pragma once

#include <string>

// False only when a connection to the display was made and the server did
// not answer within the time; *why then says so.  Display names the probe
// cannot read, and servers it cannot reach, are left to XOpenDisplay.
bool x11ServerAnswers(const std::string &displayName, int timeoutMs, std::string *why);
