// Page setup of printing: the toolkit's page setup dialog with margins, its
// paper, orientation and margins kept in the profile between runs. GTK's
// dialog has no sample page of its own to draw into, so it shows no image.
#pragma once

#include <array>

class wxPageSetupDialogData;
class wxWindow;

struct PageSetupValues {
  int paper = 0;                     // the toolkit's paper id; 0 none chosen
  int width_mm = 0, height_mm = 0;   // paper size; 0 until a setup was made
  int landscape = 0;
  std::array<int, 4> margins_mm{};   // left, top, right, bottom
};

// The values the profile keeps (zeros when it keeps none; margins beyond
// the paper or negative are taken as 0).
PageSetupValues page_setup_load();
void page_setup_store(const PageSetupValues& values);

// Between the values and the dialog's data.
void page_setup_to_data(const PageSetupValues& values, wxPageSetupDialogData* data);
PageSetupValues page_setup_from_data(const wxPageSetupDialogData& data);

// File > Page Setup: the dialog preset from the profile; OK stores its
// values, Cancel keeps the old ones. true for OK.
bool run_page_setup(wxWindow* parent);
