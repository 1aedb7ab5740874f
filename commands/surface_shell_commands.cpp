#include "commands/surface_shell_commands.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/frame_commands.h"
#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/parting_line.h"
#include "model/ops/surface_cleanup.h"
#include "model/ops/surface_slice.h"

namespace {

constexpr int kIdsSurfSliced = 40158;

// Cut toward zero to three decimals.
double three_decimals(double v) { return std::trunc(v * 1000.0) / 1000.0; }

// The slice, its result given the source's file name and word 22 flag.
int32_t* slice_core(int32_t* rec) {
  const std::string file = entity_get_filename(rec);
  const int flag = get_record_word22_bit1(rec);
  int32_t* result = slice_surfaces(rec, GetLangTextOr(kIdsSurfSliced, "SURF Sliced").c_str());
  if (!result) return nullptr;
  set_record_word22_bit1(result, flag);
  // The buffer may grow for the file name; the pointer follows.
  std::size_t grown = 0;
  if (!file.empty()) add_filename_record(&result, model_buffer, file, &grown);
  return result;
}

// "Clean-Up": its two operations, OK and Cancel.
class CleanupSurfaceDialog : public wxDialog {
 public:
  CleanupSurfaceDialog(int discard, int split) : wxDialog(nullptr, wxID_ANY, "Clean-Up") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Clean-Up operations");
    discard_ = new wxCheckBox(box->GetStaticBox(), kDiscard, "Discard multiple/empty parts");
    split_ = new wxCheckBox(box->GetStaticBox(), kSplit, "Split cylindric parts");
    discard_->SetValue(discard != 0);
    split_->SetValue(split != 0);
    box->Add(discard_, 0, wxALL, 4);
    box->Add(split_, 0, wxALL, 4);
    top->Add(box, 0, wxEXPAND | wxALL, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
  }
  int discard() const { return discard_->GetValue() ? 1 : 0; }
  int split() const { return split_->GetValue() ? 1 : 0; }

 private:
  static constexpr int kDiscard = 31104, kSplit = 31105;
  wxCheckBox *discard_, *split_;
};

int run_cleanup_dialog(int* discard, int* split) {
  if (macro_hides_dialogs()) return 1;
  CleanupSurfaceDialog d(*discard, *split);
  if (d.ShowModal() != wxID_OK) return 0;
  *discard = d.discard();
  *split = d.split();
  return 1;
}

}  // namespace

void OnSurfaceSlice() {
  if (!current_node || !large_model_question()) return;
  int32_t* rec = model_node_entity(current_node);
  float box[6];
  if (rec && get_record_bbox3d(rec, box, 0)) {
    SliceSurfaceValues& v = slice_surface_values();
    v.bottom = three_decimals(box[2]);
    v.top = three_decimals(box[5]);
  }
  // The slice-surface page of the print preparation settings.
  if (!ShowOperationSettings(4, 1)) return;
  run_curve_command({40282, "Slice", "Sorry, surface slice operation unfinished", slice_core, "OnSurfaceSlice"});
}

void OnSurfaceOptimize() {
  set_surface_cleanup_dialog(run_cleanup_dialog);
  run_curve_command({40355, "Optimize surfaces", "Sorry, surface optimize operation unfinished",
                     [](int32_t* rec) { return cleanup_surface_group(rec); }, "OnSurfaceOptimize"});
}

void OnSurfacePartingLine() {
  run_curve_command({40271, "Parting line", "Sorry, parting line operation unfinished",
                     [](int32_t* rec) { return make_parting_line(rec); }, "OnSurfacePartingLine"});
}

bool surface_optimize_enabled() { return plain_current_single(true); }
