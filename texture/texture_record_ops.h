// Operations on the texture records of surfaces (texture_records.h): one
// area read into the texture page's description and written back, single
// fields set on one area or on the matched area of every selected surface,
// areas and lists made and deleted with their model-list nodes, a kept copy
// of one surface's list for the page's Cancel, and bounding surfaces.
//
// Matching on the selection: the page shows the areas of one surface as a
// list of `count` entries; entry `index` stands, on a surface with c areas,
// for its area index + c - count, so areas are matched from the end of each
// list and surfaces with fewer than count areas are left alone. Every
// operation is null-safe (0 or nothing for null records, non-surfaces,
// missing lists or areas, indexes outside 0..count-1); the only messages are
// catalogue texts shown as warnings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ModelNode;

// Bytes a record name keeps (its 16-byte field less the terminator).
inline constexpr std::size_t kTextureNameBytes = 15;
// The text cut to at most max_bytes bytes, never inside a UTF-8 character.
std::string cut_texture_name(std::string_view text, std::size_t max_bytes = kTextureNameBytes);

// The page's description of one texture area. The page-state fields (wrap,
// mirror, rotation) are not stored in the record.
struct TextureAreaInfo {
  std::string image = "rvlogo.bmp";     // the area's name, shown in the page's list
  int kind = 0;                         // texture kind 0-4 (texture_records.h)
  std::string material = "default";     // material of kind material
  double u_from = 0, u_to = 1, v_from = 0, v_to = 1;  // P1 = (u_from, v_from), P3 = (u_to, v_to)
  int wrap = 1;                         // 0 horizontal, 1 vertical
  std::filesystem::path folder;         // where the image was found
  std::string file = "rvlogo.bmp";      // image file name
  int mirror = 0;                       // 0 vertical, 1 horizontal
  int rotation = 0;                     // 0 90, 1 180, 2 270 degrees
  int adaptive = 0;                     // the surface's adaptive mapping
  int repeats_sideways = 1, repeats_bottom_up = 1;
  double width = 1.0, height = 1.0;     // 99.9 once read or written
  int transparent = 0;
  int blurring = 0;
  double bump_depth = 1.0;
  int pattern = 0;                      // procedural pattern 0-6
  std::string vein_material = "default";
  double density_x = 0.5, density_y = 0.2, density_z = 1.0;
  int pattern_replications = 8;
  double pattern_scale = 1.0;
  std::string bounding_name = "not defined";  // at most kTextureNameBytes bytes
  int projection = 1;                   // projection method 0-6
};
// The Default column: what a new entry starts from.
TextureAreaInfo& default_texture_area_info();

// A change set for the selection: the flags say which values apply; they are
// applied lowest bit first to each matched area.
enum TextureChangeFlag : uint32_t {
  kChangeImage = 0x1,
  kChangeKind = 0x2,
  kChangeMaterial = 0x4,
  kChangeBox = 0x8,
  kChangeAdaptive = 0x10,
  kChangeRepeats = 0x20,
  kChangeSize = 0x40,
  kChangeTransparent = 0x80,
  kChangeBlurring = 0x100,
  kChangeBumpDepth = 0x200,
  kChangePattern = 0x400,
  kChangeDensity = 0x800,
  kChangeReplications = 0x1000,
  kChangePatternScale = 0x2000,
  kChangeBoundingName = 0x4000,
  kChangeProjection = 0x8000,
};
struct TextureAreaChange {
  uint32_t flags = 0;
  std::string image;
  int kind = 0;
  std::string material;
  // Box mode 1: the surface's whole domain; 0: clamped to the domain; other:
  // as given.
  int box_mode = 0;
  double ua = 0, ub = 1, va = 0, vb = 1;
  int adaptive = 0;
  int repeats_sideways = 1, repeats_bottom_up = 1;
  double width = 1, height = 1;
  int transparent = 0;
  int blurring = 0;
  double bump_depth = 1;
  int pattern = 0;
  double density[3] = {0.5, 0.2, 1.0};
  int replications = 8;
  double pattern_scale = 1;
  std::string bounding_name;
  int projection = 1;
};

// ---- Selection predicates ---------------------------------------------------
// A drawable current node, not a multiple selection, whose entity is a
// surface (a texture area).
bool current_is_texturable_surface();
bool current_is_texture_area();
// The several-surfaces mode of the page: a single entity that is no surface
// but holds one of a non-triangle-model kind, or a multiple selection of
// which a drawable entity is or holds a surface and none is a texture area.
bool texture_page_applicable();
// The current entity, or a drawable selected one, is or holds a bounding
// surface.
bool selection_has_bounding_surface();
// The surfaces the selection designates (the selected entities', or the
// current one's, surfaces and the surfaces they hold), in selection order.
int selection_count_surfaces();
std::vector<int32_t*> selection_collect_surfaces();
// The area matched to entry index of count on every designated surface that
// has at least count areas, in selection order; empty when index lies
// outside 0..count-1.
struct MatchedArea {
  int32_t* surface;
  int32_t* area;
};
std::vector<MatchedArea> selection_matched_areas(int index, int count);

// ---- One area ---------------------------------------------------------------
// Reads the area into the info; the image of a colour image or bump map is
// looked up by its base name, without decoding it, in document_dir, the
// texture cache and the textures folder (find_texture_file_dir of
// texture_files.h), the folder that holds it as a regular file becoming the
// info's folder. 1; 0 when an argument is null.
int get_texture_area_info(int32_t* surface, int32_t* area, TextureAreaInfo* info,
                          const std::filesystem::path& document_dir = {});
// Writes the info into the area and its surface; box mode as in the change
// set (2: as given). 1; 0 when an argument is null.
int put_texture_area_info(int32_t* surface, int32_t* area, TextureAreaInfo* info, int box_mode);
// On area n of the current entity's surface (the current entity, or the
// surface of a current texture area), box mode 2.
int get_current_texture_area_info(int n, TextureAreaInfo* info,
                                  const std::filesystem::path& document_dir = {});
int put_current_texture_area_info(int n, TextureAreaInfo* info);
// The info on the matched area of every selected surface.
void put_texture_area_info_to_selection(int index, int count, TextureAreaInfo* info, int box_mode);

// Setters of one area; nothing for a null area. Names keep 15 bytes, the
// long name 255.
void set_texture_area_image(int32_t* area, std::string_view name);
void set_texture_area_kind(int32_t* area, int kind);
void set_texture_area_material(int32_t* area, std::string_view name);
int set_texture_area_box(int32_t* area, double ua, double ub, double va, double vb);
void set_texture_area_repeats(int32_t* area, int sideways, int bottom_up);
// The record has no size field: nothing.
void set_texture_area_size(int32_t* area, double width, double height);
void set_texture_area_transparent(int32_t* area, int flag);
void set_texture_area_blurring(int32_t* area, int flag);
void set_texture_area_bump_depth(int32_t* area, double depth);
void set_texture_area_pattern(int32_t* area, int pattern);
void set_texture_area_density(int32_t* area, double x, double y, double z);
void set_texture_area_replications(int32_t* area, int count);
void set_texture_area_pattern_scale(int32_t* area, double scale);
void set_texture_area_projection(int32_t* area, int method);
// When the current entity is a surface: its name and the area's become name;
// its adaptive mapping becomes flag.
void set_current_bounding_name(int32_t* area, std::string_view name);
void set_current_adaptive_mapping(int32_t* area, int flag);
int get_texture_area_box(const int32_t* area, double* ua, double* ub, double* va, double* vb);

// ---- Change sets ------------------------------------------------------------
// On the matched area of every selected surface: 1; 0 and nothing changed
// when index is outside 0..count-1 or fewer than two surfaces are designated.
int apply_texture_area_change(int index, int count, const TextureAreaChange& change);
// On one surface and area: 1; 0 for a null area.
int apply_texture_area_change_to(int32_t* surface, int32_t* area, const TextureAreaChange& change);
int selection_set_texture_image(int index, int count, std::string_view name);
int selection_set_texture_kind(int index, int count, int kind);
int selection_set_texture_material(int index, int count, std::string_view name);
int selection_set_texture_box(int index, int count, int box_mode, double ua, double ub, double va,
                              double vb);
int selection_set_adaptive_mapping(int index, int count, int flag);
int selection_set_texture_repeats(int index, int count, int sideways, int bottom_up);
int selection_set_texture_size(int index, int count, double width, double height);
int selection_set_texture_transparent(int index, int count, int flag);
int selection_set_texture_blurring(int index, int count, int flag);
int selection_set_texture_bump_depth(int index, int count, double depth);
int selection_set_texture_pattern(int index, int count, int pattern);
int selection_set_texture_density(int index, int count, double x, double y, double z);
int selection_set_texture_replications(int index, int count, int replications);
int selection_set_texture_pattern_scale(int index, int count, double scale);
int selection_set_bounding_name(int index, int count, std::string_view name);
int selection_set_texture_projection(int index, int count, int method);

// ---- Making and deleting ----------------------------------------------------
// The surface's list with its FRAME (margin 0.1) when it has none: the words
// added to the model, 0 when nothing was made.
int new_texture_list(int32_t* surface);
// An area over the surface's whole domain appended to its list (made first
// when missing): the words added, 0 on failure.
int new_texture_area(int32_t* surface);
// A FRAME (-m, -m), (umax + m, -m), (umax + m, vmax + m), (-m, vmax + m) put
// in as the first child of `list`, a list being built in a buffer with room
// (root: its top record). 1.
int add_texture_frame(int32_t* list, int32_t* root, double umin, double umax, double vmin,
                      double vmax, double margin);
// A TEXTURE_BOX over umin..umax by vmin..vmax (P1 at the minima, corners
// counter-clockwise), its arrow, empty names and 18 data words.
std::vector<int32_t> new_area_record(double umin, double umax, double vmin, double vmax);
// new_texture_area with a model-list node for the new area, linked after the
// surface's trim-curve and texture-area nodes. 1 for a surface.
int add_texture_area(int32_t* surface);
// add_texture_area on every selected surface. The surfaces added to.
int add_texture_area_to_selection();
// The list and the nodes of its areas (a selected area node hands the
// selection to the surface's node). 1 when a list went.
int delete_texture_list(int32_t* surface);
void delete_textures_of_selection();
// Area n and its node; the list too when no area remains. 1 when deleted; 0
// without the area's node.
int delete_texture_area(int n, int32_t* surface);
void delete_texture_area_of_selection(int index, int count);
// The record deletions alone: the words removed.
int remove_texture_area(int32_t* surface, int n);
int remove_texture_list(int32_t* surface);
// Drops the surface's texture-area nodes and links one node per area after
// its trim-curve nodes.
void rebuild_texture_area_nodes(int32_t* surface);

// ---- Kept list for Cancel ---------------------------------------------------
// Keeps a copy of the list of the entity (a surface, or the surface of a
// texture area), freeing an older copy: 1 when a copy was kept.
int save_texture_list(int32_t* entity);
// Puts the kept state back (a kept copy replaces or becomes the list; with
// none the list goes) and rebuilds the area nodes. 1 for a surface.
int restore_texture_list(int32_t* entity);
// Whether a copy is kept; frees it.
bool texture_list_kept();
void drop_kept_texture_list();

// ---- Bounding surfaces ------------------------------------------------------
// Asks for a text under a title and prompt (catalogue ids); 1 with the
// answer, 0 when cancelled.
using TextPrompt = std::function<int(int title_id, int prompt_id, std::string& value)>;
// The first selected entity made a bounding surface named by the prompt's
// answer (16 characters asked, 15 bytes kept); only SURFACE-class records
// change. 1 when done.
int define_bounding_surface(const TextPrompt& ask);
// The first selected surface given a new area of kind bounding surface
// naming `name` with the projection method. 1 when done.
int assign_bounding_surface(int method, std::string_view name);
// The bounding surface of the prompted name in the model; null when none or
// cancelled.
int32_t* find_bounding_surface_by_prompt(const TextPrompt& ask);
