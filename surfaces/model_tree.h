// Small steps of the surface commands on records of the main model
// (model_buffer): a record's parent and GROUP, a group's first child of a
// kind, a copy of a record, and putting a new record in another's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The list that holds the record; null for the root or a record outside.
int32_t* parent_in_model(int32_t* rec);
// The GROUP-class record that holds the record (the record itself when it is
// one); null when none does.
int32_t* holding_group(int32_t* rec);
// The first NODE child of the subtype in the list, or null; *count (when
// given) gets how many there are.
int32_t* first_child_of_subtype(int32_t* list, int32_t subtype, int* count = nullptr);
// The words of a record.
std::vector<int32_t> record_copy(const int32_t* rec);
// `fresh` in the place of the record at word offset `at`, after making room
// in the model buffer. False when there is no room or the tree refused it.
bool replace_in_model(std::ptrdiff_t at, const std::vector<int32_t>& fresh);
