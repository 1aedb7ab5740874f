// Ring operations on grid nodes and grid lines, for any node record with the
// fields u, v, type, stamp, u_line_end, v_line_end, the ring links v_prev,
// v_next, u_prev, u_next, trim_prev, trim_next, and any line record with
// coordinate, low, first, last, prev and next. Both triangulation engines'
// grids use them, each with its own records and tolerance.
#pragma once

#include <cmath>
#include <cstddef>
#include <iterator>
#include <new>

#include "util/utilmem.h"

namespace grid_rings {

// ---- record blocks ----------------------------------------------------------------

// A pooled record (cleared), else the next one of the newest block (a new
// block when it is full); null when no block can be had.
template <typename Record, typename Block>
Record* take_record(Record*& pool, size_t& pooled, Record* Record::*link, Block*& blocks) {
  if (Record* record = pool) {
    pool = record->*link;
    --pooled;
    *record = Record{};
    return record;
  }
  if (!blocks || blocks->used == std::size(blocks->items)) {
    void* memory = mm_malloc(sizeof(Block));
    if (!memory) return nullptr;
    Block* block = new (memory) Block;
    block->next = blocks;
    blocks = block;
  }
  return &blocks->items[blocks->used++];
}

// Frees every block (so every record ever handed out) and empties the pool.
template <typename Record, typename Block>
void free_records(Record*& pool, size_t& pooled, Block*& blocks) {
  while (Block* block = blocks) {
    blocks = block->next;
    mm_free(block);
  }
  pool = nullptr;
  pooled = 0;
}

// Puts a node on its pool's stack unless it is there already (stamp
// `pooled_stamp`), then clears its links and line ends.
template <typename Node>
void pool_node(Node* node, Node*& pool, size_t& pooled, unsigned pooled_stamp) {
  if (node->stamp != pooled_stamp) {
    node->stamp = pooled_stamp;
    node->v_next = pool;
    pool = node;
    ++pooled;
  }
  node->v_prev = node->u_prev = node->u_next = nullptr;
  node->u_line_end = node->v_line_end = nullptr;
  node->trim_prev = node->trim_next = nullptr;
}

template <typename List>
void pool_list(List* list, List*& pool, size_t& pooled) {
  list->prev = nullptr;
  list->first = list->last = nullptr;
  list->next = pool;
  pool = list;
  ++pooled;
}

// ---- nodes ------------------------------------------------------------------------

template <typename Node>
bool same_place(const Node* a, const Node* b, double eps) {
  return std::fabs(a->u - b->u) <= eps && std::fabs(a->v - b->v) <= eps;
}

// A neighbour that exists and is not the node itself.
template <typename Node>
Node* other(Node* neighbour, const Node* node) {
  return neighbour != node ? neighbour : nullptr;
}

// Into place's u-line ring just below place (its v-line links to itself),
// or with u_line false into place's v-line ring just left of place.
template <typename Node>
void link_node(bool u_line, Node* node, Node* place) {
  if (u_line) {
    node->v_prev = place->v_prev;
    node->v_next = place;
    place->v_prev->v_next = node;
    place->v_prev = node;
    node->u_prev = node->u_next = node;
  } else {
    node->u_prev = place->u_prev;
    node->u_next = place;
    place->u_prev->u_next = node;
    place->u_prev = node;
    node->v_prev = node->v_next = node;
  }
}

// Into the ring of start by the coordinate At, never before start: 1; 2 when
// check is set and a node at the same place (within eps) is where it would
// go or just before (into *existing); 0 when it lies beyond the ring's last
// node (nothing linked).
template <auto At, auto Prev, auto Next, typename Node>
int insert_node_along(Node* start, Node* node, int check, Node** existing, double eps) {
  Node* at = start->*Next;
  if (node->*At > start->*At) {
    Node* last = start->*Prev;
    at = start;
    while (at != last && at->*At < node->*At) at = at->*Next;
  }
  if (node->*At > at->*At) return 0;
  Node* before = at->*Prev;
  if (check) {
    Node* same = same_place(before, node, eps) ? before : same_place(at, node, eps) ? at : nullptr;
    if (same) {
      if (existing) *existing = same;
      return 2;
    }
  }
  node->*Prev = before;
  node->*Next = at;
  before->*Next = node;
  at->*Prev = node;
  return 1;
}

// Joins each pair of the node's neighbours (u-line, v-line and trim rings)
// around it.
template <typename Node>
void join_neighbours(Node* node) {
  if (Node* p = other(node->v_prev, node)) p->v_next = other(node->v_next, node);
  if (Node* n = other(node->v_next, node)) n->v_prev = other(node->v_prev, node);
  if (Node* p = other(node->u_prev, node)) p->u_next = other(node->u_next, node);
  if (Node* n = other(node->u_next, node)) n->u_prev = other(node->u_prev, node);
  if (Node* p = other(node->trim_prev, node)) p->trim_next = other(node->trim_next, node);
  if (Node* n = other(node->trim_next, node)) n->trim_prev = other(node->trim_prev, node);
}

// Clears the node's trim and grid links and line ends.
template <typename Node>
void clear_links(Node* node) {
  node->trim_prev = node->trim_next = nullptr;
  node->u_prev = node->u_next = node->v_prev = node->v_next = nullptr;
  node->u_line_end = node->v_line_end = nullptr;
}

// Follows trim_next from node (null: nothing), cutting each link; nodes for
// which on_line(node) holds stay, the others go to release(node).
template <typename Node, typename OnLine, typename Release>
void free_trim_chain(Node* node, OnLine on_line, Release release) {
  while (node) {
    Node* next = node->trim_next;
    node->trim_next = nullptr;
    if (!on_line(node)) release(node);
    node = next;
  }
}

// Frees the crossing nodes (type cross_type) that follow node along its
// u-links by free_one, and cuts the first other node's link back.
template <typename Node, typename FreeOne>
void free_crossing_chain(Node* node, int cross_type, FreeOne&& free_one) {
  Node* n = other(node->u_next, node);
  while (n && n->type == cross_type) {
    Node* const next = other(n->u_next, n);
    free_one(n);
    n = next != node ? next : nullptr;
  }
  if (n) n->u_prev = nullptr;
}

// Calls fn on each node of a loop's ring from head along trim_next (fn may
// relink the node it is given), until back at head or at a broken link.
template <typename Node, typename Fn>
void for_each_ring_node(Node* head, Fn&& fn) {
  Node* n = head;
  do {
    Node* next = n->trim_next;
    fn(n);
    n = next;
  } while (n != nullptr && n != head);
}

// ---- line rings -------------------------------------------------------------------

// Takes the line out of the ring headed by *head (the head moves on, or
// becomes null for the only line); the caller pools it.
template <typename List>
void unhook_list(List* list, List** head) {
  if (list->next == list) {
    if (*head == list) *head = nullptr;
  } else {
    if (*head == list) *head = list->next;
    list->prev->next = list->next;
    list->next->prev = list->prev;
  }
}

// a lies before b in a ring of lines: by coordinate (within eps), then low.
template <typename List>
bool list_before(const List* a, const List* b, double eps) {
  if (b->coordinate - a->coordinate > eps) return true;
  return std::fabs(b->coordinate - a->coordinate) <= eps && a->low < b->low;
}

template <typename List>
void link_list_before(List* list, List* at) {
  list->prev = at->prev;
  list->next = at;
  at->prev->next = list;
  at->prev = list;
}

// Moves every line of ring other (null: none) into the ring of destination,
// in order by list_before. 1; 0 when other is given and destination is not.
template <typename List>
int merge_list_rings(List* destination, List* other_ring, double eps) {
  if (!other_ring) return 1;
  if (!destination) return 0;
  other_ring->prev->next = nullptr;  // open the incoming ring into a chain
  List* last = destination->prev;
  List* at = destination;
  for (List* list = other_ring; list;) {
    List* following = list->next;
    while (at != last && list_before(at, list, eps)) at = at->next;
    if (at == last && list_before(last, list, eps)) {
      // Beyond the last list: it becomes the last.
      link_list_before(list, destination);
      last = at = list;
    } else {
      link_list_before(list, at);
    }
    list = following;
  }
  return 1;
}

// The next line after line (an opened ring ends at null) whose first and
// last nodes differ, or null.
template <typename List>
List* next_nonempty_line(List* line) {
  if (!line) return nullptr;
  for (List* l = line->next; l && l != line; l = l->next)
    if (l->first != l->last) return l;
  return nullptr;
}

// Releases the lines of a u-line ring and their nodes: for each node, on
// type `cross_u` release_trims(node) first, when its u_next neighbour is of
// type `cross_v` release_column(node), then release_node(node); then
// release_list(line). Nodes already pooled (stamp pooled_stamp) end a line's
// walk. 1, or 0 for no line.
template <typename List, typename Node, typename Trims, typename Column, typename NodeFn, typename ListFn>
int free_u_lines(List* first, int cross_u, int cross_v, unsigned pooled_stamp, Trims release_trims,
                 Column release_column, NodeFn release_node, ListFn release_list) {
  if (!first) return 0;
  first->prev->next = nullptr;
  for (List* line = first; line;) {
    List* const next_line = line->next;
    Node* const start = line->first;
    for (Node* n = start; n;) {
      Node* following = n->v_next;
      if (following == start || following == n || (following && following->stamp == pooled_stamp))
        following = nullptr;
      if (n->type == cross_u) release_trims(n);
      Node* up = other(n->u_next, n);
      if (up && up->type == cross_v) release_column(n);
      release_node(n);
      n = following;
    }
    release_list(line);
    line = next_line;
  }
  return 1;
}

// Releases the line records of a ring (their nodes went with the u-lines).
template <typename List, typename ListFn>
int free_v_lines(List* first, ListFn release_list) {
  if (!first) return 0;
  first->prev->next = nullptr;
  for (List* line = first; line;) {
    List* const next_line = line->next;
    release_list(line);
    line = next_line;
  }
  return 1;
}

}  // namespace grid_rings
