// A fresh engine settings object installed as the current one while the
// holder lives: documents opened meanwhile are opened under it (and keep it
// as long as they are open), and the previous object is current again after.
#pragma once

#include <memory>
#include <utility>

#include "config/EngineSettings.h"

class ScopedEngineSettings {
 public:
  ScopedEngineSettings()
      : settings_(std::make_shared<EngineSettings>()),
        previous_(installEngineSettings(settings_)) {}
  ~ScopedEngineSettings() { installEngineSettings(std::move(previous_)); }
  ScopedEngineSettings(const ScopedEngineSettings &) = delete;
  ScopedEngineSettings &operator=(const ScopedEngineSettings &) = delete;

  EngineSettings *get() const { return settings_.get(); }
  EngineSettings *operator->() const { return settings_.get(); }
  EngineSettings &operator*() const { return *settings_; }
  const EngineSettingsRef &ref() const { return settings_; }

 private:
  EngineSettingsRef settings_;
  EngineSettingsRef previous_;
};
