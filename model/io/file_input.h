// The file input dispatcher: one entry that reads any model file into
// records, by the file's type.
//
// Native files and meshes land in work_buffer (an ICKTXT group holding the
// new mesh context for STL); merge_input_into_model (model/io/input_merge.h)
// then puts them into the model. Readers of types this edition does not read
// yet answer "not available" and read nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/sealed_file.h"

struct StlReadFault;

// Type codes of file_type_from_name.
enum FileType : int {
  FT_NONE = 0, FT_NATIVE = 1, FT_NATIVE_SEALED = 2, FT_VDA = 3, FT_IGES = 4, FT_STL = 5,
  FT_CLI = 6, FT_SLI = 7, FT_SSL = 8, FT_SLC = 9, FT_PAR = 10, FT_CATIA = 11, FT_DXF = 12,
  FT_UG = 13, FT_PROE = 14, FT_STEP = 15, FT_CATIA5 = 16, FT_NASTRAN = 17, FT_OBJ = 18,
  FT_NATIVE_SEALED2 = 19, FT_3DM = 20, FT_XYZ = 21, FT_VRML = 22, FT_QNR = 23,
  FT_NATIVE_SIBLING = 25,
};

// Result codes that processfile reports (the input kind of the merge).
enum InputResult : int {
  IR_NONE = 0, IR_MESH = 1, IR_CALLER = 3, IR_NATIVE = 4, IR_VDA = 6, IR_IGES = 7,
  IR_SLICES = 9, IR_SLICES_FLAG = 10, IR_CATIA = 11, IR_DXF = 12, IR_UG = 13, IR_PROE = 14,
  IR_STEP = 15, IR_CATIA5 = 16, IR_VRML = 17, IR_QNR = 18,
};

// Length unit codes.
enum UnitCode : int {
  UNIT_UNDEF = 0, UNIT_MICRON = 1, UNIT_MIL = 2, UNIT_MM = 3, UNIT_CM = 4, UNIT_INCH = 5,
  UNIT_M = 6, UNIT_KM = 7,
};

// Type of the filter chosen in the open dialog (0: none), set by the
// document for one open.
extern int chosen_file_type;
// The model's unit code, set by every read.
extern int model_units;
// Where the records of the last read begin.
extern int32_t* last_input_record;
// Set when the user pressed Stop during an input.
extern int input_stopped;
// STL unit guess from the model's extent (on at start).
extern int guess_stl_units;
// Password of enciphered native files; wiped after every read.
extern SecretText password_text;

// STL options of the open dialog.
struct StlInputOptions {
  int colour = 0;        // "Color information"
  int inverted_rgb = 0;  // "Inverted RGB"
  int large_file = 0;    // "Large file"
};
extern StlInputOptions stl_input_options;

// The preference page "Surface Input".
struct SurfaceInputSettings {
  float tolerance = 0.01f;  // "Conversion tolerance"
  int units = 0;            // 0 As Is, 1 Inches, 2 MM
  int recompute = 1;        // "Recompute intersections (IGES/CATIA)"
  int read_vdasets_as_groups = 0;  // "Read VDASETs into separate groups (VDA)", not stored
  int check = 1;            // "Check multiple surfaces and intersection curves"
};
extern SurfaceInputSettings surface_input_settings;

// The unit code of the part that holds a record, else the model's; installed
// by the transform library (null: the model's unit code).
extern int (*object_units_hook)(int32_t* rec);

// chosen_file_type when set; else the extension (one leading "." skipped)
// looked up case-insensitively; else, with a base name, its first five
// characters against "geom_" and "cobj_" (25); else 0.
int file_type_from_name(const std::string& base_name, const std::string& extension);
// The first extension of a type, or null.
const char* file_extension_for_type(int code);
// Whether processfile reads files of the type: its reader reads (the CAD
// types: their converters are present), rather than answering that reading
// them is not available.
bool file_type_readable(int type);

// Reads the file by its type. *result gets the result code (0 until a
// reader succeeded); *short_name the base name cut to 31 characters,
// *base_name the whole base name; *records the records read for the types
// that hand back records in work_buffer (left alone otherwise). Answers the
// records, or null when nothing was read.
int32_t* processfile(const std::filesystem::path& path, int* result, std::string* short_name,
                     std::string* base_name, int32_t** records);

// Grows the model buffer to the used words + half the file's size in bytes
// when that exceeds its capacity.
void reserve_model_for_file(const std::filesystem::path& path);
// Releases the model (and the mesh contexts of its groups) and starts a
// fresh ROOT of the same capacity with the default colour; last_input_record
// becomes it.
int32_t* model_buffer_new_root();
// Shows the one box of an STL file that could not be read: message 110 with
// the path and the system's text for a file that did not open or read, else
// message 313 with the path and the reason the reader found ("empty file",
// "not an STL file", "truncated after facet N", "invalid facet N").
void report_stl_read_fault(const std::filesystem::path& path, const StlReadFault& fault);
// Shows "Unable to open the file '%s'.\nThe system reported the following
// error:%s" with the path and err's text; answers value.
int report_file_open_error(const std::filesystem::path& path, int value, int err);
// Shows "Unable to open the file '%s'." with the path.
void report_file_open_error2(const std::filesystem::path& path);
// Says that reading a file type is not available in this edition; 0.
int input_not_available(const char* what);

// Start values of this module's state.
void file_input_reset();
