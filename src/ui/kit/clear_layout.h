#pragma once

class QLayout;

// Empties `layout` for a rebuild: every widget in it (and in the layouts inside it) is hidden,
// taken out and deleted later; the nested layouts go with their items.
void clearLayout(QLayout* layout);
