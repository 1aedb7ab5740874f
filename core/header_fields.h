// Header fields of model records beyond the fixed words 0-5.
//
// Every accessor tests the header length first: readers answer a default for an
// absent field, writers write nothing and (unless noted silent) print
// "Warning - old data file: header < %d\n" on stderr. A field is absent when the
// header fails the accessor's threshold or ends before the field's last word.
// Text setters copy at most the field length minus one characters, terminate the
// field and leave the caller's text alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Modification stamps (word 21 and ROOT words 49, 50) -------------------------
// Stamps are unsigned 32-bit seconds stored in one int32 word; strictly increasing
// within a run. 0 when there is no main model buffer.
uint32_t next_modification_stamp(const int32_t* rec, int store);
// n stamps at once (stored as the ROOT's last): the first is answered, the
// others follow it one by one, as n calls of next_modification_stamp give
// them while the clock stands behind. 0 without a main model buffer or for n 0.
uint32_t next_modification_stamps(uint32_t n);
// Gives a stampable record a new stamp (code 9999 also calls the change hooks)
// and invalidates its cached box.
void stamp_record_modified(int32_t* rec, int code);
// stamp_record_modified(rec, 0) with the given stamp instead of a new one.
void stamp_record_with(int32_t* rec, uint32_t stamp);
uint32_t get_record_modification_stamp(int32_t* rec);
int32_t* find_record_by_stamp(int32_t* root, uint32_t v);
void set_root_first_stamp(int32_t* root, uint32_t v);
uint32_t get_root_first_stamp(const int32_t* root);
void set_root_last_stamp(int32_t* root, uint32_t v);
uint32_t get_root_last_stamp(const int32_t* root);
// Tests: forget the last stamp issued and read the clock through `clock` (null: real clock).
void modification_stamps_reset(uint32_t (*clock)() = nullptr);

// ---- Cached bounding box (words 26-31 of surface-like records) -------------------
void invalidate_record_bbox(int32_t* rec);
bool get_record_cached_bbox(const int32_t* rec, float box[6]);
void set_record_cached_bbox(int32_t* rec, const float box[6]);

// ---- Names and texts --------------------------------------------------------------
void set_record_name(int32_t* rec, const char* text);
// The name: word 10 of a ROOT, word 6 of others; "" when the header holds none.
const char* get_record_name(const int32_t* rec);
// The header text at word 6 of a non-ROOT record (a TEXT record's text); "" when absent.
const char* get_record_name_field(const int32_t* rec);
void set_record_text_at_word6(int32_t* rec, const char* text);
void set_root_name(int32_t* root, const char* text);
void set_record_material_name(int32_t* rec, const char* text);
const char* get_record_material_name(const int32_t* rec);
void set_record_text_at_word10(int32_t* rec, const char* text);
void set_text_string(int32_t* rec, const char* text);
void set_texture_long_name(int32_t* rec, const char* text);
// Null unless a TEXTURE_BOX whose header holds the long name.
const char* get_texture_long_name(const int32_t* rec);
void set_root_text34(int32_t* root, const char* text);
const char* get_root_text34(const int32_t* root);
// Appends as much of `part` as keeps `name` within 31 characters; a name already
// longer than 30 characters stays; null does nothing.
void append_name_part(std::string& name, const char* part);
// Joins two parts into a name of at most 31 characters (and at most cap - 1).
void join_name(char* dest, std::size_t cap, const char* first, const char* second);
// Addresses of header words 6 and 10 as bytes; null when the header ends before them.
char* get_record_word6_address(int32_t* rec);
char* get_record_word10_address(int32_t* rec);
// Byte offset of word 10.
std::size_t name_field_offset();

// ---- Current record (word 14) -----------------------------------------------------
// The record at the stored word offset; an offset outside the record is reset to 0.
int32_t* get_root_current_record(int32_t* rec);
int32_t* get_record_current_record(int32_t* rec);
// Stores in list's word 14 the word distance of rec from list's start.
void set_record_offset_word14(const int32_t* rec, int32_t* list);
void set_current_record_offset(int32_t* rec, int32_t offset);
int32_t get_current_record_offset(const int32_t* rec);

// ---- Word 14 and 15 of OBJECTs and TEXTURE_BOX ------------------------------------
void set_record_word14(int32_t* rec, int32_t v);
void set_record_word14_checked(int32_t* rec, int32_t v);
void set_record_word14_b(int32_t* rec, int32_t v);
int32_t get_record_word14(const int32_t* rec);
int32_t get_record_word14_plain(const int32_t* rec);
void set_record_word15(int32_t* rec, int32_t v);
int32_t get_record_word15_checked(const int32_t* rec);
void set_texture_word15(int32_t* rec, int32_t v);
int32_t get_record_word15(const int32_t* rec);
void set_record_word15_b(int32_t* rec, int32_t v);
int32_t get_record_word15_b(const int32_t* rec);

// ---- ROOT view (words 15-21) -------------------------------------------------------
// Both also copy the vector into the program-wide view vectors.
bool get_root_vector15(const int32_t* root, float v[3]);
void set_root_vector15(int32_t* root, const float v[3]);
bool get_root_float_pairs18(const int32_t* root, float w[4]);
void set_root_float_pairs18(int32_t* root, const float w[4]);

// ---- OBJECT words 16-20 ------------------------------------------------------------
void set_record_floats16(int32_t* rec, float a, float b);
void get_record_floats16(const int32_t* rec, float* a, float* b);
void set_texture_word16(int32_t* rec, int32_t v);
void set_texture_word17(int32_t* rec, int32_t v);
int32_t get_record_word16(const int32_t* rec);
int32_t get_record_word17(const int32_t* rec);
// Display-list handles: slot 0 or 1 is word 18 or 19.
int32_t get_record_header_slot(const int32_t* rec, int slot);
void set_record_header_slot(int32_t* rec, int slot, int32_t v);
void set_texture_scale(int32_t* rec, const float s[3]);
// Answers how many words were read (0, 1 or 3); s gets 1, 1, 1 when 0.
int get_texture_scale(const int32_t* rec, float s[3]);
void set_record_word20(int32_t* rec, int32_t v);
int32_t get_record_word20(const int32_t* rec);
void set_group_word20(int32_t* rec, int32_t v);
int32_t get_group_word20(const int32_t* rec);
void set_interset_word21(int32_t* rec, int32_t v);
int32_t get_interset_word21(const int32_t* rec);

// ---- Word 22 -----------------------------------------------------------------------
void set_surface_word22_flag(int32_t* rec, int on);
bool surface_word22_flag_is_set(const int32_t* rec);
void set_record_word22_bit0(int32_t* rec, int on);
int get_record_word22_bit0(const int32_t* rec);
void set_record_word22_bit1(int32_t* rec, int on);
int get_record_word22_bit1(const int32_t* rec);
void set_root_word22(int32_t* root, int32_t v);
int32_t get_root_word22(const int32_t* root);

// ---- Reference vector (words 23-25, or 9-11 of a 12-word header) ------------------
int set_record_vector23(int32_t* rec, float x, float y, float z);
// Copies 2 or 3 values (count); zeros and 0 when the record keeps none.
int get_record_vector23(const int32_t* rec, float* out, int count);
// Old light directions of a ROOT: slot 1-8 (higher slots read slot 8).
bool get_root_vector_slot(const int32_t* root, int slot, float v[3]);

// ---- Word 26: mesh-context handle of GROUP-class and LINESET-class records --------
// A small integer handle into the mesh kernel's table, never a pointer; 0 is none.
void set_record_word26_ptr(int32_t* rec, int32_t handle);
int32_t get_record_word26_ptr(const int32_t* rec);

// ---- ROOT 2D drawing settings (words 26-37) ---------------------------------------
void set_root_word26_flag(int32_t* root, int on);
bool root_word26_flag_is_set(const int32_t* root);
void set_root_word27(int32_t* root, int32_t v);
int32_t get_root_word27(const int32_t* root);
void set_root_word30(int32_t* root, int32_t v);
int32_t get_root_word30(const int32_t* root);
void set_root_floats28(int32_t* root, const float v[2]);
bool get_root_floats28(const int32_t* root, float v[2]);
void set_root_floats31(int32_t* root, const float v[3]);
bool get_root_floats31(const int32_t* root, float v[3]);

// ---- Words 28-79 --------------------------------------------------------------------
void set_record_word28(int32_t* rec, int32_t v);
int32_t get_record_word28(const int32_t* rec);
void set_record_word32(int32_t* rec, int32_t v);
int32_t get_record_word32(const int32_t* rec);
// Clears word 32 of every surface-like record of the tree.
void clear_word32_of_surfaces(int32_t* tree);
void set_record_word33(int32_t* rec, int32_t v);
int32_t get_record_word33(const int32_t* rec);
void set_record_word34(int32_t* rec, int32_t v);
int32_t get_record_word34(const int32_t* rec);
void set_record_word35(int32_t* rec, int32_t v);
int32_t get_record_word35(const int32_t* rec);
// The 8 bytes of words 36-37 (triangle error summary); null when absent.
uint8_t* get_record_word36_address(int32_t* rec);
// Operation status of a GROUP (word 38): four status bytes kept in the
// word's own order, byte 0 being bits 0-7 and byte 3 bits 24-31, so that the
// word reads the same from a file on any machine. Every reader and writer of
// the status goes through these. Absent (header of 38 words or less): the
// readers answer 0, the writers write nothing.
bool record_has_op_status(const int32_t* rec);
uint32_t get_op_status(const int32_t* rec);
void set_op_status(int32_t* rec, uint32_t v);
// Byte k (0-3) of the status.
uint8_t get_op_status_byte(const int32_t* rec, int k);
void set_record_word40(int32_t* rec, int32_t v);
int32_t get_record_word40(const int32_t* rec);
void set_record_word40_b(int32_t* rec, int32_t v);
int32_t get_record_word40_b(const int32_t* rec);
// Error counters n = 0-13 at words 41 + n.
void set_record_counter41(int32_t* rec, int n, int32_t v);
void add_to_record_counter41(int32_t* rec, int n, int32_t d);
void increment_record_counter41(int32_t* rec, int n);
int32_t get_record_counter41(const int32_t* rec, int n);
void set_root_word46(int32_t* root, int32_t v);
int32_t get_root_word46(const int32_t* root);
void set_root_file_version(int32_t* root, int32_t v);
int32_t get_root_file_version(const int32_t* root);
void set_record_word57_bit0(int32_t* rec, int on);
int get_record_word57_bit0(const int32_t* rec);
void set_record_word70(int32_t* rec, int32_t v);
int32_t get_record_word70(const int32_t* rec);
void set_record_word71(int32_t* rec, int32_t v);
int32_t get_record_word71(const int32_t* rec);
void set_record_word72(int32_t* rec, int32_t v);
int32_t get_record_word72(const int32_t* rec);
void set_record_word73(int32_t* rec, int32_t v);
int32_t get_record_word73(const int32_t* rec);
void set_group_word74(int32_t* rec, int32_t v);
int32_t get_group_word74(const int32_t* rec);
void set_record_thin_shell_count(int32_t* rec, int32_t v);
int32_t get_record_thin_shell_count(const int32_t* rec);
void set_record_word76(int32_t* rec, int32_t v);
int32_t get_record_word76(const int32_t* rec);
void set_record_word77(int32_t* rec, int32_t v);
int32_t get_record_word77(const int32_t* rec);
void set_record_group_number(int32_t* rec, int32_t v);
int32_t get_record_group_number(const int32_t* rec);
void set_record_word79(int32_t* rec, int32_t v);
int32_t get_record_word79(const int32_t* rec);

// ---- SECTIONSET 305 settings (words 6-12) ------------------------------------------
// Readers store a corrected value over an out-of-range one.
int32_t get_section_word6(int32_t* rec);
void set_section_word6(int32_t* rec, int32_t v);
int32_t get_section_word7(int32_t* rec);
void set_section_word7(int32_t* rec, int32_t v);
int32_t get_section_word8(int32_t* rec);
void set_section_word8(int32_t* rec, int32_t v);
int32_t get_section_word9(int32_t* rec);
void set_section_word9(int32_t* rec, int32_t v);
int32_t get_section_word10(const int32_t* rec);
void set_section_word10(int32_t* rec, int32_t v);
int32_t get_section_word11(const int32_t* rec);
void set_section_word11(int32_t* rec, int32_t v);
bool section_word12_flag_is_set(const int32_t* rec);
void set_section_word12_flag(int32_t* rec, int on);
// Type setting 0-3 of projection and section curve sets (word 11).
void set_record_word11(int32_t* rec, int32_t v);
int32_t get_record_word11(const int32_t* rec);
// DPROJSET projection scale (word 13).
void set_dproj_scale(int32_t* rec, float v);
float get_dproj_scale(const int32_t* rec);

// ---- SUBOBJECT fields ---------------------------------------------------------------
void set_subrecord_float6(int32_t* rec, float v);
float get_subrecord_float6(const int32_t* rec);
void set_subrecord_word7(int32_t* rec, int32_t v);
int32_t get_subrecord_word7(const int32_t* rec);
void set_record_word7_flag(int32_t* rec, int on);
bool record_word7_flag_is_set(const int32_t* rec);
// Clears the word-7 flag of every child of every INTERSET2 set in the tree.
void clear_interset_word7_flags(int32_t* tree);
void set_texture_word22(int32_t* rec, int32_t v);
int32_t get_texture_word22(const int32_t* rec);

// ---- Display states (word 5) --------------------------------------------------------
// State 0 hidden, 1 shown, 2 shown and marked, -1 hidden and marked.
int32_t get_record_display_state(const int32_t* rec);
int32_t get_record_display_value(const int32_t* rec);
void set_record_display_state(int32_t* rec, int32_t v);
bool record_is_displayed(const int32_t* rec);
void set_tree_display_state(int32_t* rec, int show);
void recode_record_display_state(int32_t* rec, int marked);
void normalise_display_states(int32_t* tree);
void normalise_interset_display_states(int32_t* tree);
int32_t get_record_flag_byte(const int32_t* rec);
void set_record_flag_byte(int32_t* rec, int32_t v);
// Bits 16-22 (v, 0-127) and bit 23 (f).
int32_t get_record_layer_bits(const int32_t* rec, int32_t* f);
void set_record_layer_bits(int32_t* rec, int32_t v, int32_t f);
bool record_state_bit1_set(const int32_t* rec);
