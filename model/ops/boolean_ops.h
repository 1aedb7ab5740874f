// Booleans of triangle models through the external tool meshcsg: union,
// difference, intersection into four parts, cuts and the merge of two
// surfaces after Z compensation.
//
// The operands are written to exchange files in the temporary folder, the
// tool runs on them, and every output it must write is read and checked
// before anything in the model changes: then the operands go (when asked)
// and the results come in, in one step. A failure leaves the model as it was;
// every temporary file is removed on every path out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/entity_kinds.h"

struct ModelNode;

// Operation codes of boolean_run.
enum BooleanOperation {
  BOOLEAN_UNION = 0,
  BOOLEAN_DIFFERENCE = 1,
  BOOLEAN_INTERSECT = 2,
  BOOLEAN_SPLIT = 3,
  BOOLEAN_DIFFERENCE_DETACHED = 7,
  BOOLEAN_CUT = 8,
  BOOLEAN_MERGE_SURFACES = 9,
  BOOLEAN_CUT_WHOLE = 10,
};

// Object kinds of the results.
constexpr int32_t kKindBoolean = 47;
constexpr int32_t kKindSplitCap = 54;
constexpr int32_t kKindVolume = 91;

// The operands of a run: A and B (groups or objects of the model, never the
// ROOT), or operand lists that stand for them.
struct BooleanOperands {
  int32_t* a = nullptr;
  int32_t* b = nullptr;
  ModelNode* const* list1 = nullptr;
  int count1 = 0;
  ModelNode* const* list2 = nullptr;
  int count2 = 0;
};

// Values of the split (operation 3) that the cutter dialog sets: the group
// numbers and colours of the two sides, the cut direction (0 -X, 1 -Y, 2 -Z,
// 3 +X, 4 +Y, 5 +Z; -1 from the view) and the cutter's box (min x, y, z, max
// x, y, z; taken from operand B when not set).
struct BooleanSplitValues {
  int32_t group_a = 0;
  int32_t group_b = 0;
  float colour_a[3] = {1, 0, 0};
  float colour_b[3] = {0, 0, 1};
  int cut_direction = -1;
  bool cutter_box_set = false;
  float cutter_box[6] = {};
};
BooleanSplitValues& boolean_split_values();
// The view's direction code (0 to 5) from the camera; installed by the view.
void set_view_axis_hook(int (*camera_axis)());
// The direction code: code itself when 0 to 5, else the view's (5 without
// a view).
int view_axis_direction(int code);
// The axis (0 x, 1 y, 2 z) along which the sides of a split are told, for
// the direction and the cutter box.
int split_compare_axis(int direction, const float box[6]);
// Names a model that the split left whole as the piece of its side.
void name_uncut_piece(int32_t* model, const std::string names[4]);

// The operand slots the Boolean and Connect dialogs fill while the user
// picks: shells 1 to 3 (a node and the appearance saved when it was
// highlighted), the cutter copy (owned by the cutter dialog) and two operand
// lists that stand for shells 1 and 2.
struct OperandSlot {
  ModelNode* node = nullptr;
  std::vector<Appearance> saved;
};
struct OperandSlots {
  OperandSlot shell[3];
  const int32_t* cutter_copy = nullptr;
  std::vector<ModelNode*> list1;
  std::vector<ModelNode*> list2;
};
OperandSlots& operand_slots();
// Frees the saved appearances of shells 1 and 2 (with also_shell3 of shell 3
// too) and clears those slots and the cutter copy.
void op_buffers_release(int also_shell3);
// Forgets every slot without freeing (a new document).
void operand_slots_clear();
// Applies each slot's saved appearance back to its model; shell 1's to every
// model of list 1, shell 2's to every model of list 2.
void operand_slots_restore();
// 0 when the two operand sides share a model, else 1.
int operand_lists_distinct();
// 1 when either record is the ROOT; 2 when they are the same record or the
// one of lower level holds the other among its direct children; else 0.
int record_relation(const int32_t* a, const int32_t* b);

// Runs the operation. remove: delete the operands when results exist;
// insert: insert the results into A's parent, else answer a detached copy
// (valid until the next run); the detached difference (operation 7) is a
// GROUP holding one POLYHD of kind 91. out (may be null) gets every inserted record.
// The last result, or null when nothing was made.
int32_t* boolean_run(int operation, int remove, int insert, const BooleanOperands& operands,
                     const char* suffix, std::vector<int32_t*>* out);

// 1 when the last boolean_run made nothing because the tool left a part it
// needs empty (the operands do not meet as the operation asks), else 0.
int boolean_left_empty();

// Joins the selected models one after the other with the operation (the
// command passes the union) into one model named "Multiple selection" with
// the suffix: inserted at the end of the model (insert), else a detached
// copy (valid until the next run). With remove the selected models go once
// the joined result has been read. The result, or null.
int32_t* boolean_multiple_join(int operation, int remove, int insert, const char* suffix);

// The tool's argument vector for the operation on the files a and b, written
// reversed as the flags say, into the output path.
std::vector<std::string> boolean_tool_argv(int operation, const std::string& a,
                                           const std::string& b, int reverse_a, int reverse_b,
                                           const std::string& output);
// Runs meshcsg with that vector; 1 when it exited with 0.
int boolean_tool_run(int operation, const std::filesystem::path& a, const std::filesystem::path& b,
                     int reverse_a, int reverse_b, const std::filesystem::path& output);

// The names of the results (an output with index i takes names[i]) and the
// reversal flags of the operands.
void boolean_result_names(int operation, const std::string& name_a, const std::string& name_b,
                          std::string names[4], int* reverse_a, int* reverse_b,
                          const std::string& suffix);

// The four output paths of a run with four outputs: the path without its
// extension, the index 0 to 3 and ".cvl".
std::vector<std::filesystem::path> boolean_output_paths(const std::filesystem::path& output);

// Z compensation of an exchange file by the repair tool ("-5"); 1 when it
// exited with 0.
int z_compensation_run(const std::filesystem::path& input, const std::filesystem::path& output);

// Reads one exchange file into a new triangle model (ICKTXT group) in out;
// split_faces: separate faces by the settings' angle. 1 with out empty for an
// empty file (an empty part); 0 when the file is missing or unreadable.
// Replaceable; the default reads through tri_exchange_read.
using ExchangeModelReader = int (*)(const std::filesystem::path& path, std::vector<int32_t>* out,
                                    int split_faces);
extern ExchangeModelReader exchange_file_to_model;
// The same as a GROUP holding one POLYHD of FACE records (no topology).
int exchange_file_to_records(const std::filesystem::path& path, std::vector<int32_t>* out);
int exchange_file_to_group(const std::filesystem::path& path, std::vector<int32_t>* out,
                           int split_faces);
