// The common print and save dialogs over the spooler (see WinCommDlg.h).
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WinCommDlg.h"

namespace {

// Answers print and save requests without drawing a dialog itself: an installed provider function
// makes the user's choice. PrintDlgA starts from the default printer, lets the provider change it,
// looks the printer up in the spooler's list, then hands back fresh DEVMODE and DEVNAMES blocks
// and, on request, a device context. GetSaveFileNameA passes its whole request to its provider.
// The two provider pointers are atomic, so they can be replaced while another thread opens a
// dialog.
std::atomic<PrintDialogProvider> printProvider{nullptr};
std::atomic<SaveFileProvider> saveProvider{nullptr};

std::string defaultPrinterName() {
  DWORD size = 0;
  // The first call only asks for the size, which counts the terminating zero.
  GetDefaultPrinterA(nullptr, &size);
  if (size == 0) return std::string();
  std::vector<char> name(size);
  if (!GetDefaultPrinterA(name.data(), &size)) return std::string();
  return name.data();
}

// The printer's entry: driver and port, and its DEVMODE; false when there is
// no printer of that name.
bool printerEntry(const std::string &name, std::string *driver, std::string *port,
                  DEVMODEA *devMode) {
  DWORD needed = 0, returned = 0;
  if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                    &returned) ||
      needed == 0)
    return false;
  // The strings in the records point into this buffer, so the results are copied out before it
  // goes.
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                     needed, &needed, &returned))
    return false;
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    if (name != infos[i].pPrinterName) continue;
    *driver = infos[i].pDriverName;
    *port = infos[i].pPortName;
    *devMode = *infos[i].pDevMode;
    return true;
  }
  return false;
}

HANDLE copyToGlobal(const void *data, size_t size) {
  HANDLE block = GlobalAlloc(GHND, size);
  if (!block) return nullptr;
  void *p = GlobalLock(block);
  if (p) memcpy(p, data, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

// Packs the header and three zero-terminated strings into one block, each string found by its byte
// offset. With an 8-byte header, "drv", "Lab" and "P:" get offsets 8, 12 and 16 in a block of 19
// bytes. Null counts as an empty string.
HANDLE platformMakeDevNames(const char *driver, const char *device, const char *port) {
  const std::string d = driver ? driver : "", n = device ? device : "", p = port ? port : "";
  std::vector<char> block(sizeof(DEVNAMES) + d.size() + n.size() + p.size() + 3, 0);
  DEVNAMES names = {};
  names.wDriverOffset = static_cast<WORD>(sizeof(DEVNAMES));
  names.wDeviceOffset = static_cast<WORD>(names.wDriverOffset + d.size() + 1);
  names.wOutputOffset = static_cast<WORD>(names.wDeviceOffset + n.size() + 1);
  memcpy(block.data(), &names, sizeof names);
  memcpy(block.data() + names.wDriverOffset, d.c_str(), d.size() + 1);
  memcpy(block.data() + names.wDeviceOffset, n.c_str(), n.size() + 1);
  memcpy(block.data() + names.wOutputOffset, p.c_str(), p.size() + 1);
  return copyToGlobal(block.data(), block.size());
}

BOOL PrintDlgA(PRINTDLGA *dialog) {
  if (!dialog) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string printer = defaultPrinterName();
  if (!(dialog->Flags & PD_RETURNDEFAULT)) {
    if (dialog->nCopies == 0) dialog->nCopies = 1;
    // With no provider the default printer is taken as chosen; a provider that returns false
    // cancels before the caller's handles are touched.
    if (PrintDialogProvider provider = printProvider.load()) {
      char chosen[256];
      snprintf(chosen, sizeof chosen, "%s", printer.c_str());
      if (!provider(dialog, chosen, sizeof chosen)) return FALSE;
      printer = chosen;
    }
  }
  std::string driver, port;
  DEVMODEA devMode;
  if (printer.empty() || !printerEntry(printer, &driver, &port, &devMode)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // The dialog's own DEVMODE carries the choices it was given.
  if (dialog->hDevMode) {
    if (const auto *given = static_cast<const DEVMODEA *>(GlobalLock(dialog->hDevMode))) {
      // Only orientation and duplex are carried over, and only if dmFields marks them as set; the
      // rest comes from the printer's entry.
      if (given->dmFields & DM_ORIENTATION) devMode.dmOrientation = given->dmOrientation;
      if (given->dmFields & DM_DUPLEX) devMode.dmDuplex = given->dmDuplex;
    }
    GlobalUnlock(dialog->hDevMode);
    // The caller's old blocks end here; new handles take their place in the structure.
    GlobalFree(dialog->hDevMode);
  }
  if (dialog->hDevNames) GlobalFree(dialog->hDevNames);
  dialog->hDevMode = copyToGlobal(&devMode, sizeof devMode);
  dialog->hDevNames = platformMakeDevNames(driver.c_str(), printer.c_str(), port.c_str());
  if (!dialog->hDevMode || !dialog->hDevNames) return FALSE;
  dialog->hDC = nullptr;
  if ((dialog->Flags & PD_RETURNDC) && !(dialog->Flags & PD_RETURNDEFAULT)) {
    dialog->hDC = CreateDCA(driver.c_str(), printer.c_str(), nullptr, &devMode);
    if (!dialog->hDC) return FALSE;
  }
  return TRUE;
}

BOOL GetSaveFileNameA(OPENFILENAMEA *dialog) {
  if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
  // Loaded once so that the test and the call see the same pointer; with none installed the caller
  // gets FALSE.
  SaveFileProvider provider = saveProvider.load();
  return provider ? provider(dialog) : FALSE;
}

void platformSetPrintDialogProvider(PrintDialogProvider provider) {
  printProvider.store(provider);
}

void platformSetSaveFileProvider(SaveFileProvider provider) {
  saveProvider.store(provider);
}
