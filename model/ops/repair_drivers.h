// Verify and Repair of triangle models with the linked-in repair tool.
//
// meshmend_argv_build turns the settings into the tool's argument vector
// (asking the tolerance questions first); verify_repair_shells runs the tool
// in-process on one model or several together and appends the result groups
// to the model; verify_repair_each_shell runs it once per model;
// analyze_model is the quick verification of the Analyze command and
// repair_result_groups repairs the groups a verification left. Each result
// group gets the history of its source, the error filter and repair type used,
// and its status from a recount of its error flags.
//
// The numbers in the vector are written with six decimals in the C locale,
// whatever the program's locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Values of the runs that are no settings: the Repair Shells preference page
// edits the first two, Remove Self-intersections sets the third for one run.
struct RepairRunValues {
  double overlap_normal_limit = 1.0;   // degrees, 0 to 20
  double error_distance_coeff = 10.0;  // 0 to 1,000,000
  int cut_self_intersections = 0;
};
RepairRunValues& repair_run_values();

// The repair's gap settings (fill and its tolerance, stitch and its
// tolerance) and the self-cut switch as they stand now, put back when the
// scope ends, however it ends.
class RepairGapSettingsKept {
 public:
  RepairGapSettingsKept();
  ~RepairGapSettingsKept();
  RepairGapSettingsKept(const RepairGapSettingsKept&) = delete;
  RepairGapSettingsKept& operator=(const RepairGapSettingsKept&) = delete;

 private:
  int fill_ = 0;
  int stitch_ = 0;
  int cut_ = 0;
  float fill_tolerance_ = 0.0f;
  float stitch_tolerance_ = 0.0f;
};

// The gap settings for the repair of a joined or extruded result: gap
// filling off when the sources held closed polygons, else on with the
// tolerance -3; the stitch tolerance the result's size (left when it has
// none).
void set_join_gap_settings(int32_t* result, bool closed_polygons);

// Operations of the argument vector.
enum MeshmendOperation {
  MESHMEND_VERIFY = 0,
  MESHMEND_REPAIR = 1,
  MESHMEND_AUTO_REPAIR = 2,
  MESHMEND_Z_COMPENSATION = 3,
  MESHMEND_SURFACE_REPAIR = 4,
  MESHMEND_GAP_EXTRUSION = 5,
};

// Output files of a run: the result model, the report and the error triangles.
struct MeshmendOutputs {
  std::string result;
  std::string report;
  std::string errors;
};

// The vector last built: "meshmend" and the options (no terminating null).
const std::vector<std::string>& meshmend_argv();

// Builds the vector for the operation on entity (or, with a list, on the
// listed models). Sets the model size and point tolerance, the minimum error
// tolerance and the tools' RV_MESHMEND. With run_now the tool program runs
// on the vector and its outcome is answered. 1 when built (and run); 0 when
// the user declined a question, the operation is not one this builder knows,
// or the tool failed.
int meshmend_argv_build(int32_t* entity, const std::string& input, const MeshmendOutputs& outputs,
                        int no_questions, int operation, int forced_type, int run_now,
                        int32_t* const* list, int count);

// What verify_repair_shells processes and how.
struct RepairRunRequest {
  int32_t* entity = nullptr;     // the model (or the place of the snapshot and name with a list)
  int delete_sources = 0;        // delete the processed models
  int mode = 0;                  // 0 Verify, 1 Repair
  int forced_type = 0;           // 0 normal; else the run sets the stitch tolerance
  int refresh_tree = 0;          // report deletions to the model tree
  const char* name_suffix = "";  // of the result groups' names
  int32_t* const* list = nullptr;  // when given, these models are processed together
  int count = 0;
};

// Runs the tool in-process. The first result group; the model's ROOT when
// the run ended after it began without a group (also when a question was
// declined); null when the tool could not start its run or the topology
// could not be built. The models are deleted once their triangles are taken:
// a run stopped after that leaves neither them nor a result (the commands put
// the model back). A Verify leaves the triangles as they were and counts
// every error its check finds (error filter 1, full rule set, stored in
// words 76 and 79), whatever the settings' filter.
int32_t* verify_repair_shells(const RepairRunRequest& request);

// Seconds of the parts of the in-process runs since the last Verify or
// Repair began (verify_repair_shells, verify_repair_each_shell; several
// runs add up): the triangles taken in and their sources deleted, the
// topology, the check or repair, the result groups written with their
// history and status, the run freed and the results' records stamped.
struct RepairRunTimes {
  double input = 0, topology = 0, check = 0, output = 0, finish = 0;
};
const RepairRunTimes& last_repair_run_times();

// One run per listed model (the questions only before the first). The last
// run's first result group (ROOT when it made none); null when the tool
// could not start its run for a model.
int32_t* verify_repair_each_shell(int32_t* const* list, int count, int delete_sources, int mode,
                                  const char* suffix);

// Verifies one group quickly and replaces it by its analysed result; the
// result group or null.
int32_t* analyze_model(int32_t* group, int flag);

// Repairs, one at a time, the closed triangle models among ROOT's children
// from the last down to position index (the special groups "MAT", "SCENE"
// and "DIMENS" not counted); the last result or null. *replaced (may be
// null) gets the number of groups replaced: their results are the ROOT's
// last children.
int32_t* repair_result_groups(int32_t* first_group, const char* name_suffix, int index,
                              int* replaced = nullptr);

// 1 when gap filling, stitching, minimizing, the triangle-error check and the
// cutting of self-intersections are all off.
int repair_options_all_off();

// Services of the layers above and beside the drivers; each may be null.
struct RepairDriverHooks {
  // The document's report of a changed or new entity to the model tree.
  void (*changes_to_model_tree)(int32_t* entity) = nullptr;
  // Frees the located-errors list of the error locator.
  void (*error_locate_list_free)() = nullptr;
  // Holds (1) or releases (0) the drawing of the scene.
  void (*scene_draw_hold)(int hold) = nullptr;
};
RepairDriverHooks& repair_driver_hooks();

// Tests: the values, hooks and the vector back to their start.
void repair_drivers_reset();
