// Carries out the results of a document's link actions in the viewer window
// of the entry given as data.
#pragma once

#include "viewer/OpenDocList.h"

// Kinds as LinkActionCallback gives them; 1 when handled, 0 for an unknown
// kind or action name.
int __stdcall LinkActionHandler(int kind, void *value, void *data);
