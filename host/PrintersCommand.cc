// tavi printers
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "tavi.h"
#include "tavi_print.h"

// Prints one tab-separated line per printer: name, port, driver, resolution, paper size and a mark
// on the default one. EnumPrintersA is called twice, first for the size and then for the data.
// Having no printers is a normal result and returns 0.
int runPrinters(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {}, false)) return refuse("printers", args.error());
  if (args.help()) return commandHelp("printers", false);
  if (!args.operands().empty()) return refuse("printers", "takes no operands");
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, returned = 0;
  // With no buffer the call can succeed only when there is nothing to return; otherwise it fails
  // and leaves the byte count in needed.
  if (EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &returned) || needed == 0) {
    printf("no printers\n");
    return 0;
  }
  // The strings and DEVMODE that each entry points to lie in this same buffer, so it has to
  // outlive the loop below.
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
    fprintf(stderr, "tavi printers: the printers could not be listed\n");
    return 1;
  }
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    const PRINTER_INFO_2A &p = infos[i];
    const DEVMODEA *dm = p.pDevMode;
    // Tenths of a millimetre, from the 32-bit fields where they are filled
    // (the 16-bit ones stop at 3276.7 mm).
    int64_t width = 0, length = 0;
    // A printer may come without a DEVMODE; it is then listed with 0 dpi and 0x0 mm. A width of
    // 2100 prints as 210.
    if (dm) {
      width = dm->dmPelsWidth ? static_cast<int64_t>(dm->dmPelsWidth) : dm->dmPaperWidth;
      length = dm->dmPelsHeight ? static_cast<int64_t>(dm->dmPelsHeight) : dm->dmPaperLength;
    }
    printf("%s\t%s\t%s\t%d dpi\t%.0fx%.0f mm%s\n", p.pPrinterName, p.pPortName, p.pDriverName,
           dm ? dm->dmPrintQuality : 0, static_cast<double>(width) / 10.0,
           static_cast<double>(length) / 10.0,
           (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT) ? "\tdefault" : "");
  }
  return 0;
}
