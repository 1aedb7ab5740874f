// Reader of kernel surface text files (".dtf"): a grid of nodes with
// positions and optional tangents, each cell becoming one bicubic Bezier
// patch of a KernelSurface. A file may continue in another file beside it.
// Bad input is refused with a message (the kernel message buffer), never
// read past.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

struct KernelSurface;

// Largest grid a file may announce.
constexpr long long kDtfMaxNodesPerDirection = 65536;
constexpr long long kDtfMaxNodes = 1 << 22;
// Largest memory the surface of a grid may take (its nodes while read, the
// Bezier net and the surface's coefficient arrays); a grid that needs more
// is refused at its size line, before anything is allocated.
constexpr unsigned long long kDtfMaxSurfaceBytes = 2ull << 30;
// The bytes the surface of an nu x nv grid takes (as above).
unsigned long long dtf_grid_bytes(long long nu, long long nv);
// Continuations followed at most, one after another.
constexpr int kDtfMaxContinuations = 8;

// Opens `path` (or path + ".dtf") and reads it; ".dta" and ".dtq" files are
// refused as not implemented. Prints the message buffer; on success the
// surface's name is the path and the message "Surface is read from file %s".
KernelSurface* open_dtf_surface(const char* path);
// Reads an open file. Continuation lines name files in `folder` (relative,
// no ".."); an empty folder refuses every continuation. `self`, when given,
// is the file's own path, which may not be continued in again.
KernelSurface* read_dtf_surface(std::FILE* file, const std::filesystem::path& folder = {},
                                const std::filesystem::path& self = {});
// Opens the path as it is, else with the extension of a text like "dna=.dtf"
// (what follows its first four characters) appended.
std::FILE* open_with_extension(const std::string& path, const char* mode, const char* extension);
// The file a continuation line names, in `folder`: 1 for a surface file
// (name.dtf, then name), 2 for a VDA-FS file (name.vda); the unchanged name
// with 1 when none opens.
int find_surface_file(const std::string& name, int unused, std::string* found,
                      const std::filesystem::path& folder);
void free_dtf_surface(KernelSurface* s);
void print_line(const char* text);

// A grid node: position, u tangent out, u tangent in, v tangent out, v tangent in.
constexpr int kDtfNodeDoubles = 15;
void fill_missing_tangents(double* grid, int nu, int nv, int closed);
int grid_closure(const double* grid, int nu, int nv);
void cell_to_bezier_patch(double out[48], const double* a, const double* b, const double* c,
                          const double* d);

// The kernel message buffer.
const std::string& kernel_message();
void set_kernel_message(const std::string& text);
