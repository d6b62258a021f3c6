/*
 * Reads dialog texts from an INI file and exchanges the two standard buttons on request.
 */
#include "viewer/DialogLanguage.h"

#include <strings.h>

#include "platform/dialogs/WinDialog.h"
#include "platform/profile/WinProfile.h"

namespace {

// Includes the terminator, so a longer value is cut to 255 bytes.
const int kIniBufferSize = 256;

}  // namespace

std::string dialogLanguageText(const std::string &section, const char *key, const char *file) {
  char buffer[kIniBufferSize];
  GetPrivateProfileStringA(section.c_str(), key, "", buffer, sizeof buffer, file);
  return buffer;
}

void applyChangeOkCancel(HWND dialog, const std::string &section, const char *file) {
  if (strcasecmp(dialogLanguageText(section, "ChangeOkCancel", file).c_str(), "yes") != 0) return;
  HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
  if (!ok || !cancel) return;
  RECT a, b;
  GetWindowRect(ok, &a);
  GetWindowRect(cancel, &b);
  // Window rectangles are in screen coordinates, but a child is placed in its parent's client
  // coordinates. Both corners are taken before either button moves.
  POINT pa = {a.left, a.top}, pb = {b.left, b.top};
  ScreenToClient(dialog, &pa);
  ScreenToClient(dialog, &pb);
  SetWindowPos(ok, nullptr, pb.x, pb.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(cancel, nullptr, pa.x, pa.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
