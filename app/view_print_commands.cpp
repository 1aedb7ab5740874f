#include "app/view_print_commands.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/cmndata.h>
#include <wx/dataobj.h>
#include <wx/datetime.h>
#include <wx/dc.h>
#include <wx/docview.h>
#include <wx/image.h>
#include <wx/print.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/display_colors.h"
#include "app/macros.h"
#include "app/page_setup.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/status_texts.h"
#include "app/value_dialog_hooks.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "view/curve_display.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_print.h"

namespace {

constexpr int kPrintDotsPerInch = 300;

wxWindow* top_window() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// The application's printer.
wxPrintData& app_print_data() {
  static wxPrintData data = [] {
    // 300 dots an inch unless a printer asks otherwise: the picture is
    // converted to the printed size in device pixels.
    wxPrintData d;
    d.SetQuality(kPrintDotsPerInch);
    return d;
  }();
  return data;
}

// The page setup's paper and orientation on the printer; the paper and
// margins for the layout (none chosen: the page, margins 0).
void apply_page_setup() {
  const PageSetupValues v = page_setup_load();
  wxPrintData& data = app_print_data();
  if (v.paper > 0) data.SetPaperId(static_cast<wxPaperSize>(v.paper));
  if (v.width_mm > 0 && v.height_mm > 0) {
    if (v.paper <= 0) data.SetPaperSize(wxSize(v.width_mm, v.height_mm));
    data.SetOrientation(v.landscape ? wxLANDSCAPE : wxPORTRAIT);
  }
  PrintState& s = print_state();
  if (v.width_mm > 0 && v.height_mm > 0) {
    s.paper_size = {v.width_mm, v.height_mm};
    s.page_margins = v.margins_mm;
  } else {
    s.paper_size = {0, 0};
    s.page_margins = {0, 0, 0, 0};
  }
}

std::string document_title() {
  wxDocument* doc = get_active_document();
  if (!doc) return {};
  const wxString title = doc->GetTitle();
  return (title.empty() ? doc->GetUserReadableName() : title).utf8_string();
}

wxImage to_wx_image(const PrintImage& p) {
  wxImage image(p.width, p.height, false);
  unsigned char* d = image.GetData();
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) d[3 * i + k] = p.pixels[i * p.channels + (p.channels == 3 ? k : 0)];
  return image;
}

// A font whose lines are height logical units high on the DC, measured on
// it.
void set_caption_font(wxDC& dc, int height) {
  wxFont font(wxFontInfo(12).Family(wxFONTFAMILY_SWISS));
  dc.SetFont(font);
  const int measured = dc.GetCharHeight();
  if (measured > 0) font.SetFractionalPointSize(std::max(0.5, 12.0 * height / measured));
  dc.SetFont(font);
}

class DcPage : public PrintPage {
 public:
  explicit DcPage(wxDC& dc) : dc_(dc) {}
  void put_image(int x, int y, const PrintImage& image) override {
    dc_.DrawBitmap(wxBitmap(to_wx_image(image)), x, y);
  }
  void put_text(int x, int y, int height, const std::string& text) override {
    set_caption_font(dc_, height);
    dc_.SetTextForeground(*wxBLACK);
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc_.DrawText(wxString::FromUTF8(text), x, y);
  }

 private:
  wxDC& dc_;
};

// Logical units of the DC made the page's pixels: the preview's DC is the
// size of the page on the screen.
void scale_to_page(wxDC& dc, int pw, int ph) {
  int w = 0, h = 0;
  dc.GetSize(&w, &h);
  if (pw > 0 && ph > 0 && w > 0 && h > 0 && (w != pw || h != ph))
    dc.SetUserScale(static_cast<double>(w) / pw, static_cast<double>(h) / ph);
}

// The view's picture on one page.
class ViewPrintout : public wxPrintout {
 public:
  ViewPrintout(const PrintImage& bitmap, std::string title)
      : wxPrintout(wxString::FromUTF8(title)), bitmap_(bitmap), title_(std::move(title)) {}
  void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override {
    *min_page = *max_page = *from = *to = 1;
  }
  bool HasPage(int page) override { return page == 1; }
  void OnBeginPrinting() override { print_state().caption_height = 75; }
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (!dc) return false;
    PrintPageJob job;
    job.page = page;
    job.grey = dc->GetDepth() == 1;
    GetPageSizePixels(&job.page_width, &job.page_height);
    scale_to_page(*dc, job.page_width, job.page_height);
    job.title = title_;
    job.date = wxDateTime::Now().Format("%c").utf8_string();
    DcPage target(*dc);
    print_view_page(print_state(), bitmap_, job, target);
    return true;
  }

 private:
  const PrintImage& bitmap_;
  std::string title_;
};

PrintImage print_bitmap() {
  int use = 1;
  settings_get_int(stg::STG_PRINT_USEBKGCOLOR, use);
  std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
  read_color_setting(stg::STG_PRINT_BKGCOLOR, 3, colour.data());
  PrintImage bitmap;
  PreparePrintBitmap(use != 0, colour, &bitmap);
  return bitmap;
}

// The print bitmap, kept while a preview window shows it.
PrintImage& preview_bitmap() {
  static PrintImage b;
  return b;
}

}  // namespace

bool print_view_enabled() { return get_active_view() != nullptr && GetOperationStatus() == 0; }

void OnFilePrint() {
  apply_page_setup();
  const PrintImage bitmap = print_bitmap();
  wxPrintDialogData dialog_data(app_print_data());
  wxPrinter printer(&dialog_data);
  ViewPrintout printout(bitmap, document_title());
  if (printer.Print(top_window(), &printout, true)) {
    app_print_data() = printer.GetPrintDialogData().GetPrintData();
    SetStatusText("The view was printed.");
  }
}

void OnFilePrintPreview() {
  apply_page_setup();
  PrintState& s = print_state();
  s.in_print_preview = 1;
  preview_bitmap() = print_bitmap();
  const std::string title = document_title();
  wxPrintDialogData dialog_data(app_print_data());
  auto* preview = new wxPrintPreview(new ViewPrintout(preview_bitmap(), title),
                                     new ViewPrintout(preview_bitmap(), title), &dialog_data);
  if (!preview->IsOk()) {
    delete preview;
    s.in_print_preview = 0;
    MsgBoxOk("The print preview could not be made: no printer is set up.");
    return;
  }
  auto* frame = new wxPreviewFrame(preview, top_window(), "Print Preview", wxDefaultPosition, wxSize(900, 700));
  frame->Initialize();
  frame->Show();
  s.in_print_preview = 0;
}

bool copy_image_enabled() { return macro_recording == 0 && current_node != nullptr && GetOperationStatus() == 0; }

void OnCopyImage() {
  const PrintImage image = read_view_image(false, {});
  if (image.empty()) return;
  // Clipboard failures are not reported: the command ends normally.
  if (!wxTheClipboard->Open()) return;
  wxTheClipboard->Clear();
  const bool ok = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(to_wx_image(image))));
  wxTheClipboard->Close();
  if (ok) {
    const std::string text = "The view's image (" + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + ") is on the clipboard.";
    SetStatusText(text.c_str());
  }
}

// ---- Curves -----------------------------------------------------------------

namespace {

struct CurveLines {
  std::vector<std::vector<std::array<double, 2>>> lines;
  double lo[2] = {0, 0}, hi[2] = {0, 0};
};

CurveLines model_curve_lines() {
  CurveLines c;
  bool first = true;
  for_each_shown_curve(nullptr, [&](int32_t* curve) {
    const std::vector<float>& p = cached_curve_points(curve);
    if (p.size() < 6) return;
    std::vector<std::array<double, 2>> line;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
      const double x = p[i], y = p[i + 1];
      line.push_back({x, y});
      if (first) {
        c.lo[0] = c.hi[0] = x;
        c.lo[1] = c.hi[1] = y;
        first = false;
      }
      c.lo[0] = std::min(c.lo[0], x);
      c.lo[1] = std::min(c.lo[1], y);
      c.hi[0] = std::max(c.hi[0], x);
      c.hi[1] = std::max(c.hi[1], y);
    }
    if (curve_display_closed(curve)) line.push_back(line.front());
    c.lines.push_back(std::move(line));
  });
  return c;
}

class CurvePrintout : public wxPrintout {
 public:
  CurvePrintout(const CurveLines& lines, int mode, double scale, std::string title)
      : wxPrintout(wxString::FromUTF8(title)), lines_(lines), mode_(mode), scale_(scale) {}
  void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override {
    *min_page = *max_page = *from = *to = 1;
  }
  bool HasPage(int page) override { return page == 1; }
  bool OnPrintPage(int) override {
    wxDC* dc = GetDC();
    if (!dc) return false;
    int pw = 0, ph = 0, mw = 0, mh = 0;
    GetPageSizePixels(&pw, &ph);
    GetPageSizeMM(&mw, &mh);
    scale_to_page(*dc, pw, ph);
    if (pw < 1 || ph < 1 || mw < 1 || mh < 1) return false;
    const PrintState& s = print_state();
    const double kx = static_cast<double>(pw) / mw, ky = static_cast<double>(ph) / mh;
    const auto& m = s.page_margins;
    const bool mm = s.paper_size[0] > 0;
    const PrintRect area{static_cast<int>(mm ? m[0] * kx : 0), static_cast<int>(mm ? m[1] * ky : 0),
                         pw - static_cast<int>(mm ? m[2] * kx : 0), ph - static_cast<int>(mm ? m[3] * ky : 0)};
    CurvePageMap map;
    if (!curve_page_map(lines_.lo, lines_.hi, mode_, scale_, area, kx, &map)) return false;
    dc->SetPen(wxPen(*wxBLACK, std::max(1, static_cast<int>(kx * 0.25))));
    for (const auto& line : lines_.lines) {
      std::vector<wxPoint> points;
      points.reserve(line.size());
      for (const auto& p : line)
        points.emplace_back(static_cast<int>(std::lround(map.ox + map.k * p[0])),
                            static_cast<int>(std::lround(map.oy - map.k * p[1])));
      if (points.size() >= 2) dc->DrawLines(static_cast<int>(points.size()), points.data());
    }
    return true;
  }

 private:
  const CurveLines& lines_;
  int mode_;
  double scale_;
};

}  // namespace

int print_curves(wxWindow* parent, int mode, double scale) {
  const CurveLines lines = model_curve_lines();
  if (lines.lines.empty()) {
    MsgBoxOk("The model has no curves to print.");
    return 0;
  }
  apply_page_setup();
  wxPrintDialogData dialog_data(app_print_data());
  wxPrinter printer(&dialog_data);
  CurvePrintout printout(lines, mode, scale, document_title());
  if (!printer.Print(parent, &printout, true)) return 0;
  app_print_data() = printer.GetPrintDialogData().GetPrintData();
  return 1;
}

bool print_curves_enabled() {
  return view_panes().four_view == 0 && macro_recording == 0 && current_node != nullptr &&
         value_dialog_hooks().curve_print_scale != nullptr;
}

void OnPrintCurves() {
  CurvePrintScale& remembered = value_dialog_memory().print_scale;
  CurvePrintScale choice = remembered;
  if (!value_dialog_hooks().curve_print_scale || !value_dialog_hooks().curve_print_scale(&choice)) return;
  remembered = choice;
  double factor = 1;
  if (choice.mode == kPrintFitPage || choice.mode == kPrintRealSize) factor = 1;
  else if (!curve_print_scale_factor(choice, &factor)) return;
  print_curves(top_window(), choice.mode, factor);
}
