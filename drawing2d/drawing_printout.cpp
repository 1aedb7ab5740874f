#include "drawing2d/drawing_printout.h"

#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/print.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/print_drawing.h"

namespace {

// The printout's device context as the print sink.
class DcPrintSink : public PrintSink {
 public:
  // The page of the device context, or the one given.
  explicit DcPrintSink(wxDC& dc) : dc_(dc) {
    const wxSize px = dc_.GetSize(), mm = dc_.GetSizeMM();
    page_[0] = px.x;
    page_[1] = px.y;
    page_[2] = mm.x;
    page_[3] = mm.y;
  }
  void page_size(double* width_px, double* height_px, double* width_mm,
                 double* height_mm) override {
    *width_px = page_[0];
    *height_px = page_[1];
    *width_mm = page_[2];
    *height_mm = page_[3];
  }
  // The printout runs the document and the page.
  void begin_document(const std::string&) override {}
  void begin_page() override {}
  void end_page() override {}
  void end_document() override {}
  void set_pen(const PrintPen& p) override {
    dc_.SetPen(wxPen(wxColour(static_cast<unsigned char>(p.red), static_cast<unsigned char>(p.green),
                              static_cast<unsigned char>(p.blue)),
                     p.width, wxPENSTYLE_SOLID));
  }
  void set_brush(const PrintBrush& b) override {
    dc_.SetBrush(wxBrush(wxColour(static_cast<unsigned char>(b.red), static_cast<unsigned char>(b.green),
                                  static_cast<unsigned char>(b.blue)),
                         wxBRUSHSTYLE_SOLID));
  }
  void segment(int x0, int y0, int x1, int y1) override { dc_.DrawLine(x0, y0, x1, y1); }
  void polygon(const std::vector<int>& xy) override {
    std::vector<wxPoint> p;
    p.reserve(xy.size() / 2);
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) p.emplace_back(xy[i], xy[i + 1]);
    dc_.DrawPolygon(static_cast<int>(p.size()), p.data());
  }

 private:
  wxDC& dc_;
  double page_[4];
};

class DrawingPrintout : public wxPrintout {
 public:
  DrawingPrintout() : wxPrintout("2D drawing") {}
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (page != 1 || !dc) return false;
    DcPrintSink sink(*dc);
    printed_ = print_drawing(&sink) == 1;
    return printed_;
  }
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override {
    *min_page = *max_page = *from = *to = 1;
  }
  bool printed() const { return printed_; }

 private:
  bool printed_ = false;
};

wxPaperSize paper_id(int size) {
  switch (size) {
    case 0: return wxPAPER_A0;
    case 1: return wxPAPER_A1;
    case 2: return wxPAPER_A2;
    case 3: return wxPAPER_A3;
    default: return wxPAPER_A4;
  }
}

// A GTK print context's cairo surface as the print sink: the lines of one
// pen gathered into one path, stroked when the pen changes, a polygon comes
// or the page ends. A device pixel is the square from (x, y) to (x + 1,
// y + 1), as on a printer's device context: lines run through its centre, so
// the stroke on the last pixel (where the sheet's lower right lands) stays
// on the page.
class CairoPrintSink : public PrintSink {
 public:
  CairoPrintSink(cairo_t* cr, double width_px, double height_px, double width_mm, double height_mm)
      : cr_(cr), page_{width_px, height_px, width_mm, height_mm} {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  }
  ~CairoPrintSink() override { Stroke(); }
  void page_size(double* width_px, double* height_px, double* width_mm,
                 double* height_mm) override {
    *width_px = page_[0];
    *height_px = page_[1];
    *width_mm = page_[2];
    *height_mm = page_[3];
  }
  void begin_document(const std::string&) override {}
  void begin_page() override {}
  void end_page() override { Stroke(); }
  void end_document() override {}
  void set_pen(const PrintPen& p) override {
    if (have_pen_ && p == pen_) return;
    Stroke();
    pen_ = p;
    have_pen_ = true;
  }
  void set_brush(const PrintBrush& b) override { brush_ = b; }
  void segment(int x0, int y0, int x1, int y1) override {
    cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
    pending_ = true;
  }
  void polygon(const std::vector<int>& xy) override {
    Stroke();
    if (xy.size() < 6) return;
    cairo_move_to(cr_, xy[0] + 0.5, xy[1] + 0.5);
    for (std::size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr_, xy[i] + 0.5, xy[i + 1] + 0.5);
    cairo_close_path(cr_);
    cairo_set_source_rgb(cr_, brush_.red / 255.0, brush_.green / 255.0, brush_.blue / 255.0);
    cairo_fill_preserve(cr_);
    Source();
    cairo_stroke(cr_);
  }

 private:
  void Source() {
    cairo_set_source_rgb(cr_, pen_.red / 255.0, pen_.green / 255.0, pen_.blue / 255.0);
    cairo_set_line_width(cr_, std::max(pen_.width, 1));
  }
  void Stroke() {
    if (!pending_) return;
    Source();
    cairo_stroke(cr_);
    pending_ = false;
  }

  cairo_t* cr_;
  double page_[4];
  PrintPen pen_;
  PrintBrush brush_;
  bool have_pen_ = false, pending_ = false;
};

// Device pixels of a page printed to a file: one a point, so that the PDF
// holds whole numbers.
constexpr double kFileDpi = 72.0;

struct ExportRun {
  bool printed = false;
};

void export_begin(GtkPrintOperation* op, GtkPrintContext*, gpointer) {
  gtk_print_operation_set_n_pages(op, 1);
}

// The page on the print context's cairo surface, in pixels of kFileDpi.
void export_page(GtkPrintOperation*, GtkPrintContext* context, gint, gpointer data) {
  auto* run = static_cast<ExportRun*>(data);
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  const double width_pt = gtk_print_context_get_width(context);
  const double height_pt = gtk_print_context_get_height(context);
  const double f = 72.0 / kFileDpi;
  cairo_save(cr);
  cairo_scale(cr, f, f);
  {
    CairoPrintSink sink(cr, width_pt / f, height_pt / f, width_pt * 25.4 / 72.0,
                        height_pt * 25.4 / 72.0);
    run->printed = print_drawing(&sink) == 1;
  }
  cairo_restore(cr);
}

GtkPaperSize* gtk_paper(int size) {
  static const char* const kNames[] = {GTK_PAPER_NAME_A3, GTK_PAPER_NAME_A4};
  if (size == 3 || size == 4) return gtk_paper_size_new(kNames[size - 3]);
  // A0 to A2 as ISO sizes.
  static const char* const kIso[] = {"iso_a0", "iso_a1", "iso_a2"};
  return gtk_paper_size_new(kIso[std::max(0, std::min(size, 2))]);
}

// The drawing written to a PDF file by GTK's printing, without a dialog.
int export_pdf(const std::string& path, std::string* error) {
  GtkPrintOperation* op = gtk_print_operation_new();
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper(get_paper_size());
  gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
  gtk_print_operation_set_default_page_setup(op, setup);
  gtk_print_operation_set_use_full_page(op, TRUE);
  gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
  gtk_print_operation_set_job_name(op, "2D drawing");
  gtk_print_operation_set_export_filename(op, path.c_str());
  ExportRun run;
  g_signal_connect(op, "begin-print", G_CALLBACK(export_begin), nullptr);
  g_signal_connect(op, "draw-page", G_CALLBACK(export_page), &run);
  GError* gerror = nullptr;
  const GtkPrintOperationResult r =
      gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_EXPORT, nullptr, &gerror);
  if (gerror) {
    if (error) *error = std::string("The drawing could not be printed: ") + gerror->message;
    g_error_free(gerror);
  }
  gtk_paper_size_free(paper);
  g_object_unref(setup);
  g_object_unref(op);
  if (r == GTK_PRINT_OPERATION_RESULT_APPLY && run.printed) return 1;
  if (error && error->empty()) *error = "The drawing could not be printed.";
  return -1;
}

}  // namespace

int print_drawing_on_printer(bool prompt, const std::string& pdf_path, std::string* error) {
  if (!prompt && !pdf_path.empty()) return export_pdf(pdf_path, error);
  wxPrintData data;
  data.SetPaperId(paper_id(get_paper_size()));
  data.SetOrientation(wxLANDSCAPE);
  if (!pdf_path.empty()) {
    // GTK's file backend.
    data.SetPrinterName("Print to File");
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(wxString::FromUTF8(pdf_path));
  }
  wxPrintDialogData dialog_data(data);
  dialog_data.SetMinPage(1);
  dialog_data.SetMaxPage(1);
  dialog_data.SetFromPage(1);
  dialog_data.SetToPage(1);
  dialog_data.EnablePageNumbers(false);
  dialog_data.EnableSelection(false);
  dialog_data.EnablePrintToFile(pdf_path.empty() ? false : true);
  wxPrinter printer(&dialog_data);
  DrawingPrintout printout;
  const bool ok = printer.Print(nullptr, &printout, prompt);
  if (ok && printout.printed()) return 1;
  if (wxPrinter::GetLastError() == wxPRINTER_CANCELLED) return 0;
  if (error) *error = "The drawing could not be printed.";
  return -1;
}

int print_drawing_to_pdf_standalone(const char* argv0, const std::string& pdf_path, std::string* error) {
  // GTK alone prints to a file; the toolkit sees the program's name alone.
  int argc = 1;
  char* args[] = {const_cast<char*>(argv0), nullptr};
  char** argv = args;
  if (!gtk_init_check(&argc, &argv)) {
    if (error) *error = "no display";
    return -1;
  }
  return export_pdf(pdf_path, error);
}

// The entry of the print module that programs without the toolkit load (the
// drawing's state is the loading program's).
extern "C" int rv_print_drawing_pdf(const char* argv0, const char* pdf_path, char* error,
                                    unsigned long error_size) {
  std::string e;
  const int printed = print_drawing_to_pdf_standalone(argv0, pdf_path, &e);
  if (error && error_size) std::snprintf(error, error_size, "%s", e.c_str());
  return printed;
}
