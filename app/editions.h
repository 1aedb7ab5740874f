// What follows from the edition and its variant flags (core/edition.h): the
// edition code with its settings-file code, product name, toolbar layout
// section and help file, and the product names put into texts.
#pragma once

#include <string>

#include "core/edition.h"

struct EditionRow {
  int code;                     // 1 to 8
  const char* settings_code;    // "OV", "CVL", ... in the settings-file name
  const char* product_name;     // "Tarvolund Ostrel Veltra", ...
  const char* toolbar_section;  // profile section of the toolbar layout
  const char* help_file;        // compiled help file in the program folder
};

// The code 1 to 8: edition 1 gives 1; edition 2 gives 5 with the Sizvet
// Veltra flag, else 6 with the Prinzo Veltra flag, else 8 with the Morvel Pro
// flag, else 2; edition 3 gives 3, 4 gives 4, 5 gives 7; any other 1.
int edition_code(const EditionValues& e = g_edition);
const EditionRow& edition_row(const EditionValues& e = g_edition);

// The settings file's name: "settings", the settings-file code, "80.rvp"
// ("settingsMVP80.rvp" for Morvel Pro).
std::string settings_file_name(const EditionValues& e = g_edition);

// The product name of the edition. Unlike the code's row, edition 1 with the
// Sizvet Veltra flag is "Sizvet Veltra".
std::string GetEditionProductName(const EditionValues& e = g_edition);

// Puts one product name into a text: every other product's name, spelt with
// or without its blank, becomes the given name (null: the edition's short
// name, "MorvelPro" for Morvel Pro). Returns 1, or 0 with the text unchanged
// when no name is given and the edition has none.
int product_title_normalise(std::string& text, const char* name,
                            const EditionValues& e = g_edition);
// product_title_normalise on a copy; the unchanged text when it returned 0.
std::string NormaliseProductNames(const std::string& text, const char* name,
                                  const EditionValues& e = g_edition);
