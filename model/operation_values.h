// Parameters of the mesh operations, of print preparation and of file output
// that the settings fill at start-up and that the dialogs offer as their
// starting values. The repair tool's own copies of the error filter are the
// mesh kernel's (mesh/mesh_state.h).
#pragma once

#include <string>

// Verification and repair.
struct RepairValues {
  int separate_faces = 1;              // STG_SEP_FACES
  float separate_faces_angle = 15.0f;  // STG_SEP_FACES_TOL
  float tolerance = 1.0f;              // STG_ED_REP_TOL
  int intersection_limit = 30000;      // STG_ED_INTERS_LIMIT
  int repair_gaps = 0;                 // STG_ED_REP_GAPS
  int repair_intersections = 1;        // STG_ED_REP_INTERS
  int verify_coherent = 0;             // STG_ED_VER_COHERENT
  int verify_separate_parts = 0;       // STG_ED_VER_SEP_PARTS
  int verify_repair_gaps = 1;          // STG_ED_VER_REP_GAPS
  float thin_wall_check = 0.01f;       // STG_ED_CHECK_THINWALLS
  int collect_error_lists = 1;         // STG_COLL_ERR_LISTS
  int select_command_target = 0;       // STG_ED_SEL_COMMAND_TARGET
  int error_filter = 2;                // STG_ED_ERROR_FILTER
  int error_filter_coeff = 100;        // STG_ED_ERROR_FILTER_COEFF
  int repair_type = 2;                 // STG_ED_REPAIR_TYPE
  int repair_mode = 2;                 // STG_ED_REPAIR_MODE
  int background_mode = 0;             // STG_ED_BACKGROUND_MODE
  float gap_fill_tolerance = -3.0f;    // STG_ED_GAP_FILL_TOL
  float gap_stitch_tolerance = 0.1f;   // STG_ED_GAP_STICH_TOL
  int fix_gap_fill = 1;                // STG_ED_F_GAP_FILL
  int fix_gap_stitch = 1;              // STG_ED_F_GAP_STICH
  int fix_regenerate_topology = 0;     // STG_ED_F_REGEN_TOPO
  int fix_minimize = 0;                // STG_ED_F_MINIMIZE
  int fix_intersections = 1;           // STG_ED_F_REP_INTERS
  float fill_surface_tolerance = 0.01f;      // STG_ED_FILL_SURF_TOL
  float fill_surface_area_tolerance = 1.0f;  // STG_ED_FILL_SURF_AREA_TOL
  int fix_surface_fill = 0;            // STG_ED_F_SURF_FILL
  int topology_coherent = 0;           // STG_ED_TOP_COHERENT
  int separate_parts = 0;              // STG_ED_SEP_PARTS
};

// Reduction.
struct ReductionValues {
  float max_distance = 1.0f;         // STG_RED_MAX_DIST
  float sharp_corner = 35.0f;        // STG_RED_SHARP_CORNER
  float min_angle = 10.0f;           // STG_RED_MIN_ANGLE
  int mode = 0;                      // STG_RED_MODE
  int method = 0;                    // STG_RED_METHOD
  int use_triangle_count = 0;        // STG_RED_NOF_TRIANGLES_F
  int triangle_count = 10000;        // STG_RED_NOF_TRIANGLES
  int use_edge_length = 1;           // STG_RED_EDGE_LENGTH_F
  float min_edge_length = 1.0f;      // STG_RED_MIN_EDGE_LEN
  float edge_length_coeff = 2.0f;    // STG_RED_EDGE_LEN_COEFF
  int use_max_deviation = 0;         // STG_RED_MAX_DEVIATION_F
  float max_deviation = 0.1f;        // STG_RED_MAX_DEVIATION
  int keep_surfaces = 1;             // STG_RED_KEEP_SURAFCES_F
  float open_edge_angle = 135.0f;    // STG_RED_OPEN_EDGE_ANGLE
  int keep_textures = 0;             // STG_RED_KEEP_TEXTURES_F
  float texture_edge_angle = 135.0f; // STG_RED_TEX_EDGE_ANGLE
  int keep_colours = 0;              // STG_RED_KEEP_COLORS
  float colour_edge_angle = 135.0f;  // STG_RED_COLOR_EDGE_ANGLE
  int use_max_normal_angle = 1;      // STG_RED_MAX_NRM_ANGLE_F
  float max_normal_angle = 10.0f;    // STG_RED_MAX_NRM_ANGLE
};

// Draft, offset, shelling, drop, fitting, refining, separation and slice
// repair. -1 stands for "default".
struct MeshOperationValues {
  float draft_angle = 1.0f;           // STG_PL_DRAFT_ANGLE
  int draft_interactive = 0;          // the draft command asks (not a setting)
  float offset_distance = 1.0f;       // STG_OF_DIST
  int offset_direction = 1;           // STG_OF_DIRECTION
  int offset_wireframe = 0;           // STG_OF_WIREFRAME
  int offset_round = 0;               // STG_OF_ROUND
  int offset_repair_intersections = 1;  // STG_OF_REP_INTERS
  float shell_min_distance = 3.0f;    // STG_SH_MINDIST
  float shell_accuracy = -1.0f;       // STG_SH_ACCURACY
  int shell_direction = 1;            // STG_SH_DIRECTION
  int drop_fill = 1;                  // STG_DROP_FILL
  float drop_level = 0.0f;            // STG_DROP_LEVEL
  float fit_tolerance = 0.1f;         // STG_PF_TOLERANCE
  int refine_mode = 1;                // STG_REF_MODE
  float refine_edge_length = 1.0f;    // STG_REF_EDGE_LEN
  int separate_mode = 0;              // STG_SEP_MODE
  int separate_result = 0;            // STG_SEP_RESULT
  float separate_angle = 10.0f;       // STG_SEP_ATOL
  float slice_repair_gaps = -1.0f;    // STG_ESL_GAPS
  float slice_repair_distance = -1.0f;   // STG_ESL_DIST
  float slice_repair_smoothing = -1.0f;  // STG_ESL_SMOOTHING
};

// Print preparation: connectors, boolean, drain holes, Z compensation,
// extrusion, supports, slicing and the printer platform.
struct PrintPrepValues {
  int connect_type = 1;              // STG_CONNECT_TYPE
  int connect_scale = 0;             // STG_CONNECT_SCALE
  float connect_diameter = 10.0f;    // STG_CONNECT_DIA
  float connect_length = 10.0f;      // STG_CONNECT_LEN
  int boolean_remove = 1;            // STG_BOOL_REMOVE
  float boolean_tolerance = 0.1f;    // STG_BOOL_TOLERANCE
  int drain_scale = 0;               // STG_DRAIN_SCALE
  float drain_diameter = 5.0f;       // STG_DRAIN_DIA
  float drain_thickness = 5.0f;      // STG_DRAIN_THICKNESS
  float z_compensation = 0.01f;      // STG_ZCOMPEN_VALUE
  float z_compensation_angle = 1.0f; // STG_ZCOMPEN_ANGLE
  float extrude_distance = 1.0f;     // STG_STL_EXTRUDE_DIST
  int support_type = 1;              // STG_VOLSUPP_TYPE
  int support_scale = 0;             // STG_VOLSUPP_SCALE
  int support_base = 1;              // STG_VOLSUPP_BGEN
  float support_size = 10.0f;        // STG_VOLSUPP_SIZE
  float support_base_bottom = 0.0f;  // STG_VOLSUPP_BBOTTOM
  float support_base_top = 10.0f;    // STG_VOLSUPP_BTOP
  float support_base_offset = 10.0f; // STG_VOLSUPP_BOFFSET
  float support_offset = 1.0f;       // STG_VOLSUPP_OFFSET
  float support_z_compensation = 0.1f;  // STG_VOLSUPP_ZCOMP
  int slice_reduce = 0;              // STG_STLSLICE_REDUCE
  float slice_tolerance = 0.0f;      // STG_STLSLICE_TOLERANCE
  float slice_thickness = 0.125f;    // STG_STLSLICE_THICKNESS
  float fix_slice_tolerance = 0.001f;  // STG_FIX_SLICE_TOL
  int platform_index = 0;            // STG_PLATFORM_INDEX
};

// Connector types as the connector radios order them, STG_CONNECT_TYPE's
// code of a radio (3, 4, 2; 4 for any other radio), the radio of a code (-1
// for any other code), and whether the length applies (not to the sphere).
enum ConnectorType : int { kConnectCylinder = 0, kConnectCone = 1, kConnectSphere = 2 };
int connector_type_code(int radio);
int connector_radio_of_code(int code);
bool connector_length_enabled(int radio);

// Groove measure.
struct GrooveMeasureValues {
  int projection_direction = 0;      // STG_GM_PROJ_DIR
  float projection_length = 0.0f;    // STG_GM_PROJ_LEN
  float cross_length = 10.0f;        // STG_GM_CROSS_LEN
  float cross_distance = 10.0f;      // STG_GM_CROSS_DIST
  float sample_distance = 1.0f;      // STG_GM_SAMPLE_DIST
  int sample_count = 11;             // STG_GM_NOF_SAMPLES
  std::string file_name;             // STG_GM_FILENAME
  int dependent = 0;                 // STG_GM_DEPENDENT
};

struct OperationValues {
  RepairValues repair;
  ReductionValues reduction;
  MeshOperationValues mesh;
  PrintPrepValues print;
  GrooveMeasureValues groove;
  int stl_ascii = 0;         // STG_STL_ASCII
  int stl_separate = 0;      // STG_STL_SEPARATE
  int dxf_store_targets = 0; // STG_DXF_STORETGT
  int undo_result_fit = 1;   // STG_UNDO_RESULT_FIT
};

extern OperationValues g_operation_values;
inline OperationValues& operation_values() { return g_operation_values; }

// Whether the DXF writer stores the targets of the views.
void set_dxf_store_targets(int flag);
int get_dxf_store_targets();
// Whether the view is fitted after an undo.
void pref_value_b_set(int flag);
int pref_value_b_get();

// Back to the start values.
void operation_values_reset();
