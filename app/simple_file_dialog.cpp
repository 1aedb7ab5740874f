#include "app/simple_file_dialog.h"

#include <gtk/gtk.h>
#include <wx/filedlgcustomize.h>
#include <wx/timer.h>

#include "app/file_dialog.h"

namespace {

// The patterns of row `index` (from 1), or empty.
std::string filter_patterns(const std::string& filter, int index) {
  const std::vector<FilterRow> rows = filter_rows(filter);
  if (index < 1 || index > static_cast<int>(rows.size())) return {};
  return rows[static_cast<std::size_t>(index - 1)].patterns;
}

}  // namespace

JpegOutputHooks& jpeg_output_hooks() {
  static JpegOutputHooks hooks;
  return hooks;
}

std::string filter_extension(const std::string& filter, int index) {
  const std::string patterns = filter_patterns(filter, index);
  const std::size_t star = patterns.find('*');
  if (star == std::string::npos) return {};
  std::string ext = patterns.substr(star + 1);
  if (const std::size_t semi = ext.find(';'); semi != std::string::npos) ext.resize(semi);
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  if (ext.size() < 2 || ext[0] != '.' || ext.find_first_of("*? ", 1) != std::string::npos) return {};
  return ext;
}

std::string name_for_filter(const std::string& name, const std::string& filter, int index) {
  const std::string ext = filter_extension(filter, index);
  if (ext.empty() || name.empty()) return name;
  std::string base = name;
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  return base + ext;
}

// Follows the filter the shown dialog has: GTK does not always tell a hook
// of a change, so a timer asks a few times a second as well.
class CSimpleFileDialog::Follower : public wxFileDialogCustomizeHook {
 public:
  explicit Follower(CSimpleFileDialog& dialog) : dialog_(dialog) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (dialog_.IsShown()) UpdateCustomControls();
    });
  }
  void AddCustomControls(wxFileDialogCustomize&) override { timer_.Start(150); }
  void UpdateCustomControls() override {
    int row = dialog_.GetCurrentlySelectedFilterIndex();
    if (row == wxNOT_FOUND) row = dialog_.GetFilterIndex();
    if (row == shown_) return;
    const bool first = shown_ == kNone;
    shown_ = row;
    if (!first) dialog_.OnFilterShown(row + 1);
  }
  void TransferDataFromCustomControls() override { timer_.Stop(); }
  void Reset() { shown_ = kNone; }

 private:
  static constexpr int kNone = -2;
  CSimpleFileDialog& dialog_;
  wxTimer timer_;
  int shown_ = kNone;
};

CSimpleFileDialog::CSimpleFileDialog(bool open, const std::string& default_extension, const std::string& file_name,
                                     long flags, const std::string& filter, wxWindow* parent)
    : wxFileDialog(parent, open ? "Open" : "Save As", "", wxString::FromUTF8(file_name), toolkit_filter(filter),
                   flags | (open ? wxFD_OPEN : wxFD_SAVE)),
      filter_text(filter),
      follower_(std::make_unique<Follower>(*this)) {
  (void)default_extension;
  SetCustomizeHook(*follower_);
}

CSimpleFileDialog::~CSimpleFileDialog() = default;

int CSimpleFileDialog::JpegFlag() const {
  const JpegOutputHooks& h = jpeg_output_hooks();
  return h.flag ? h.flag() : jpeg_flag_;
}

std::string CSimpleFileDialog::TypedName() const {
  GtkWidget* w = GetHandle();
  if (!w || !GTK_IS_FILE_CHOOSER(w)) return GetFilename().utf8_string();
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(w));
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

void CSimpleFileDialog::SetTypedName(const std::string& name) {
  GtkWidget* w = GetHandle();
  if (w && GTK_IS_FILE_CHOOSER(w)) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), name.c_str());
  SetFilename(wxString::FromUTF8(name));
}

void CSimpleFileDialog::OnFilterShown(int index_from_1) {
  if (!HasFdFlag(wxFD_SAVE)) return;
  std::string typed = TypedName();
  // The name field holds at most 256 characters of the typed name.
  if (typed.size() > 256) typed.resize(256);
  const std::string renamed = name_for_filter(typed, filter_text, index_from_1);
  if (renamed != typed) SetTypedName(renamed);
  const int jpeg = filter_extension(filter_text, index_from_1) == ".jpg" ? 1 : 0;
  jpeg_flag_ = jpeg;
  if (jpeg_output_hooks().set_flag) jpeg_output_hooks().set_flag(jpeg);
}

int CSimpleFileDialog::ShowModal() {
  for (;;) {
    follower_->Reset();
    const int answer = wxFileDialog::ShowModal();
    if (answer != wxID_OK || !HasFdFlag(wxFD_SAVE) || !JpegFlag()) return answer;
    const JpegOutputHooks& h = jpeg_output_hooks();
    if (!h.ask_quality || h.ask_quality(GetParent())) return answer;
    // Cancel in the quality question: back to the file dialog, at its choice.
    SetPath(GetPath());
  }
}
