// The engine context of a document: a counted reference to the engine's
// settings in force when the document was opened.  Every layer that holds the
// document (its cross-reference table) reads the settings from here, so a
// document keeps the settings it was opened under while later documents see
// a newer configuration; a settings object goes when the last document and
// the configuration let go of it.
//
// The settings type belongs to config/, above this folder: it is only named
// here, and config/ installs the function that answers the settings in force.
#pragma once

#include <memory>

class EngineSettings;

using EngineSettingsRef = std::shared_ptr<EngineSettings>;

// Installs the function that answers the settings in force (config/ does at
// load).
void setEngineSettingsSource(EngineSettingsRef (*source)());
// The settings in force now; null before the first configuration or with no
// source installed.
EngineSettingsRef engineSettingsInForce();
