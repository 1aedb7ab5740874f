// The built-in default settings: 32 sets, 442 rows, in the order of the
// settings file. Generated from data/settings_catalogue.tsv.
#pragma once

#include "view/view_settings.h"

// The list of default sets, ended by a set without rows.
const SettingsDefaultSet* settings_catalogue();
