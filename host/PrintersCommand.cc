// tavi printers
#include <cstdio>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "tavi.h"
#include "tavi_print.h"

int runPrinters(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {}, false)) return refuse("printers", args.error());
  if (args.help()) return commandHelp("printers", false);
  if (!args.operands().empty()) return refuse("printers", "takes no operands");
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, returned = 0;
  if (EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &returned) || needed == 0) {
    printf("no printers\n");
    return 0;
  }
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
    fprintf(stderr, "tavi printers: the printers could not be listed\n");
    return 1;
  }
  const auto *infos = reinterpret_cast<const PRINTER_INFO_2A *>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    const PRINTER_INFO_2A &p = infos[i];
    const DEVMODEA *dm = p.pDevMode;
    printf("%s\t%s\t%s\t%d dpi\t%.0fx%.0f mm%s\n", p.pPrinterName, p.pPortName, p.pDriverName,
           dm ? dm->dmPrintQuality : 0, dm ? dm->dmPaperWidth / 10.0 : 0.0,
           dm ? dm->dmPaperLength / 10.0 : 0.0,
           (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT) ? "\tdefault" : "");
  }
  return 0;
}
