/*
 * Answers the current settings by calling one process-wide, atomically stored function pointer, or
 * null when none is installed.
 */
#include "pdf/EngineContext.h"

#include <atomic>

namespace {

std::atomic<EngineSettingsRef (*)()> settingsSource{nullptr};

}  // namespace

void setEngineSettingsSource(EngineSettingsRef (*source)()) {
  settingsSource.store(source);
}

EngineSettingsRef engineSettingsInForce() {
  // Loaded once, so that the null test and the call see the same pointer.
  EngineSettingsRef (*source)() = settingsSource.load();
  return source ? source() : nullptr;
}
