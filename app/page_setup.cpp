#include "app/page_setup.h"

#include <wx/cmndata.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <string>

#include "app/profile.h"

namespace {

constexpr const char* kSection = "Page Setup";
constexpr const char* kMarginKeys[4] = {"MarginLeft", "MarginTop", "MarginRight", "MarginBottom"};

int read_int(const char* key) {
  const std::string text = profile_get_string(kSection, key, "0");
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

PageSetupValues page_setup_load() {
  PageSetupValues v;
  v.paper = std::max(0, read_int("Paper"));
  v.width_mm = std::max(0, read_int("Width"));
  v.height_mm = std::max(0, read_int("Height"));
  v.landscape = read_int("Landscape") != 0 ? 1 : 0;
  for (int i = 0; i < 4; ++i) v.margins_mm[static_cast<std::size_t>(i)] = std::max(0, read_int(kMarginKeys[i]));
  // Margins that leave no page are none.
  const auto& m = v.margins_mm;
  if ((v.width_mm > 0 && m[0] + m[2] >= v.width_mm) || (v.height_mm > 0 && m[1] + m[3] >= v.height_mm))
    v.margins_mm = {0, 0, 0, 0};
  return v;
}

void page_setup_store(const PageSetupValues& v) {
  profile_set_string(kSection, "Paper", std::to_string(v.paper));
  profile_set_string(kSection, "Width", std::to_string(v.width_mm));
  profile_set_string(kSection, "Height", std::to_string(v.height_mm));
  profile_set_string(kSection, "Landscape", std::to_string(v.landscape));
  for (int i = 0; i < 4; ++i)
    profile_set_string(kSection, kMarginKeys[i], std::to_string(v.margins_mm[static_cast<std::size_t>(i)]));
  profile_flush();
}

void page_setup_to_data(const PageSetupValues& v, wxPageSetupDialogData* data) {
  data->EnableMargins(true);
  wxPrintData& print = data->GetPrintData();
  if (v.paper > 0) {
    print.SetPaperId(static_cast<wxPaperSize>(v.paper));
    data->SetPaperId(static_cast<wxPaperSize>(v.paper));
  }
  if (v.width_mm > 0 && v.height_mm > 0) data->SetPaperSize(wxSize(v.width_mm, v.height_mm));
  print.SetOrientation(v.landscape ? wxLANDSCAPE : wxPORTRAIT);
  data->SetMarginTopLeft(wxPoint(v.margins_mm[0], v.margins_mm[1]));
  data->SetMarginBottomRight(wxPoint(v.margins_mm[2], v.margins_mm[3]));
}

PageSetupValues page_setup_from_data(const wxPageSetupDialogData& data) {
  PageSetupValues v;
  v.paper = static_cast<int>(data.GetPaperId());
  const wxSize size = data.GetPaperSize();
  v.width_mm = std::max(0, size.x);
  v.height_mm = std::max(0, size.y);
  v.landscape = data.GetPrintData().GetOrientation() == wxLANDSCAPE ? 1 : 0;
  const wxPoint tl = data.GetMarginTopLeft(), br = data.GetMarginBottomRight();
  v.margins_mm = {std::max(0, tl.x), std::max(0, tl.y), std::max(0, br.x), std::max(0, br.y)};
  return v;
}

bool run_page_setup(wxWindow* parent) {
  wxPageSetupDialogData data;
  page_setup_to_data(page_setup_load(), &data);
  wxPageSetupDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  page_setup_store(page_setup_from_data(dialog.GetPageSetupDialogData()));
  return true;
}
