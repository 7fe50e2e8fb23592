#pragma once

#include "ui/ports/stats_pages.h"

// The statistics tab's factory from the statistics library beside this one (libmoss_stats),
// loaded on the first call: Qt Charts and the OpenGL stack under it come into the process with the
// first statistics tab, not with the sign-in pages. Empty (and logged once) when the library
// cannot be loaded.
const StatsTabFactory& loadedStatsTabFactory();

// Loads the statistics library on a worker thread, so that the first statistics tab finds it in
// the process instead of loading it while the home screen is built; for a start that is about to
// open the home screen (a kept session being renewed). Once; a failure is left for
// loadedStatsTabFactory to report.
void preloadStatsLibrary();
