// Whole walks of a tree kept for the collection that follows them.
//
// A model's snapshot walks each group's tree in full just before a run
// collects the same trees in the same order. While a KeepTreeWalks lives,
// the snapshot leaves its walk of each tree here (the records, last met
// first, as a collection lists them), and the run's collection builds its
// list from it instead of walking the tree again, when the tree is still as
// the walk left it (the same root, counts and visit stamp).
#pragma once

#include <cstdint>
#include <vector>

#include "util/unfilled_vector.h"

struct MeshContext;
struct TreeNode;
struct TriCell;
struct TopoTriangle;
struct TriRecord;

// Walks are kept from construction to destruction (scopes may nest; the
// outermost drops what is left).
class KeepTreeWalks {
 public:
  KeepTreeWalks();
  ~KeepTreeWalks();
  KeepTreeWalks(const KeepTreeWalks&) = delete;
  KeepTreeWalks& operator=(const KeepTreeWalks&) = delete;
};

// Whether a walk given now would be kept.
bool tree_walks_kept();
// Keeps the records of a whole walk of ctx's tree (each record of the tree
// once, the last met first), replacing an earlier one of ctx; call it once
// the walk is done and nothing else touched the tree. Nothing when no scope
// is open or memory runs out.
void tree_walk_keep(const MeshContext* ctx, std::vector<TriRecord*>&& last_first);
// A whole walk of ctx's tree on all cores (tree_walk_records_runs): with
// recs, its records, those without a triangle too, the last met first (the
// list a collection makes of the tree); with tris, their triangles in the
// same order. Records end stamped as that walk leaves them. False, both
// cleared, when memory runs out.
bool tree_walk_last_first(MeshContext* ctx, std::vector<TriRecord*>* recs, UnfilledVector<TopoTriangle*>* tris);
// Walks ctx's tree as tree_walk_last_first does and keeps the walk, for a run that collects the tree next.
// Nothing when no scope is open, one thread is allowed, the tree is small or
// memory runs out. Records end stamped as that walk leaves them.
void tree_walk_keep_now(MeshContext* ctx);
// Takes the kept walk of ctx (it is dropped either way): true with its
// records in *out when the tree is as the walk left it.
bool tree_walk_take(const MeshContext* ctx, std::vector<TriRecord*>* out);
// Walks tree_walk_take gave whole since the start (tests).
unsigned long long tree_walks_taken();
// Drops the kept walk of ctx (a context going away).
void tree_walk_drop(const MeshContext* ctx);
// Around a walk of ctx's tree that only reads it (and stamps its records):
// a kept walk of the tree as it stood before stays the tree's after it.
class TreeReadOnlyWalk {
 public:
  explicit TreeReadOnlyWalk(const MeshContext* ctx);
  ~TreeReadOnlyWalk();
  TreeReadOnlyWalk(const TreeReadOnlyWalk&) = delete;
  TreeReadOnlyWalk& operator=(const TreeReadOnlyWalk&) = delete;

 private:
  const MeshContext* ctx_;
  bool current_;
};
// tree_collect_all_listed from a kept walk's records: the same cells (from
// the pool in the same order), the same list, references and stamps. The
// caller increments visit_stamp first, as for the collection. *taken is
// recs, moved. False, with nothing changed, when the cells cannot be had.
bool tree_collect_all_from_walk(std::vector<TriRecord*>&& recs, TriCell** list, int* count,
                                MeshContext* ctx, std::vector<TriRecord*>* taken);
