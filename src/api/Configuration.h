// The configuration made by TVD_ResetConfig: a new settings object built from
// an INI file, the locale, the system's fonts and the built-in archive.
#pragma once

// Builds and installs a new settings object, as TVD_ResetConfig does; see
// there for the result.
int resetConfiguration(const char *iniFile);
// Makes the default configuration once when none was ever made; safe when
// several threads open their first documents at once.
void ensureConfigured();
// True once a configuration was made.
bool configurationMade();

// The INI file the dialogs read their texts from, and the language of those
// texts ("General", "Language"); both "" until a configuration names a file.
const char *dialogLanguageFile();
const char *dialogLanguage();
