// The program's material list and the model's MATERIALS records.
//
// The list is a singly linked list of MaterialEntry in insertion order, with a
// current entry for editing. Each entry keeps its colour, its nine factors and
// the display values computed from them (update_material_display_values).
// A model keeps its materials in a MATERIALS group (NODE / 603, named "MAT"):
// one MATERIAL record (NODE / 500) per material, named after it, whose first
// child is a MATPROP list of (number, value) points. Points 1-3 are the colour,
// 4 ambient, 5 diffuse, 6 specular, 7 shininess, 8 emission, 9 the
// transparency switch (1 on), 10 and 11 the two transparency values, 12 the
// mirror switch, 13 the mirror value; this program adds 14 the refraction
// index and 15 the bump factor (read as 1.6 and 0 when absent). Values are
// stored as given: drawing clamps them, never the list or the records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Positions of the nine factors.
enum MaterialFactor : int {
  kMatAmbient = 0,
  kMatDiffuse,
  kMatSpecular,
  kMatShininess,
  kMatEmission,
  kMatMirroring,
  kMatTransparency,
  kMatRefraction,
  kMatBump,
  kMaterialFactors
};

constexpr const char* kDefaultMaterialName = "default";
constexpr std::size_t kMaterialNameSize = 100;

struct MaterialEntry {
  char name[kMaterialNameSize] = {};
  float r = 1.0f, g = 1.0f, b = 1.0f;
  // Display values (update_material_display_values).
  float ambient_rgba[4] = {0, 0, 0, 1};
  float diffuse_rgba[4] = {0, 0, 0, 1};
  float specular_rgba[4] = {0, 0, 0, 1};
  float gl_shininess = 0.0f;  // shininess x 128
  float emission_rgba[4] = {0, 0, 0, 1};
  unsigned display_list = 0;
  double factor[kMaterialFactors] = {0.2, 0.8, 0.0, 0.0, 0.0, 0.0, 0.0, 1.6, 0.0};
  // The second transparency value of the record (the overlay alpha).
  double overlay_alpha = 0.0;
  MaterialEntry* next = nullptr;
};

// The built-in material: white, ambient 0.2, diffuse 0.8, refraction index
// 1.6, the other factors 0.
MaterialEntry default_material_entry();

// ---- The list -----------------------------------------------------------------------

// The first entry; null when the list is empty.
MaterialEntry* get_material_list();
// Appends an entry with these values (its display values computed); null when
// memory is short.
MaterialEntry* add_material(const char* name, float r, float g, float b,
                            const double factors[kMaterialFactors]);
// Removes the entry of that name; nothing when there is none.
void delete_material(const char* name);
// The entry of that name, or null (the last name looked up is remembered).
const MaterialEntry* material_lookup_cached(const char* name);
// Empties the list (no current entry).
void clear_material_list();
// Overwrites name, colour and factors (display values not recomputed); 0 for
// a null entry.
int set_material_values(MaterialEntry* entry, const char* name, float r, float g, float b,
                        const double factors[kMaterialFactors]);

// Recomputes the display values of every entry: ambient = colour x ambient x
// get_ambient_light, diffuse = colour x diffuse, specular = colour x
// specular, emission = colour x emission (each channel at most 1, alpha 1);
// GL shininess = shininess x 128.
void update_material_display_values();
void update_material_display_values(MaterialEntry& e);
// The global ambient light level the display values take (1 at start).
double get_ambient_light();
void set_ambient_light(double level);

// While off, objects are drawn in their plain colours (on at start).
void set_use_materials(int flag);
int get_use_materials();

// Changes with every change of the list (for caches of looked-up entries).
uint64_t material_list_generation();

// ---- The current entry ---------------------------------------------------------------

// Makes that entry the current one; 0 when there is none (the current stays).
int select_current_material(const char* name);
MaterialEntry* get_current_material();
// 0 without a current entry.
int get_current_material_values(std::string& name, float rgb[3], double factors[kMaterialFactors]);
int rename_current_material(const char* name);
int set_current_material_colour(double r, double g, double b);
int get_current_material_colour(double rgb[3]);
int set_current_material_ambient(double v);
int set_current_material_diffuse(double v);
int set_current_material_specular(double v);
int set_current_material_shininess(double v);
int set_current_material_emission(double v);
int set_current_material_mirroring(double v);
int set_current_material_transparency(double v);
int set_current_material_refraction(double v);
int set_current_material_bump(double v);

// ---- Snapshot --------------------------------------------------------------------------

// Copies every entry into the snapshot (replacing an earlier one).
void snapshot_material_list();
void drop_material_snapshot();
// Rebuilds the list from the snapshot in the same order and drops it; the
// current entry stays by name. Nothing without a snapshot.
void restore_material_list();

// ---- Model records ---------------------------------------------------------------------

// The 13 numbered properties of a MATERIAL record in the order 1-8, 12, 13,
// 9, 10, 11 (0 where the property list has none).
void material_properties_get(const int32_t* material, double props[13]);
// When the model has a MATERIALS group: the list is emptied, the built-in
// "default" appended, then each MATERIAL of the model's MATERIALS groups
// updates the entry of its name or is appended. 1 when loaded, 0 (list
// unchanged) without a MATERIALS group.
int load_materials_from_model();
// With a model: replaces the model's MATERIALS groups by one "MAT" group
// holding one MATERIAL per entry. 0 when the model cannot grow (model
// unchanged) or there is no model.
int write_materials_record();

// For an OBJECT-level surface-like record: its material name, "default" set
// into the record first when empty. Null for other records.
const char* object_material_name(int32_t* rec);

// A record-format material file (at most 8192 bytes): one MATERIAL record as
// little-endian words. The name is the second piece of the file name split at
// "_" and "." (cmat_steel.dat gives steel); colour and factors as the record
// holds them. 0 when the file cannot be opened, is longer, or holds no sound
// MATERIAL record.
int read_cmat_file(const std::filesystem::path& file, std::string& name, float rgb[3],
                   double factors[kMaterialFactors]);
