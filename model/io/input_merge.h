// Merging what a file read produced into the model: replacing or extending
// it, kind codes, colours, display flags and names of the new groups, the
// current-record mark of native files, upgrades of old native files and the
// file name records.
#pragma once

#include <cstdint>
#include <string>

// Object kind of a hollowing result.
constexpr int32_t kKindHollowed = 14;

// Puts the records of a read (result code of processfile, or 3 for records
// the caller supplies) into the model; with replace set they replace it.
// target: the entity inserted into (null: the model). suffix_surface and
// suffix_curve go into the names of surface (or single) and curve groups.
// Records of kind 3 (a GROUP holding one POLYHD of FACE records) become a
// face named "Hollowed" (or short_name) of kind 14 after target, an object of
// a triangle model or its group.
// Answers the record to make current, or null when nothing was merged.
int32_t* merge_input_into_model(int replace, int result, int32_t* target,
                                const std::string& short_name, const std::string& base_name,
                                const std::string& suffix_surface,
                                const std::string& suffix_curve, int32_t* records);

// Moves the first dimensioning record at the top level to the model's end.
void move_dimensioning_last();

// For input types 1, 6, 7, 11, 13-16, 20 and 21: *name becomes the records'
// name (at most 31 characters). 1.
int capture_input_name(int type, const int32_t* records, std::string* name);
// 0 with *error = 999 for types 20-22 when the entity is missing or lies
// below group level; else 1.
int input_level_check(int type, const int32_t* entity, int* error);
// Moves the top-level groups named "SCENE", "MAT" and "DIMENS" behind the
// other groups (SCENE may stay before a last MAT); answers the group again,
// found by its name (tag-list records follow).
int32_t* keep_special_groups_last(int32_t* group);
