/*
 * Opens a device context for a named printer and decides whether it is driven by PostScript or by
 * bitmaps. createPrinterDC looks the name up in the spooler's list, creates the context, and
 * passes it to setupPrinterOptions, which needs a live context to probe the driver. The completed
 * options word goes back to the caller, while the PostScript choices in it go into the engine
 * settings. getPrinterDevModeValue stands apart and reads a default from a printer's DEVMODE.
 */
#include "print/PrinterSetup.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/EngineSettings.h"
#include "print/PrintJobSettings.h"

namespace {

constexpr DWORD kPrintToFile = 0x20;  // PD_PRINTTOFILE

// Sends one int as the escape's input; a result above 0 means the driver supports or accepted it.
int escape(HDC dc, int code, int value) {
  return ExtEscape(dc, code, 4, reinterpret_cast<const char *>(&value), 0, nullptr);
}

}  // namespace

HDC createPrinterDC(const char *printerName, uint16_t *options, EngineSettings *engine) {
  DWORD needed = 0, returned = 0;
  // Called without a buffer, this should fail and report the size. Success, or a size of 0, means
  // there is no printer to list.
  if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                    &returned) ||
      needed == 0) {
    SetLastError(kPrintErrorPrinterDC);
    return nullptr;
  }
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                     needed, &needed, &returned)) {
    SetLastError(kPrintErrorPrinterDC);
    return nullptr;
  }
  // The names and the DEVMODE that each entry points to lie in this same buffer, so it has to live
  // until the context is created and the options are settled.
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  const PRINTER_INFO_2A *found = nullptr;
  // A null name skips the search and ends as not found. The match is exact, including case.
  for (DWORD i = 0; i < returned && printerName; ++i) {
    if (infos[i].pPrinterName && strcmp(infos[i].pPrinterName, printerName) == 0) {
      found = &infos[i];
      break;
    }
  }
  if (!found) {
    SetLastError(kPrintErrorPrinterDC);
    return nullptr;
  }
  DEVMODEA *devMode = found->pDevMode;
  // Changes only the copy in the buffer, which CreateDCA and setupPrinterOptions then use; the
  // printer's stored defaults stay as they are.
  if (options && devMode) {
    if (*options & kPrintDuplex) devMode->dmDuplex = DMDUP_VERTICAL;
    if (*options & kPrintLandscape) devMode->dmOrientation = DMORIENT_LANDSCAPE;
  }
  HDC dc = CreateDCA(found->pDriverName, found->pPrinterName, nullptr, devMode);
  if (!dc) {
    SetLastError(kPrintErrorPrinterDC);
    return nullptr;
  }
  if (options) *options = setupPrinterOptions(dc, 0, devMode, found->pPortName, *options, engine);
  return dc;
}

uint16_t setupPrinterOptions(HDC dc, DWORD dialogFlags, const DEVMODEA *devMode, const char *port,
                             uint16_t options, EngineSettings *engine) {
  if ((dialogFlags & kPrintToFile) || (port && strstr(port, "FILE:"))) {
    // The mask clears PostScript 0x2, the level bits and separations, and keeps 0x4, which has no
    // effect once the bitmap bit is set. The default 0xF22 becomes 0xF00, then 0xF09 with bitmaps
    // and low resolution.
    return static_cast<uint16_t>((options & 0xFF0D) | kPrintBitmaps | kPrintLowResolution);
  }
  // Bitmaps already chosen: the printer is not probed and the engine settings stay untouched.
  if (options & kPrintBitmaps) return options;
  // The order matters: identification is tried only where the driver supports it, and passthrough
  // is queried after the driver has been put into PostScript-centric mode.
  const bool postScript = escape(dc, QUERYESCSUPPORT, POSTSCRIPT_IDENTIFY) > 0 &&
                          escape(dc, POSTSCRIPT_IDENTIFY, PSIDENT_PSCENTRIC) > 0 &&
                          escape(dc, QUERYESCSUPPORT, POSTSCRIPT_PASSTHROUGH) > 0;
  if (!postScript) return static_cast<uint16_t>((options & 0xFF0D) | kPrintBitmaps);
  // Adds 0x2 together with the four font embedding bits, so a word of 0x4 becomes 0xF06.
  if (!(options & kPrintPostScript)) options |= 0xF02;
  if (EngineSettings *settings = engine) {
    const uint32_t level = options & kPrintLevelMask;
    // Levels 1, 2 and 3 map to 0, 2 and 4, and separations add 1, so level 3 with separations is
    // 5. No level bit, or several at once, counts as level 2.
    int code = level == kPrintLevel1 ? 0 : level == kPrintLevel3 ? 4 : 2;
    if (options & kPrintSeparations) code += 1;
    settings->setPSLevel(code);
    settings->setPSEmbedType1(options & kPrintEmbedType1);
    settings->setPSEmbedTrueType(options & kPrintEmbedTrueType);
    settings->setPSEmbedCIDTrueType(options & kPrintEmbedCIDTrueType);
    settings->setPSEmbedCIDPostScript(options & kPrintEmbedCIDPostScript);
    settings->setPSOPI(options & kPrintOPI);
    settings->setPSASCIIHex(options & kPrintASCIIHex);
    const bool duplex = (options & kPrintDuplex) || (devMode && devMode->dmDuplex != DMDUP_SIMPLEX);
    settings->setPSDuplex(duplex);
  }
  return options;
}

int getPrinterDevModeValue(const char *printerName, int field) {
  // Cleared so that an error code seen after a result of 0 comes from this call.
  SetLastError(0);
  std::string name;
  if (printerName) {
    name = printerName;
  } else {
    DWORD size = 0;
    GetDefaultPrinterA(nullptr, &size);
    if (size == 0) return 0;
    std::vector<char> buffer(size);
    if (!GetDefaultPrinterA(buffer.data(), &size)) return 0;
    name = buffer.data();
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr)) return 0;
  int result = 0;
  LONG size = DocumentPropertiesA(nullptr, printer, name.data(), nullptr, nullptr, 0);
  // The size includes the driver's private data and may exceed the structure. The cast keeps the
  // comparison signed, so a negative error result is refused instead of passing as a huge size.
  if (size >= static_cast<LONG>(sizeof(DEVMODEA))) {
    std::vector<BYTE> block(size);
    auto *devMode = reinterpret_cast<DEVMODEA *>(block.data());
    if (DocumentPropertiesA(nullptr, printer, name.data(), devMode, nullptr, DM_OUT_BUFFER) ==
        IDOK) {
      if (field == DM_ORIENTATION) {
        // dmFields tells which members the driver filled in; an unmarked one is not read and
        // counts as 1. Any other field leaves result at 0.
        result = (devMode->dmFields & DM_ORIENTATION) ? devMode->dmOrientation : 1;
      } else if (field == DM_COPIES) {
        result = (devMode->dmFields & DM_COPIES) ? devMode->dmCopies : 1;
      }
    }
  }
  ClosePrinter(printer);
  return result;
}
