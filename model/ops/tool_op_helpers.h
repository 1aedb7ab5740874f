// Helpers of the operations that hand models to outside tools and put the
// results back: numbers written as the tools read them, files removed
// quietly, and model records deleted with their meshes and list nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TriCell;

// v as "%f" in the C locale.
std::string fixed6(double v);

// Removes the file if it is there; an empty path is none.
void remove_file_quietly(const std::filesystem::path& p);

// The files of a tool run, removed quietly when the guard goes.
struct TempFileGuard {
  std::vector<std::filesystem::path> paths;
  TempFileGuard() = default;
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    for (const std::filesystem::path& p : paths) remove_file_quietly(p);
  }
  // Keeps p for removal; p itself.
  std::filesystem::path add(std::filesystem::path p) {
    paths.push_back(p);
    return p;
  }
};

// The group a model belongs to: itself for a group, its parent for an object;
// null for null or without a model buffer.
int32_t* model_object_group(int32_t* rec);

// Deletes a record of the model with its mesh contexts, keeping the list
// nodes behind it in step.
bool delete_model_record(int32_t* rec);

// Inserts a copy of src right after the record at word offset rec_at of the
// model, keeping the list nodes behind it in step; the copy, or null.
int32_t* model_insert_after(std::ptrdiff_t rec_at, const int32_t* src);

// Where a result takes a model's place: with replace right after the sibling
// before the model (first in the parent when there is none), else right
// after the model. Word offsets, so that the point holds when the model
// itself is deleted afterwards or the buffer moves.
struct InsertionPoint {
  std::ptrdiff_t parent_at = 0;  // the parent record (0: the ROOT)
  std::ptrdiff_t after_at = -1;  // the record to follow; -1: the parent's first child
};
// The point for model (a record of the model below the ROOT); for none the
// ROOT's first place.
InsertionPoint insertion_point_for(int32_t* model, int replace);
// Inserts a copy of src at the point, making room and keeping the list nodes
// behind it in step; the copy, or null.
int32_t* insert_after_point(const InsertionPoint& point, const int32_t* src);

// Appends a copy of src as the last child of the record at word offset
// list_at, keeping the list nodes behind it in step; the copy's offset, or -1.
std::ptrdiff_t append_child_at(std::ptrdiff_t list_at, const int32_t* src);

// A triangle model as binary STL: an ICKTXT group's mesh, else the model's
// single POLYHD (a group's only object, or a merged copy of its POLYHDs).
// 1 written, 0 the write failed, -1 nothing to write.
int write_mesh_stl(int32_t* model, const std::filesystem::path& path);
// Writes a collected triangle list as a binary STL of that header name;
// false when the file could not be written whole.
bool write_trilist_stl(TriCell* list, const std::filesystem::path& path, const char* name);

// A result record and the records inside it down to its objects: stamped as
// modified now, their first two header slots cleared.
void refresh_result_stamps(int32_t* rec);
