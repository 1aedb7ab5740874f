// STL files as model records without topology (a GROUP holding one POLYHD of
// FACE records), STL output of triangle models, and Large-STL mode, in which
// STL files go straight into the model buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

struct StlReadFault;

// Large-STL state.
extern int large_stl_read;               // the mode as taken by the current read
extern int large_stl_first;              // 1: the next Large-STL read starts a new group
extern std::ptrdiff_t large_stl_group_offset;  // the group it fills (offset in model_buffer), -1 none
// "Inverted RGB" of the STL output options.
extern int stl_output_inverted_rgb;

// Reads an STL file into a GROUP (600) holding one POLYHD (201) with one
// FACE (list type 32, subtype 109, 9 floats) per facet: in work_buffer, or
// in Large-STL mode (stl_input_options.large_file, binary files only)
// appended to the model. Room is reserved for the facets the file can hold
// (the header count, at most what the remaining bytes hold) and grows when
// the count was short; a Large-STL read reserves it in whole millions of
// words and then fixes the model buffer's size (fixed_arena_megabytes: its
// capacity in whole megabytes, the work buffer as large). A stream error
// after some facets keeps them (message 3047); with none the read fails. 1,
// or 0 when the file does not open, the read failed or the user stopped it
// (the group is left empty). A file without a header gives an empty group
// and 1. A facet with a corner beyond coordinate_limit or not a number is
// left out and counted in fault->dropped. *fault (when given) tells what the
// read found wrong, also when it answers 1 (an empty file, facets kept before
// an error); nothing after Stop.
int read_stl_polyhd(const std::filesystem::path& path, int ascii, int colour,
                    StlReadFault* fault = nullptr);

// Colours of 15-bit facet attributes: red in bits 10-14, green 5-9, blue 0-4
// (bgr: blue and red exchanged), each component x 31.
void colour_from_rgb15(int value, int32_t* rec);
void colour_from_bgr15(int value, int32_t* rec);
void colour_to_rgb15(const int32_t* rec, int* value);
void colour_to_bgr15(const int32_t* rec, int* value);

// Writers; format 1 ASCII, 2 binary. The file is written under a new name
// in the target's folder and renamed over the target at the close; a failed
// write or close leaves an old file whole. 1, or 0 on failure (reported).
// Every triangle model of the model list (output types 34 and 37: the
// visible ones only).
int write_stl_meshes(int output_type, const std::filesystem::path& path, int reverse, int format,
                     int colour);
// One triangle model (ICKTXT group), in parts: 0 whole write, 1 open only,
// 2 write only, 3 close only; 1, 2, 2, ..., 3 puts several into one file.
int write_stl_entity(int output_type, int32_t* entity, const std::filesystem::path& path,
                     int reverse, int format, int colour, int part);
// One POLYHD object (message 3 and nothing written for another record).
int write_stl_polyhd(int32_t* entity, const std::filesystem::path& path, int reverse, int format,
                     int colour);

// work_buffer's top record as an empty POLYHD with room for n faces (the
// buffers grow as needed); answers it.
int32_t* polyhd_begin(std::size_t n);
// Appends one FACE with the nine corner coordinates to the POLYHD (the last
// record of work_buffer's tree, made by polyhd_begin); 1, or 0 for another
// record.
int polyhd_add_face(int32_t* polyhd, const float corners[9]);
// With init set, dest becomes an empty POLYHD; then the faces of every POLYHD
// child of the group are appended to dest's data. dest must have room for
// them.
void merge_group_polyhds(int init, const int32_t* group, int32_t* dest);
// A new block (group length words) holding the merged POLYHD, or empty when
// the group holds no POLYHD.
std::vector<int32_t> merge_group_polyhds_copy(const int32_t* group);

// Moves the model out to a temporary native file ("RVlarge" + number +
// ".rv") and releases both buffers; 1, or 0 (nothing changed) when it cannot
// be saved.
int large_stl_swap_out();
// Brings a swapped-out model back into buffers of the fixed size (at least
// the start size) and removes the file; 1. 0 when nothing is swapped out, or
// when the file cannot be read back: it is kept, a box names it and the model
// stays swapped out (the buffers hold an empty model).
int large_stl_swap_in();
extern int model_swapped_out;

// Ends Large-STL mode and clears this module's state.
void reset_operation_state();
