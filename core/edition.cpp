#include "core/edition.h"

EditionValues g_edition;

int IsMvpEdition() { return g_edition.mvp_flag; }
int IsSizvetEdition() { return g_edition.sizvet_flag; }
int IsPrinzoEdition() { return g_edition.prinzo_flag; }

void edition_reset() { g_edition = EditionValues{}; }
