// The Jewelry menu: Build, Save, Delete and Order over the catalogue, the
// four Select commands that open one part by its item code, Start and
// Order Jewelry; their update rules. The work is the document's
// (CShellDoc's jewelry routines).
#pragma once

void OnJewelryBuild();
void OnJewelrySave();
void OnJewelryDelete();
void OnJewelryOrder();
void OnJewelryShank();
void OnJewelrySetting();
void OnJewelryStone();
void OnJewelryOther();
void OnJewelryStart();
void OnJewelryFinish();

// No macro being recorded and no operation running (Delete, Start, Order
// Jewelry); Build also in editions 3 and 4 only.
bool jewelry_idle_enabled();
bool jewelry_build_enabled();
// A model, at most one item selected, not recording, and the save dialog.
bool jewelry_save_enabled();
// Idle, the order dialog, and an item collected by Build.
bool jewelry_order_enabled();
// Idle and the item code dialog.
bool jewelry_select_enabled();
