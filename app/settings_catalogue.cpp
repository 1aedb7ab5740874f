#include "app/settings_catalogue.h"

namespace {

#include "settings_catalogue_rows.inc"

}  // namespace

const SettingsDefaultSet* settings_catalogue() { return kSets; }
