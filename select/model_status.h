// Model status report: what a verification or repair left wrong in a model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One error kind that the model's groups count, with its total.
struct ModelErrorKind {
  const char* name;
  int32_t count;
};

// The error kinds with non-zero totals over the record's triangle-model
// groups (the record itself when it is a group, every group for the model
// root), in counter order, then closed gap outlines and shallow crossings
// (triangles touching or crossing others only shallower than the minimum
// depth). Kinds are the stored error counters but the between-shell kinds
// the last run left out.
std::vector<ModelErrorKind> model_error_kinds(const int32_t* rec);
// The same summed over the listed groups (null entries and other records
// count nothing).
std::vector<ModelErrorKind> groups_error_kinds(const std::vector<const int32_t*>& groups);

// Texts the report is built from, in the interface language.
struct ModelStatusTexts {
  std::string errors_found;  // heads the list ("Errors found in the model:")
  std::string open_tree;     // follows the list
  std::string correct;       // the whole text when nothing is wrong
};

// The status report of the record after verify (kind 3) or repair (kind 4):
// the heading, a line " - <kind>: <count>" per error kind (" - <count>
// shallow crossings below <depth>" for those, the depth of the last check)
// and the closing hint; the correct text when no kind counts. Lines end with
// "\n".
std::string get_model_status_text(const int32_t* rec, int kind, const ModelStatusTexts& texts);
// The same report over the listed groups (all the groups a run made).
std::string get_groups_status_text(const std::vector<const int32_t*>& groups,
                                   const ModelStatusTexts& texts);
