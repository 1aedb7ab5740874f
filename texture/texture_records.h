// Lookups on texture lists: the TEXTURE_SPACE record after a surface or
// triangle model (texture_space.h), its texture areas, texture kinds and
// codes, and bounding surfaces. Every lookup is null-safe: a null or
// unsuitable record gives 0 or null.
//
// A texture list is looked for inside the tree that holds the surface: the
// model buffer's or the work buffer's; a surface in neither has none.
#pragma once

#include <cstdint>
#include <string>

// Whether the record at r lies whole before end.
bool record_fits(const int32_t* r, const int32_t* end);
// The TEXTURE_SPACE list after the object, past its INTERSET2 records (and
// INTERTMP ones with skip_temporary), all before end; null when none.
int32_t* texture_list_after(int32_t* object, const int32_t* end, bool skip_temporary);

// The surface's TEXTURE_SPACE: the record right after it, past the INTERSET2
// records (its trim curves) that directly follow it; null when none.
int32_t* find_texture_list(int32_t* surface);
// Texture area n (0-based, TEXTURE_BOX children only) of the surface's list.
int32_t* get_texture_record(int n, int32_t* surface);
// Number of TEXTURE_BOX children of the surface's list; 0 without a list.
int entity_texture_box(int32_t* surface);
// The same for a triangle model or other surface-like record, 0 for other
// entities; and its texture area n.
int entity_texture_count(int32_t* entity);
int32_t* entity_nth_texture(int n, int32_t* entity);
bool has_texture_list(int32_t* surface);
bool has_texture_area(int32_t* surface);
// The last INTERSET2 record of the run right after the object, or the object.
int32_t* last_trim_record(int32_t* object);
// get_surface_domain for a surface-like record; 0 for anything else.
int get_domain_if_surface(const int32_t* record, double* umin, double* umax, double* vmin,
                          double* vmax);
// ua, va from P1 and ub, vb from P3; 1. A null area gives 0, 1, 0, 1 and 0.
int read_texture_area_box(const int32_t* area, double* ua, double* ub, double* va, double* vb);

// Texture kinds: 0 colour image, 1 bump map, 2 material, 3 solid texture,
// 4 bounding surface, 5 flattened surface.
int texture_kind_from_code(int32_t code, const char* image_name);
int32_t texture_code_from_kind(int kind);
// Procedural patterns 0-6 (codes 2-8).
int pattern_from_code(int32_t code);
int32_t code_from_pattern(int pattern);
// Projection methods of bounding-surface areas, 0-6.
int projection_from_code(int32_t code);
int32_t code_from_projection(int method);
// The kind from the area's code and image name (long name, else name): 1, or
// 0 for a null area.
int get_object_texture_kind(const int32_t* area, int* kind);
// The kind's text in the current language: 1, or 0 and "Unknown" for null.
int get_object_texture_kind_name(const int32_t* area, std::string* text);

bool is_bounding_area(const int32_t* area);
bool surface_has_bounding_area(int32_t* surface);
bool surface_has_bounding_texture(int32_t* surface);
bool is_bounding_surface(const int32_t* record);
// Searches by level: a ROOT the objects of all its groups, a GROUP its
// objects, an OBJECT itself; a SUBOBJECT gives nothing.
bool holds_bounding_surface(int32_t* record);
int count_bounding_surfaces_in(int32_t* record);
// The names of the first max matches in tree order; how many were stored.
int list_bounding_surface_names_in(int32_t* record, const char** names, int max);
// A ROOT or GROUP searches its children in order, any other record matches
// when it is a BOUNDING record of exactly that name. 1 with the first match.
int find_bounding_surface(int32_t* record, const char* name, int32_t** found);
// The same over the main model.
int count_bounding_surfaces();
int list_bounding_surface_names(const char** names, int max);

// Orientation code of the area's x (axis 1) or y (axis 0) values of P1 to
// P3: 2 or 0 when side P1->P2 runs along it toward larger or smaller values,
// 6 or 4 when it runs across and side P2->P3 goes toward larger or smaller
// values.
int texture_orientation(const int32_t* area, int axis);
