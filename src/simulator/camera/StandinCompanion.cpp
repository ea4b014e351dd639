/*
 * Exports one C function that returns the library's version constant.
 */
#include "simulator/camera/StandinCompanion.h"

int StandinCompanionVersion() { return kStandinCompanionVersion; }
