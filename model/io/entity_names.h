// Names of groups and objects, the file name a group or the model keeps,
// kind names, a new empty group, and the model size with its tolerance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The model size and its tolerance are the mesh kernel's
// (set_model_size_tolerance, mesh/tolerance.h).

// Cuts the name at its first "(" and drops the blanks before it.
void strip_paren_suffix(std::string& name);
// Replaces the name's "(...)" ending by " (text)", shortening the name so
// that the whole, with the tree's number prefix (by the ROOT's child count),
// fits the field width.
void set_name_suffix(std::string& name, const std::string& text, int width);
// Sets the record's name to its name with the suffix (width 32).
void set_record_name_suffix(int32_t* rec, const std::string& text);
// "%d. " followed by the text, cut to width - 1 characters.
std::string number_prefix_name(int number, const std::string& text, int width);
// A GROUP's name, an OBJECT's kind name, else empty; cut at its last ".".
std::string entity_display_name(const int32_t* rec);
// The record's name without its "(...)" ending.
std::string entity_name_copy(const int32_t* rec);
// Cuts the text at its first ".".
void strip_from_first_dot(std::string& text);

// Display name of an object kind code 0-106 (that of 0, "Unknown", outside).
// The text stays valid until set_kind_name renames that kind.
const char* kind_name(int32_t code);
// Renames kind code 0-106 (the interface language's names); others ignored.
void set_kind_name(int32_t code, const std::string& text);

int32_t entity_level(const int32_t* rec);
bool entity_has_depth(const int32_t* rec, int32_t level);

// Inserts a FILE_NAME record (MISCDATA 705, 48-word header, "Filename")
// holding the path as the parent's first child; at ROOT level a GROUP
// "Project" holding it as PROJECT_NAME (706). root is the tree's top record
// (model_buffer's ROOT for the model: the buffer grows when needed and
// *parent follows). *inserted gets the words the parent grew by. 1 done, 0
// for an empty path, a parent below GROUP level or a refused insert.
int add_filename_record(int32_t** parent, int32_t* root, const std::string& path,
                        std::size_t* inserted);
// is_project_group (the "Project" group): model/entity_kinds.h.
// The file name kept in the record's group (or the ROOT's Project group); ""
// when none.
std::string entity_get_filename(int32_t* rec);
std::string model_get_filename();
// Replaces the ROOT's leading Project group by one holding path; model list
// nodes after the first follow the net words inserted.
int model_set_filename(const std::string& path);

// The POLYHD source of an STL write: a GROUP's only child, or a merged copy
// of its POLYHD children in *copy (several children); an OBJECT itself.
// Null when the group holds nothing to merge.
int32_t* stl_source_for_group(int32_t* rec, std::vector<int32_t>* copy);
// Shows "Error saving file '%s'" with the path.
void report_save_error(const std::string& path);
// Without the flag the record; with it its previous sibling, or its parent
// when it is the first child (a group's parent being the ROOT).
int32_t* entity_previous_or_parent(int32_t* rec, int flag);
// Inserts a copy of src after pos in the model, or as the ROOT's first child
// when pos is the ROOT; the copy, or null.
int32_t* insert_record_after(int32_t* pos, const int32_t* src);
// 1 for null; 0 for the ROOT and SUBOBJECTs; for a GROUP (or an OBJECT's
// group) whether a child is of kind 92 or 93 ("Platform").
int group_has_platform(int32_t* rec);
// A GROUP: no child of kind 2; an OBJECT: not of kind 2; else true.
bool entity_has_no_triangle_kind(const int32_t* rec);
int32_t group_get_kind(const int32_t* group);
// For a record below the ROOT: whether bit 1 of word 22 of its group is clear.
bool group_flag_b_clear(int32_t* rec);
// Removes the first "&".
std::string menu_text_strip_ampersand(const std::string& text);
// Removes the first "&" and turns ".", " " and "/" into "_".
std::string menu_text_to_identifier(const std::string& text);

// Appends an empty GROUP named name (default model colour, kind 1, the
// model's unit code) to the model; the new group, or null.
int32_t* model_add_group(const char* name);
