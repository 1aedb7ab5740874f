// Slicing of triangle models and their supports through the slicer programs
// meshlayer and proplayer, slice groups read from and written to CLI files
// (SLI, SSL and SLC through the converters sliceconv and clireader), the fix
// of slice contours, layer labels and the cache of triangulated surfaces.
//
// Every intermediate file lies in the private temporary folder, made with
// O_EXCL; a target the user named is replaced only once the result is
// complete (renamed in), never emptied beforehand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Slicing values (the slicing preferences).
struct SlicingValues {
  float thickness = 0.125f;  // STG_STLSLICE_THICKNESS
  int reduce = 0;            // STG_STLSLICE_REDUCE
  float tolerance = 0.0f;    // STG_STLSLICE_TOLERANCE
  int to_disk = 0;           // write slice files instead of loading slices
  std::string part_file;     // targets with to_disk (extension replaced)
  std::string support_file;
  int format = 6;            // 6 CLI, 7 SLI, 8 SSL, 9 SLC
};
SlicingValues& slicing_values();

// Object kinds of slice layers and contours.
constexpr int32_t kKindContour = 48;
constexpr int32_t kKindHatch = 49;
constexpr int32_t kKindOpenContour = 88;
constexpr int32_t kKindInnerContour = 89;

// Slices the part and the supports (either may be null) and loads the slice
// groups (part first) into out, named with the suffix. The first new group;
// null on failure and always with to_disk.
int32_t* slice_part_and_supports(int32_t* part, int32_t* supports, const std::string& suffix,
                                 std::vector<int32_t*>* out);

// The slicer's argument vector for a part (part 1), supports with proplayer
// (generated 1) or with meshlayer.
std::vector<std::string> slicer_argv(int part, int generated, const std::string& stl,
                                     const std::string& cli);

// Runs the slicers on the present inputs (an empty STL path: absent) into
// the CLI paths; with to_disk each result is then converted and put in
// place of its target. 1 when every run succeeded.
int run_slicers(const std::filesystem::path& part_stl, const std::filesystem::path& support_stl,
                const std::filesystem::path& part_cli, const std::filesystem::path& support_cli,
                int generated_supports);

// Gives a freshly read slice group word 20 = 0, the front colour, and each
// layer kind 49 (supports) or 48 (parts), the contour colour and display
// flags 4.
void mark_slice_group(int32_t* group, int supports);

// Reads a CLI file into a new slice group at the end of the model. 1, or 0
// ("Error reading CLI file '%s' (%s)" unless quiet). With quiet_delete the
// file is deleted afterwards.
int read_cli_slices(const std::filesystem::path& path, int32_t** group, int quiet_delete,
                    int* hatches_only);

// Other slice formats into a CLI file in the temporary folder (its path in
// *output). 1 when the converter succeeded.
int convert_sli_input(const std::filesystem::path& input, std::filesystem::path* output);
int convert_ssl_input(const std::filesystem::path& input, std::filesystem::path* output);
int convert_slc_input(const std::filesystem::path& input, std::filesystem::path* output);

// Writes the slice group to path in format 6 to 9. 1 on success; the target
// is untouched on failure.
int write_slices(int32_t* group, const std::filesystem::path& path, int format);
// A CLI file into the other formats at target. 1 on success.
int convert_cli_to_sli(const std::filesystem::path& cli, const std::filesystem::path& target);
int convert_cli_to_ssl(const std::filesystem::path& cli, const std::filesystem::path& target);
int convert_cli_to_slc(const std::filesystem::path& cli, const std::filesystem::path& target);

// The layer count of a slice group (a new layer whenever a contour's first z
// differs from the one before by more than 1.1920929e-7).
int slice_layer_count(const int32_t* group);

// Fixes the contours of a slice group or one layer with the gap tolerance:
// joins open contours whose ends meet, orients them and colours them (outer
// 48, inner 89, open 88). A tolerance up to 1e-12 changes no contour. The
// entity, or null (a single open contour is closed; other records refused).
int32_t* fix_slices(int32_t* entity, double tolerance);

// The label of a layer: "Z=" and its z with three decimals ("Infinity" above
// 1e30), shortened to fit size bytes with the terminator (the prefix first).
std::string slice_layer_label(const int32_t* layer, std::size_t size);

// The cache of triangulated surfaces of the section display.
int section_cache_add(int32_t key, std::vector<int32_t> copy);
const int32_t* section_cache_get(int index);  // 1-based; null past the end
void section_cache_purge();
void section_cache_clear();
