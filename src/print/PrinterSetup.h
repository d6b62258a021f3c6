// Between the print code and the spooler: a printer's device context found
// by name, the choice of PostScript or bitmap printing for it (passed on to
// the engine's PostScript settings), and values of a printer's DEVMODE.
#pragma once

#include <cstdint>

#include "platform/spooler/WinSpool.h"

class EngineSettings;

// Error codes the print code sets.
constexpr DWORD kPrintErrorNoPages = 7005;
constexpr DWORD kPrintErrorPrinterDC = 7008;

// The printer's device context, or null with 7008 set.  With options, bit
// 0x4000 asks for duplex and 0x8000 for landscape, and the word becomes the
// completed printer options (setupPrinterOptions, on the engine settings
// given).
HDC createPrinterDC(const char *printerName, uint16_t *options, EngineSettings *engine = nullptr);
// The printer options for the device: bitmaps at low resolution for a
// file, PostScript passthrough for a printer that passes the PostScript
// probe (which also sets the PostScript level, font embedding, OPI,
// ASCII-hex and duplex of engine, the settings of the document printed, when
// not null), bitmaps otherwise.
uint16_t setupPrinterOptions(HDC dc, DWORD dialogFlags, const DEVMODEA *devMode, const char *port,
                             uint16_t options, EngineSettings *engine);
// field 1 (DM_ORIENTATION) or 256 (DM_COPIES) of the printer's DEVMODE, the
// default printer's for a null name; 1 when the DEVMODE lacks the field, 0
// when the printer cannot be read.
int getPrinterDevModeValue(const char *printerName, int field);
