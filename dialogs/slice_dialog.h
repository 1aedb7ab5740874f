// "Slice nodes": a modeless dialog of the main frame in which the user
// chooses the part and the support (triangle models of the model tree) to
// slice. The choices are pick tags, so a model change forgets them; the view
// draws them marked; OK hands them to the slicing command through
// app/slice_dialog_hooks.h, Help opens the help's contents page.
#pragma once

#include <cstdint>

constexpr int IDD_SLICE_DIALOG = 10290;
constexpr int IDC_SLICE_PART = 30929;
constexpr int IDC_SLICE_SELECT_PART = 30937;
constexpr int IDC_SLICE_PART_NAME = 31078;
constexpr int IDC_SLICE_SUPPORT = 30930;
constexpr int IDC_SLICE_SELECT_SUPPORT = 30939;
constexpr int IDC_SLICE_SUPPORT_NAME = 31079;
constexpr int IDC_SLICE_OK = 31081;
constexpr int IDC_SLICE_CANCEL = 31082;
constexpr int ID_SLICE_HELP = 20009;

enum SliceRole { kSlicePart = 0, kSliceSupport = 1 };

// 0 when the record may be chosen in the role, 3 when refused: an empty
// record, a record without triangle model, a support-group record as part
// or another as support (the last two always with their message, the first
// two only with explain).
int slice_selection_check(const int32_t* rec, int role, bool explain);

// The selection check of the dialog's Select buttons: 3 when the
// document's group-level step declines, else slice_selection_check of the
// current node's record (3 without a current node); *rec gets the record
// when accepted.
int validate_slice_selection(int role, bool explain, int32_t** rec);

// The chosen part and support; null when none, or forgotten by a model
// change. The view draws them marked while the dialog is open.
int32_t* slice_chosen_part();
int32_t* slice_chosen_support();

// Fills the open entry of the hook table.
void install_slice_dialog();
