// Model records: kind codes, levels, new records, colour word and text anchors.
#include "core/records.h"

#include <cmath>
#include <cstring>

#include "core/core_defaults.h"
#include "core/core_state.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgout.h"

int& extended_face_headers = g_core_settings.extended_face_headers;

namespace {

struct TypeName {
  int32_t code;
  const char* name;
};

// Looked up front to back: the first row with a code wins (21 reads POLYL2).
constexpr TypeName kTypeNames[] = {
    {LINEAR, "LINEAR"}, {BSPLINE, "BSPLINE"}, {BEZIER, "BEZIER"},
    {NODE, "NODE"}, {LONGTEXT, "LONGTEXT"}, {POLYL2, "POLYL2"},
    {TEXT2, "TEXT2"}, {POLYG2, "POLYG2"}, {BSP_CURV2, "BSP_CURV2"},
    {BEZ_CURV2, "BEZ_CURV2"}, {BSP_CTRL2, "BSP_CTRL2"}, {BEZ_CTRL2, "BEZ_CTRL2"},
    {POLYL3, "POLYL3"}, {TEXT3, "TEXT3"}, {POLYG3, "POLYG3"},
    {BSP_CURV3, "BSP_CURV3"}, {BEZ_CURV3, "BEZ_CURV3"}, {BSP_CTRL3, "BSP_CTRL3"},
    {BEZ_CTRL3, "BEZ_CTRL3"}, {NONE, "NONE"},
    {PDATA, "PDATA"}, {XPROJ, "XPROJ"}, {YPROJ, "YPROJ"}, {ZPROJ, "ZPROJ"},
    {LPROJ, "LPROJ"}, {SECTION, "SECTION"}, {CONTROL, "CONTROL"}, {INTER, "INTER"},
    {FRAME, "FRAME"}, {FACE, "FACE"}, {ROW, "ROW"}, {MATPROP, "MATPROP"}, {TMP, "TMP"},
    {TEXTURE_BOX, "TEXTURE_BOX"}, {DPROJ, "DPROJ"}, {ARC, "ARC"}, {LINESEG, "LINESEG"},
    {TEXT, "TEXT"},
    {LINESET, "LINESET"}, {POLYHD, "POLYHD"}, {INTERSET2, "INTERSET2"},
    {INTERSET3, "INTERSET3"}, {FLAT, "FLAT"}, {TEXTURE_SPACE, "TEXTURE_SPACE"},
    {INTERTMP, "INTERTMP"}, {LIGHTOBJ, "LIGHTOBJ"}, {LIGHTPHD, "LIGHTPHD"},
    {POINTCLOUD, "POINTCLOUD"}, {ICSURF, "ICSURF"},
    {CURVESET, "CURVESET"}, {XPROJSET, "XPROJSET"}, {YPROJSET, "YPROJSET"},
    {ZPROJSET, "ZPROJSET"}, {LPROJSET, "LPROJSET"}, {SECTIONSET, "SECTIONSET"},
    {TMPSET, "TMPSET"}, {DRAWING, "DRAWING"}, {DPROJSET, "DPROJSET"},
    {SPROJSET, "SPROJSET"}, {CURVESET3D, "CURVESET3D"}, {DIMENSION, "DIMENSION"},
    {DIM_POINT, "DIM_POINT"}, {DIM_DISTANCE, "DIM_DISTANCE"}, {DIM_ANGLE, "DIM_ANGLE"},
    {DIM_RADIUS, "DIM_RADIUS"}, {DIM_ANNOTATION, "DIM_ANNOTATION"},
    {DIM_MODELINFO, "DIM_MODELINFO"},
    {SURFACE, "SURFACE"}, {BUILD, "BUILD"}, {ROTATE, "ROTATE"}, {EDIT, "EDIT"},
    {PART, "PART"}, {REFINE, "REFINE"}, {CONV, "CONV"}, {VDA, "VDA"}, {BFLAT, "BFLAT"},
    {BLEND, "BLEND"}, {SWEEP, "SWEEP"}, {PRIMIT, "PRIMIT"}, {BOUNDING, "BOUNDING"},
    {OFFSURF, "OFFSURF"}, {JOINSURF, "JOINSURF"}, {DXFSURF, "DXFSURF"},
    {LIGHTSURF, "LIGHTSURF"}, {SWEEP3D, "SWEEP3D"}, {SKIN3D, "SKIN3D"},
    {TWISTED, "TWISTED"}, {BENT, "BENT"}, {TAPERED, "TAPERED"}, {PROJECTED, "PROJECTED"},
    {IMGTEMPLATE, "IMGTEMPLATE"},
    {MATERIAL, "MATERIAL"},
    {GROUP, "GROUP"}, {MODEL, "MODEL"}, {COLLECTION, "COLLECTION"},
    {MATERIALS, "MATERIALS"}, {SURFFILE, "SURFFILE"}, {SCENE, "SCENE"},
    {DIMENSIONING, "DIMENSIONING"}, {ICKTXT, "ICKTXT"},
    {MISCDATA, "MISCDATA"}, {TEXT_STR, "TEXT_STR"}, {VOICE, "VOICE"}, {IMAGE, "IMAGE"},
    {XML_TEXT, "XML_TEXT"}, {FILE_NAME, "FILE_NAME"}, {PROJECT_NAME, "PROJECT_NAME"},
    {ROOT, "ROOT"},
    {END_TYPE_STRINGS, "END_TYPE_STRINGS"},
};

// Palette codes 240-247.
constexpr float kPalette[8][3] = {
    {1.0f, 1.0f, 1.0f}, {0.6f, 0.6f, 0.6f}, {0.0f, 0.7f, 1.0f}, {1.0f, 0.0f, 0.0f},
    {0.5f, 1.0f, 0.5f}, {1.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f},
};

// Short code -> palette code, 0 when the code is neither.
int32_t palette_code_of(int32_t code) {
  switch (code) {
    case 0: case 1: return 240;
    case 10: return 241;
    case 13: return 242;
    case 11: return 243;
    case 15: return 244;
    case 14: return 245;
    case 12: return 246;
    default: return (code >= 240 && code <= 247) ? code : 0;
  }
}

void put_float(int32_t* p, int word, float v) { p[word] = float_word(v); }

}  // namespace

const char* record_type_name(int32_t code) {
  for (const TypeName& t : kTypeNames) {
    if (t.code == END_TYPE_STRINGS) break;
    if (t.code == code) return t.name;
  }
  return "unknown";
}

int32_t get_maintype_of(int32_t code) { return code / 100 * 100; }
int32_t get_record_maintype(const int32_t* rec) { return get_maintype_of(rec[W_SUBTYPE]); }

int32_t listdepth_of_subtype(int32_t subtype) {
  switch (get_maintype_of(subtype)) {
    case 900: return LEVEL_ROOT;
    case 600: return LEVEL_GROUP;
    case 200: case 300: case 400: case 500: case 700: return LEVEL_OBJECT;
    case 100: return LEVEL_SUBOBJECT;
    default: return 100;
  }
}

int32_t get_record_listdepth(const int32_t* rec) {
  int32_t level = listdepth_of_subtype(rec[W_SUBTYPE]);
  if (level == 100) report_error_code(322);
  return level;
}

int32_t get_header_length_for_subtype(int32_t subtype) {
  if (subtype == SCENE || subtype == TEXTURE_BOX) return 99;
  if (subtype == TEXT) return 26;
  if (subtype == FACE) return extended_face_headers ? 17 : 7;
  switch (get_maintype_of(subtype)) {
    case 100: return 12;
    case 200: case 300: case 400: case 500: case 600: case 900: return 99;
    default: return 8;
  }
}

void set_record_datalen(int32_t* rec, int32_t v) { rec[W_DATALEN] = v; }
void set_record_listtype(int32_t* rec, int32_t v) { rec[W_LISTTYPE] = v; }
void set_record_subtype(int32_t* rec, int32_t v) { rec[W_SUBTYPE] = v; }
void set_record_headlen(int32_t* rec, int32_t v) { rec[W_HEADLEN] = v; }

namespace {

// init_record; stamp null: a new stamp for a stampable record.
void init_record_with(int32_t* p, int32_t listtype, int32_t subtype, const uint32_t* stamp) {
  const auto stamp_it = [&] {
    if (stamp)
      stamp_record_with(p, *stamp);
    else
      stamp_record_modified(p, 0);
  };
  int32_t h = get_header_length_for_subtype(subtype);
  std::memset(p, 0, sizeof(int32_t) * static_cast<size_t>(h));
  p[W_DATALEN] = 0;
  p[W_LISTTYPE] = listtype;
  p[W_SUBTYPE] = subtype;
  p[W_HEADLEN] = h;
  const int32_t mt = get_maintype_of(subtype);
  switch (get_record_listdepth(p)) {
    case LEVEL_ROOT:
      p[W_DISPLAY] = 1;
      for (int i = 0; i < 3; ++i) {
        put_float(p, 15 + i, core_view_vector[i]);
        view_vector_a[i] = core_view_vector[i];
        view_vector_b[i] = core_view_vector[i];
      }
      for (int i = 0; i < 4; ++i) put_float(p, 18 + i, core_world_window[i]);
      p[47] = 800;
      break;
    case LEVEL_GROUP:
    case LEVEL_OBJECT:
      p[W_DISPLAY] = 1;
      if (mt == SURFACE) {
        stamp_it();
        invalidate_record_bbox(p);
        p[22] = -9999;
      } else if (subtype == POLYHD || subtype == ICSURF) {
        stamp_it();
        invalidate_record_bbox(p);
        p[35] = -1;
      } else if (subtype == SECTIONSET) {
        p[6] = 1;
        p[7] = 2;
        p[8] = 1;
        p[10] = 1;
      } else if (subtype == DPROJSET) {
        put_float(p, 13, 1.0f);
      }
      break;
    case LEVEL_SUBOBJECT:
      p[W_DISPLAY] = 1;
      if (subtype == TEXTURE_BOX) {
        for (int i = 0; i < 3; ++i) put_float(p, 18 + i, 1.0f);
      } else if (subtype == TEXT) {
        int32_t* d = p + h;
        if (listtype == POLYL2) {
          p[W_DATALEN] = 2;
          put_float(d, 0, 0.0f);
          put_float(d, 1, 0.0f);
        } else {
          p[W_DATALEN] = 3;
          for (int i = 0; i < 3; ++i) put_float(d, i, 0.0f);
        }
      } else if (subtype != FACE) {
        put_float(p, 6, 1.0f);
      }
      break;
    default:  // kind outside the level table, already reported
      p[W_DISPLAY] = 1;
      break;
  }
  set_default_record_colour(p);
}

}  // namespace

void init_record(int32_t* p, int32_t listtype, int32_t subtype) {
  init_record_with(p, listtype, subtype, nullptr);
}

void init_record_stamped(int32_t* p, int32_t listtype, int32_t subtype, uint32_t stamp) {
  init_record_with(p, listtype, subtype, &stamp);
}

bool is_surface_like_record(const int32_t* rec) {
  return rec && (get_record_maintype(rec) == SURFACE || rec[W_SUBTYPE] == POLYHD ||
                 rec[W_SUBTYPE] == ICSURF);
}

bool record_contains_surface(const int32_t* rec) {
  if (!rec || rec[W_LISTTYPE] != NODE) return false;
  if (get_record_maintype(rec) == SURFACE) return true;
  bool found = false;
  rec_for_each_child(rec, [&](const int32_t* c) {
    found = record_contains_surface(c);
    return !found;
  });
  return found;
}

bool is_interset_record(const int32_t* rec) {
  return rec[W_SUBTYPE] == INTERSET2 || rec[W_SUBTYPE] == INTERTMP;
}

bool is_interset_or_texture_space(const int32_t* rec) {
  return is_interset_record(rec) || rec[W_SUBTYPE] == TEXTURE_SPACE;
}

bool is_curve_list(int32_t listtype) { return listtype >= POLYL3 && listtype <= BEZ_CURV3; }

bool is_lineset_or_curveset(const int32_t* rec) {
  int32_t mt = get_record_maintype(rec);
  return mt == CURVESET || (mt == LINESET && rec[W_SUBTYPE] != POLYHD);
}

bool is_plain_curve_record(const int32_t* rec) {
  int32_t mt = get_record_maintype(rec);
  if (mt == CURVESET) return true;
  if (mt != LINESET) return false;
  int32_t s = rec[W_SUBTYPE];
  return s != POLYHD && s != INTERSET2 && s != INTERTMP && s != TEXTURE_SPACE;
}

bool is_large_interset3_group(const int32_t* rec) {
  if (get_record_maintype(rec) != GROUP || rec[W_DATALEN] == 0) return false;
  int count = 0;
  bool all = true;
  rec_for_each_child(rec, [&](const int32_t* c) {
    if (c[W_SUBTYPE] != INTERSET3) all = false;
    ++count;
    return all;
  });
  return all && count >= 20;
}

int32_t get_record_curve_form(const int32_t* rec) {
  int32_t level = listdepth_of_subtype(rec[W_SUBTYPE]);
  if (level == LEVEL_ROOT || level == LEVEL_GROUP) return NONE;
  const int32_t* look = rec;
  if (rec[W_LISTTYPE] == NODE) {
    look = nullptr;
    rec_for_each_child(rec, [&](const int32_t* c) {
      look = c;
      return false;
    });
    if (!look) return NONE;
  }
  switch (look[W_LISTTYPE]) {
    case BSP_CURV2: case BSP_CTRL2: case BSP_CURV3: case BSP_CTRL3: return BSPLINE;
    case BEZ_CURV2: case BEZ_CTRL2: case BEZ_CURV3: case BEZ_CTRL3: return BEZIER;
    default: return LINEAR;
  }
}

bool palette_colour(int32_t code, float rgb[3]) {
  int32_t p = palette_code_of(code);
  if (p == 0) return false;
  for (int i = 0; i < 3; ++i) rgb[i] = kPalette[p - 240][i];
  return true;
}

int32_t get_record_colour_code(const int32_t* rec) {
  if (rec[W_HEADLEN] <= W_COLOUR) return 240;
  uint8_t b[3];
  get_record_rgb_bytes(rec, b);
  if (b[0] == 0 && b[1] == 0 && b[2] == 0) return 240;
  for (int p = 0; p < 8; ++p) {
    bool match = true;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(b[i] / 255.0f - kPalette[p][i]) > 0.01f) match = false;
    if (match) return 240 + p;
  }
  return 240;
}

void set_record_colour_code(int32_t* rec, int32_t code) {
  float rgb[3];
  if (!palette_colour(code, rgb)) return;
  entity_set_color(rec, rgb);
}

void get_record_rgb_bytes(const int32_t* rec, uint8_t rgb[3]) {
  if (rec[W_HEADLEN] <= W_COLOUR) {
    rgb[0] = rgb[1] = rgb[2] = 124;
    return;
  }
  uint32_t w = static_cast<uint32_t>(rec[W_COLOUR]);
  rgb[0] = static_cast<uint8_t>(w >> 24);
  rgb[1] = static_cast<uint8_t>(w >> 16);
  rgb[2] = static_cast<uint8_t>(w >> 8);
}

void set_record_rgb_bytes(int32_t* rec, const uint8_t rgb[3]) {
  if (rec[W_HEADLEN] <= W_COLOUR) return;
  uint32_t w = static_cast<uint32_t>(rec[W_COLOUR]) & 0xffu;
  w |= uint32_t{rgb[0]} << 24 | uint32_t{rgb[1]} << 16 | uint32_t{rgb[2]} << 8;
  rec[W_COLOUR] = static_cast<int32_t>(w);
}

void copy_record_colour(int32_t* dst, const int32_t* src) {
  uint8_t b[3];
  get_record_rgb_bytes(src, b);
  set_record_rgb_bytes(dst, b);
}

void set_default_record_colour(int32_t* rec) {
  int32_t s = rec[W_SUBTYPE];
  int32_t code = 1;
  if ((s >= XPROJ && s <= ZPROJ) || (s >= XPROJSET && s <= ZPROJSET))
    code = 13;
  else if (s == SECTION || s == SECTIONSET)
    code = 11;
  else if (s == TEXTURE_BOX)
    code = 10;
  else if (get_maintype_of(s) == SURFACE)
    code = 14;
  set_record_colour_code(rec, code);
}

void old_colour_to_palette_code(int32_t* code) {
  int32_t c = *code;
  if (c >= 2 && c <= 7)
    c += 8;
  else if (c == 8 || c == 9 || c == 10 || c == 16)
    c = 0;
  int32_t p = palette_code_of(c);
  *code = p ? p : 240;
}

void set_text_position3d(int32_t* rec, float x, float y, float z) {
  if (rec[W_DATALEN] < 3) return;
  int32_t* d = rec_data(rec);
  d[0] = float_word(x);
  d[1] = float_word(y);
  d[2] = float_word(z);
}
