// The one form of a byte sink: the writers of text, PostScript and font
// programs call it with the caller's opaque stream and each piece of their
// output in turn.
#pragma once

typedef void (*ByteOutputCallback)(void *stream, const char *bytes, int length);
