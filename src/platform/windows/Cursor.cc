// Cursors: the shared system cursors, and cursors loaded from the library's
// resources, which belong to the caller until DestroyCursor.  Both live in
// fixed tables of plain data, usable from the library's load and unload code
// at any point of process start and exit.
//
// A cursor resource is a text: comment lines starting with "#", then the
// line "cursor WIDTH HEIGHT HOTX HOTY", then HEIGHT rows of WIDTH characters,
// "." transparent, "#" black and "o" white.
#include "platform/windows/WinUser.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
const int kMaxCursorSide = 32;
}  // namespace

struct HCURSOR__ {
  int id;
  bool system;
  bool used;  // a resource cursor's slot is taken
  int width, height, hotX, hotY;
  unsigned char pixels[kMaxCursorSide * kMaxCursorSide];
};

namespace {

// The system cursors the library asks for; each is one shared record.
HCURSOR__ systemCursors[] = {
    {32512, true, true, 0, 0, 0, 0, {}},  // arrow
    {32513, true, true, 0, 0, 0, 0, {}},  // I-beam
    {32514, true, true, 0, 0, 0, 0, {}},  // wait
    {32515, true, true, 0, 0, 0, 0, {}},  // cross
    {32516, true, true, 0, 0, 0, 0, {}},  // up arrow
    {32642, true, true, 0, 0, 0, 0, {}},  // size NW-SE
    {32643, true, true, 0, 0, 0, 0, {}},  // size NE-SW
    {32644, true, true, 0, 0, 0, 0, {}},  // size WE
    {32645, true, true, 0, 0, 0, 0, {}},  // size NS
    {32646, true, true, 0, 0, 0, 0, {}},  // size all
    {32648, true, true, 0, 0, 0, 0, {}},  // no
    {32649, true, true, 0, 0, 0, 0, {}},  // hand
    {32650, true, true, 0, 0, 0, 0, {}},  // app starting
};

const int RT_GROUP_CURSOR_ID = 12;
const int kMaxOwnCursors = 64;

std::mutex cursorMutex;
HCURSOR__ ownCursors[kMaxOwnCursors];

// The next line of the text at *at, without its end; false at the end.
bool nextLine(const char *&at, const char *end, const char **line, size_t *length) {
  if (at >= end) return false;
  const char *stop = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
  if (!stop) stop = end;
  *line = at;
  *length = static_cast<size_t>(stop - at);
  if (*length && at[*length - 1] == '\r') --*length;
  at = stop < end ? stop + 1 : end;
  return true;
}

// Reads a cursor description into the record; false when it is damaged.
bool parseCursor(const char *text, size_t size, HCURSOR__ *c) {
  const char *at = text, *end = text + size;
  const char *line;
  size_t length;
  bool haveHeader = false;
  int row = 0;
  while (nextLine(at, end, &line, &length)) {
    if (!haveHeader) {
      if (length == 0 || line[0] == '#') continue;
      char header[96];
      if (length >= sizeof(header)) return false;
      memcpy(header, line, length);
      header[length] = '\0';
      int w, h, x, y, used = 0;
      if (sscanf(header, "cursor %d %d %d %d%n", &w, &h, &x, &y, &used) != 4 ||
          used != static_cast<int>(length) || w < 1 || h < 1 || w > kMaxCursorSide ||
          h > kMaxCursorSide || x < 0 || y < 0 || x >= w || y >= h)
        return false;
      c->width = w;
      c->height = h;
      c->hotX = x;
      c->hotY = y;
      haveHeader = true;
      continue;
    }
    if (row == c->height) {
      if (length) return false;  // only empty lines may follow the picture
      continue;
    }
    if (length != static_cast<size_t>(c->width)) return false;
    for (size_t i = 0; i < length; ++i) {
      const char *kinds = ".#o";
      const char *k = strchr(kinds, line[i]);
      if (!k || !*k) return false;
      c->pixels[row * c->width + static_cast<int>(i)] = static_cast<unsigned char>(k - kinds);
    }
    ++row;
  }
  return haveHeader && row == c->height;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  if (!instance) {
    for (HCURSOR__ &c : systemCursors)
      if (c.id == id) return &c;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HRSRC res = FindResourceA(instance, name, MAKEINTRESOURCEA(RT_GROUP_CURSOR_ID));
  if (!res) return nullptr;
  const char *text = static_cast<const char *>(LockResource(LoadResource(instance, res)));
  size_t size = SizeofResource(instance, res);
  std::lock_guard<std::mutex> lock(cursorMutex);
  for (HCURSOR__ &c : ownCursors) {
    if (c.used) continue;
    c.id = id;
    c.system = false;
    if (!text || !parseCursor(text, size, &c)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    c.used = true;
    return &c;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

BOOL DestroyCursor(HCURSOR cursor) {
  for (HCURSOR__ &c : systemCursors)
    if (&c == cursor) return TRUE;
  std::lock_guard<std::mutex> lock(cursorMutex);
  for (HCURSOR__ &c : ownCursors) {
    if (&c == cursor && c.used) {
      c.used = false;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_CURSOR_HANDLE);
  return FALSE;
}

namespace {
std::atomic<HCURSOR> shownCursor{nullptr};
}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  return shownCursor.exchange(cursor);
}

HCURSOR GetCursor() {
  return shownCursor.load();
}

int platformCursorId(HCURSOR cursor) {
  return cursor ? cursor->id : 0;
}

bool platformCursorPicture(HCURSOR cursor, PlatformCursorPicture *picture) {
  if (!cursor || cursor->system || !picture) return false;
  *picture = {cursor->width, cursor->height, cursor->hotX, cursor->hotY, cursor->pixels};
  return true;
}
