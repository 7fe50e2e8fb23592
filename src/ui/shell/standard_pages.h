#pragma once

// Fills the page ports with the application's real pages; the main window does it when made.
void installStandardPageFactories();
