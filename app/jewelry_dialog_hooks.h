// The jewelry commands' dialogs live above the shell: the program installs
// them here at start-up and the commands reach them through this table, one
// entry per dialog. Each answers 1 for OK (values written back) and 0 for
// Cancel; a missing dialog leaves its command disabled. The texts are kept
// exactly as typed (quotes and semicolons too): whoever stores them binds
// them as values.
#pragma once

#include <string>

// An order's item lists, each a text of ";"-separated fields whose fields
// after the first are prices.
struct JewelryOrderTexts {
  std::string ring, setting, stone, other;
};

// A part to save: part type 0 shank, 1 setting, 2 stone, 3 other.
struct JewelrySaveFields {
  std::string cost;
  std::string part_name;
  int part_type = 0;
  std::string item_lookup_code;
  std::string x, y, z;  // the rules
};

struct JewelryDialogHooks {
  // "Jewelry Order": the lists and their total shown.
  int (*CJewelryOrderDlg)(const JewelryOrderTexts& items) = nullptr;
  // "Jewerly Save": the fields, empty at first.
  int (*CJewelrySaveDlg)(JewelrySaveFields* fields) = nullptr;
  // The item lookup code, empty at first; after Cancel it stays empty.
  int (*CJewelryStringDlg)(std::string* item_lookup_code) = nullptr;
};
JewelryDialogHooks& jewelry_dialog_hooks();
void jewelry_dialog_hooks_reset();
