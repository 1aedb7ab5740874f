// The running measurement or mark-up of the 3D view: the points picked so
// far, their result text, and the DIMENSION records it places. Points are
// model coordinates (the view turns its clicks into them); text positions
// too. Mark-ups go into the model's dimensioning list, or, while mark-ups are
// temporary, into a list of this module that is neither saved nor undone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Measurement kinds.
enum AnnotationKind : int {
  kAnnotatePoint = 1,
  kAnnotateDistance = 2,
  kAnnotateRadius = 3,
  kAnnotateAngle = 4,
  kAnnotateMarkup = 5,
  kAnnotateModelInfo = 6,
};

// Starts a measurement of the kind; prompt gets the first prompt. 0 (prompt
// the refusal) without a model to measure; otherwise the points the kind
// needs (0 when needs_points is 0, or for model information).
int annotation_begin(int kind, std::string& prompt, int needs_points);
// Takes the next point. Negative: the points do not make a result (a circle
// through collinear points, an angle at a repeated point), start again;
// positive: the points picked so far, text the next prompt; 0: complete,
// text the result, kept for annotation_place.
int annotation_pick_point(const float point[3], std::string& text);
// Drops the last point picked; prompt gets the prompt for it again. Answers
// the points now picked.
int annotation_undo_point(std::string& prompt);
int annotation_picked_count();
// The kind of the measurement begun last (0 before any).
int annotation_current_kind();

// With a record: moves its text to text_pos (and sets the text when given).
// Without: stores the completed measurement, or a mark-up of text (attached
// to the last point picked when one was), with its text at text_pos. Answers
// the record (which may move at the next change of its list), or null.
int32_t* annotation_place(int32_t* rec, const float text_pos[3], std::string_view text);
// The text of the next mark-up (rec null) or of a record. 1, or 0 for a
// record that is not a dimension.
int annotation_set_text(int32_t* rec, std::string_view text);
// Detaches a mark-up from its point. 1, or 0 for another record.
int annotation_detach(int32_t* rec);
// The client pixel (y downwards) of a mark-up's text: of the one being moved,
// so that its box starts where it stands. The view installs the projection
// of model points into its active pane; 0 without it or for a record that is
// not a dimension.
using AnnotationProjection = void (*)(const float model[3], int window[2]);
void set_annotation_projection(AnnotationProjection projection);
int annotation_window_position(const int32_t* rec, int point[2]);
// Recounts the mark-ups after records were deleted or loaded.
void annotation_refresh();
// Whether any mark-up exists (after the last place or refresh).
int annotation_any_markups();
void annotation_clear_markups();
// Visits the shown mark-ups: the model's and the temporary ones.
void annotation_draw_list(const std::function<void(const int32_t* rec)>& draw);

// The volume of the selected triangle models, or their size and volume; empty
// when there is none.
std::string model_volume_text();
std::string model_info_text();

// Temporary mark-ups are not stored with the model. Setting answers the
// previous value; switching storage back on drops the temporary ones.
int set_markups_temporary(int temporary);
int markups_temporary();
// Option 1: radii are measured on arcs (the arc flag of new radius records).
// Setting answers the previous value.
int set_annotation_option(int option, int value);
int annotation_option(int option);

// Back to the start-up state (tests, new document).
void annotation_reset();
