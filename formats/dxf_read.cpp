#include "formats/dxf_read.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "formats/dxf_import.h"
#include "formats/dxf_records.h"

namespace {

constexpr int kMsgCannotOpen = 110;
constexpr int kMsgCannotRead = 313;
constexpr int kMsgNothingRead = 3053;
constexpr int kMsgUndefinedNames = 3057;
// Undefined layer names a notice lists.
constexpr std::size_t kMissingNamesShown = 5;

// Ends of the entity reader.
enum class EntitiesEnd { Endblk, Endsec, File };

class Reader {
 public:
  explicit Reader(DxfInput& in) : in_(in) {}

  void sections();

 private:
  // The next line, classified (DXF_NONE at the end of the file).
  int code() {
    const std::string& l = dxf_next_line(in_);
    if (in_.eof) return DXF_NONE;
    return dxf_keyword(l);
  }
  bool done() const { return in_.eof; }
  void skip() { dxf_read_line(in_); }
  std::string text() { return dxf_read_text(in_); }
  double real() { return dxf_read_real(in_); }
  int32_t integer() { return dxf_read_int(in_); }

  void header();
  void tables();
  // Reads one table's entries into the list; true when the section ended
  // inside the table (its ENDTAB missing).
  template <class Entry, class Parse>
  bool table(int entry_word, DxfList<Entry>& list, Parse parse);
  void blocks();
  EntitiesEnd entities(DxfBlock* block);
  // Reads an entity's groups up to and including the 0 that ends it; own(k)
  // takes a code of the kind and answers false for a code it does not know.
  template <class Own>
  void groups(DxfEntity& e, std::string* material, Own own);
  std::unique_ptr<DxfEntity> parse(int word);
  // Passes over an entity's groups up to the 0 that ends it (its record
  // could not be made); answers none.
  std::unique_ptr<DxfEntity> drop();

  DxfInput& in_;
};

void Reader::sections() {
  while (!done()) {
    const int k = code();
    if (k == 8) {
      skip();
      continue;
    }
    if (k != 0) continue;
    const int w = code();
    if (w == DXF_EOF) return;
    if (w != DXF_SECTION) continue;
    while (!done()) {
      const int name = code();
      if (name == DXF_HEADER) {
        header();
      } else if (name == DXF_TABLES) {
        tables();
        dxf_new_layer_groups();
      } else if (name == DXF_BLOCKS) {
        blocks();
      } else if (name == DXF_ENTITIES) {
        entities(nullptr);
      } else if (name != DXF_ENDSEC) {
        continue;
      }
      break;
    }
  }
}

void Reader::header() {
  std::vector<DxfHeaderRow>& rows = dxf_header_table();
  DxfHeaderRow* text_target = nullptr;
  DxfHeaderRow* int_target = nullptr;
  DxfHeaderRow* real_target = nullptr;
  DxfHeaderRow* y_target = nullptr;
  DxfHeaderRow* z_target = nullptr;
  auto row = [&](int i) -> DxfHeaderRow* {
    return i >= 0 && static_cast<std::size_t>(i) < rows.size() ? &rows[static_cast<std::size_t>(i)]
                                                               : nullptr;
  };
  while (!done()) {
    const int k = code();
    switch (k) {
      case 9: {
        text_target = int_target = real_target = nullptr;
        const int i = dxf_header_row(dxf_next_line(in_));
        DxfHeaderRow* r = row(i);
        if (!r) break;
        switch (r->kind) {
          case DxfVarKind::Text:
          case DxfVarKind::Name:
          case DxfVarKind::Handle:
          case DxfVarKind::Style:
          case DxfVarKind::Linetype:
            text_target = r;
            break;
          case DxfVarKind::Integer:
          case DxfVarKind::Colour:
            int_target = r;
            break;
          case DxfVarKind::Real:
          case DxfVarKind::Angle:
            real_target = r;
            break;
          case DxfVarKind::Point2:
          case DxfVarKind::Point3: {
            real_target = r;
            y_target = row(i + 1);
            DxfHeaderRow* z = row(i + 2);
            if (r->kind == DxfVarKind::Point3 && z && z->kind == DxfVarKind::Continuation)
              z_target = z;
            break;
          }
          case DxfVarKind::Layer:
          case DxfVarKind::Continuation:
            break;
        }
        break;
      }
      case 1: case 2: case 5: case 6: case 7: case 8: {
        const std::string v = text();
        if (text_target) dxf_header_set_text(static_cast<int>(text_target - rows.data()), v);
        text_target = nullptr;
        break;
      }
      case 10: case 40: case 50: {
        const double v = real();
        if (real_target) real_target->real = v;
        real_target = nullptr;
        break;
      }
      case 20: {
        const double v = real();
        if (y_target) y_target->real = v;
        break;
      }
      case 30: {
        const double v = real();
        if (z_target) z_target->real = v;
        break;
      }
      case 62: case 70: {
        const int32_t v = integer();
        if (int_target) int_target->integer = v;
        int_target = nullptr;
        break;
      }
      case 0:
        if (code() == DXF_ENDSEC) return;
        break;
      default:
        break;
    }
  }
}

template <class Entry, class Parse>
bool Reader::table(int entry_word, DxfList<Entry>& list, Parse parse) {
  while (!done()) {
    if (code() != 0) {
      skip();
      continue;
    }
    int w = code();
    while (!done() && w == entry_word) {
      auto entry = std::make_unique<Entry>();
      // The entry's groups up to the 0 that ends it.
      for (;;) {
        const int k = code();
        if (done() || k == 0) break;
        if (!parse(*entry, k)) skip();
      }
      list.push_front(std::move(entry));
      if (done()) return true;
      w = code();
    }
    if (w == DXF_ENDTAB) return false;
    if (w == DXF_ENDSEC) return true;
  }
  return true;
}

void Reader::tables() {
  DxfLists& l = dxf_lists();
  auto entry = [this](DxfTableEntry& e, int k) {
    if (k == 2) {
      e.name = text();
    } else if (k == 70) {
      e.flags = integer();
    } else {
      return false;
    }
    return true;
  };
  while (!done()) {
    if (code() != 0) continue;
    int w = code();
    if (w == DXF_ENDSEC) return;
    if (w != DXF_TABLE) continue;
    w = code();
    if (w == DXF_ENDSEC) return;
    if (w != 2) continue;
    bool ended = false;
    switch (code()) {
      case DXF_LTYPE:
        ended = table<DxfLinetype>(DXF_LTYPE, l.linetypes, [this](DxfLinetype& t, int k) {
          switch (k) {
            case 2: t.name = text(); break;
            case 3: t.description = text(); break;
            case 70: t.flags = integer(); break;
            case 72: t.alignment = integer(); break;
            case 73: t.dash_count = integer(); break;
            case 40: t.pattern_length = real(); break;
            case 49: t.dashes.push_back(real()); break;
            default: return false;
          }
          return true;
        });
        break;
      case DXF_LAYER:
        ended = table<DxfLayer>(DXF_LAYER, l.layers, [this](DxfLayer& t, int k) {
          switch (k) {
            case 2: t.name = text(); break;
            case 70: t.flags = integer(); break;
            case 62: t.colour = integer(); break;
            case 6: t.linetype = text(); break;
            default: return false;
          }
          return true;
        });
        break;
      case DXF_STYLE: ended = table<DxfTableEntry>(DXF_STYLE, l.styles, entry); break;
      case DXF_VIEW: ended = table<DxfTableEntry>(DXF_VIEW, l.views, entry); break;
      case DXF_APPID: ended = table<DxfTableEntry>(DXF_APPID, l.appids, entry); break;
      case DXF_DIMSTYLE: ended = table<DxfTableEntry>(DXF_DIMSTYLE, l.dimstyles, entry); break;
      case DXF_UCS: ended = table<DxfTableEntry>(DXF_UCS, l.ucs, entry); break;
      case DXF_VPORT: ended = table<DxfTableEntry>(DXF_VPORT, l.vports, entry); break;
      default: break;
    }
    // A table cut short by the end of the section ends the section too.
    if (ended) return;
  }
}

void Reader::blocks() {
  DxfLists& l = dxf_lists();
  std::string pending_layer;
  DxfBlock* block = nullptr;
  int state = 1;
  while (!done()) {
    if (state == 1) {
      const int k = code();
      if (k == 0) state = 2;
      if (k == 8) pending_layer = text();
      continue;
    }
    if (state == 2) {
      const int w = code();
      if (w == DXF_BLOCK) {
        state = 3;
        block = nullptr;
      } else if (w == DXF_ENDSEC) {
        return;
      } else {
        state = 1;
      }
      continue;
    }
    const int k = code();
    if (done()) return;
    if (k == DXF_ENDBLK) {
      state = 1;
      continue;
    }
    EntitiesEnd end = EntitiesEnd::Endblk;
    bool read_entities = false;
    switch (k) {
      case 0:
        state = 2;
        break;
      case 2: {
        auto b = std::make_unique<DxfBlock>();
        b->name = text();
        b->layer = pending_layer;
        l.blocks.push_front(std::move(b));
        block = l.blocks.front().get();
        break;
      }
      case 8: {
        std::string layer = text();
        if (block && block->layer.empty())
          block->layer = std::move(layer);
        else
          pending_layer = std::move(layer);
        break;
      }
      case 6: {
        std::string t = text();
        if (block && block->linetype.empty()) block->linetype = std::move(t);
        break;
      }
      case 70: {
        const int32_t f = integer();
        if (block) block->flags = f;
        break;
      }
      case 10: {
        const double v = real();
        if (block) block->base[0] = v;
        break;
      }
      case 20: {
        const double v = real();
        if (block) block->base[1] = v;
        if (block && dxf_peek_line(in_) == "0") read_entities = true;
        break;
      }
      case 30: {
        const double v = real();
        if (block) {
          block->base[2] = v;
          read_entities = true;
        } else {
          std::printf("No entities attached to block\n");
        }
        break;
      }
      default:
        skip();
        break;
    }
    if (read_entities) {
      end = entities(block);
      // A block cut short by the end of its section ends the section too.
      if (end != EntitiesEnd::Endblk) return;
    }
  }
}

template <class Own>
void Reader::groups(DxfEntity& e, std::string* material, Own own) {
  while (!done()) {
    const int k = code();
    if (done() || k == 0) return;
    switch (k) {
      case 5: e.handle = text(); break;
      case 6: e.linetype = text(); break;
      case 8: e.layer = text(); break;
      case 38: e.elevation = real(); break;
      case 39: e.thickness = real(); break;
      case 62: e.colour = integer(); break;
      case 67: e.paper_space = integer(); break;
      case 210: e.extrusion[0] = real(); break;
      case 220: e.extrusion[1] = real(); break;
      case 230: e.extrusion[2] = real(); break;
      case 999:
        if (material)
          *material = dxf_read_material_comment(in_);
        else
          skip();
        break;
      default:
        if (!own(k)) skip();
        break;
    }
  }
}

// Coordinate of a point group: 10..13 X, 20..23 Y, 30..33 Z of points 0..3
// (first code `base`); false for other codes.
bool corner_code(int k, int base, double (*corners)[3], int count, DxfInput& in) {
  for (int axis = 0; axis < 3; ++axis) {
    const int first = base + 10 * axis;
    if (k >= first && k < first + count) {
      corners[k - first][axis] = dxf_read_real(in);
      return true;
    }
  }
  return false;
}

bool point_code(int k, int base, double p[3], DxfInput& in) {
  if (k != base && k != base + 10 && k != base + 20) return false;
  p[(k - base) / 10] = dxf_read_real(in);
  return true;
}

// A surface type read as a real and truncated.
int32_t truncated(double v) {
  if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return 0;
  return static_cast<int32_t>(v);
}

std::unique_ptr<DxfEntity> Reader::drop() {
  while (!done()) {
    const int k = code();
    if (done() || k == 0) break;
    skip();
  }
  return nullptr;
}

std::unique_ptr<DxfEntity> Reader::parse(int word) {
  DxfInput& in = in_;
  switch (word) {
    case DXF_LINE: {
      auto e = new_dxf_line();
      if (!e) return drop();
      groups(*e, &e->material, [&](int k) {
        return point_code(k, 10, e->start, in) || point_code(k, 11, e->end, in);
      });
      return e;
    }
    case DXF_POINT: {
      auto e = new_dxf_point();
      if (!e) return drop();
      groups(*e, nullptr, [&](int k) {
        if (k == 50) {
          e->x_axis_angle = real();
          return true;
        }
        return point_code(k, 10, e->position, in);
      });
      return e;
    }
    case DXF_CIRCLE: {
      auto e = new_dxf_circle();
      if (!e) return drop();
      groups(*e, &e->material, [&](int k) {
        if (k == 40) {
          e->radius = real();
          return true;
        }
        return point_code(k, 10, e->centre, in);
      });
      return e;
    }
    case DXF_ARC: {
      auto e = new_dxf_arc();
      if (!e) return drop();
      groups(*e, &e->material, [&](int k) {
        switch (k) {
          case 40: e->radius = real(); return true;
          case 50: e->start_angle = real(); return true;
          case 51: e->end_angle = real(); return true;
          default: return point_code(k, 10, e->centre, in);
        }
      });
      return e;
    }
    case DXF_TRACE:
    case DXF_SOLID: {
      auto e = word == DXF_TRACE ? new_dxf_trace() : new_dxf_solid();
      if (!e) return drop();
      groups(*e, &e->material, [&](int k) { return corner_code(k, 10, e->corner, 4, in); });
      return e;
    }
    case DXF_TEXT:
    case DXF_ATTDEF:
    case DXF_ATTRIB: {
      std::unique_ptr<DxfText> e;
      DxfAttdef* def = nullptr;
      DxfAttrib* attrib = nullptr;
      if (word == DXF_TEXT) {
        e = new_dxf_text();
      } else if (word == DXF_ATTDEF) {
        auto d = new_dxf_attdef();
        def = d.get();
        e = std::move(d);
      } else {
        auto a = new_dxf_attrib();
        attrib = a.get();
        e = std::move(a);
      }
      if (!e) return drop();
      groups(*e, nullptr, [&](int k) {
        switch (k) {
          case 1: e->text = text(); return true;
          case 7: e->style = text(); return true;
          case 40: e->height = real(); return true;
          case 41: e->width_factor = real(); return true;
          case 50: e->rotation = real(); return true;
          case 51: e->oblique = real(); return true;
          case 72: e->h_align = integer(); return true;
          default: break;
        }
        if (def || attrib) {
          switch (k) {
            case 2:
              (def ? def->tag : attrib->tag) = text();
              return true;
            case 3:
              if (!def) return false;
              def->prompt = text();
              return true;
            case 70:
              (def ? def->flags : attrib->flags) = integer();
              return true;
            case 71: e->generation = integer(); return true;
            case 73:
              (def ? def->field_length : attrib->field_length) = integer();
              return true;
            default: break;
          }
        }
        return point_code(k, 10, e->insertion, in) || point_code(k, 11, e->align_point, in);
      });
      return e;
    }
    case DXF_INSERT: {
      auto e = new_dxf_insert();
      if (!e) {
        std::printf("Out of memory (DXF:Insert entity). \n");
        return drop();
      }
      groups(*e, &e->material, [&](int k) {
        switch (k) {
          case 2: e->block = text(); return true;
          case 41: e->scale[0] = real(); return true;
          case 42: e->scale[1] = real(); return true;
          case 43: e->scale[2] = real(); return true;
          case 50: e->rotation = real(); return true;
          case 66: e->attributes_follow = integer(); return true;
          case 70: e->columns = integer(); return true;
          case 71: e->rows = integer(); return true;
          case 44: e->column_spacing = real(); return true;
          case 45: e->row_spacing = real(); return true;
          default: return point_code(k, 10, e->insertion, in);
        }
      });
      return e;
    }
    case DXF_POLYLINE: {
      auto e = new_dxf_polyline();
      if (!e) return drop();
      groups(*e, &e->material, [&](int k) {
        switch (k) {
          case 66: e->vertices_follow = integer(); return true;
          case 70: e->flags = integer(); return true;
          case 40: e->start_width = real(); return true;
          case 41: e->end_width = real(); return true;
          case 71: e->m_count = integer(); return true;
          case 72: e->n_count = integer(); return true;
          case 73: e->m_density = integer(); return true;
          case 74: e->n_density = integer(); return true;
          case 75: e->surface_type = truncated(real()); return true;
          default: return false;
        }
      });
      return e;
    }
    case DXF_VERTEX: {
      auto e = new_dxf_vertex();
      if (!e) return drop();
      groups(*e, nullptr, [&](int k) {
        switch (k) {
          case 40: e->start_width = real(); return true;
          case 41: e->end_width = real(); return true;
          case 42: e->bulge = real(); return true;
          case 50: e->tangent = real(); return true;
          case 70: e->flags = integer(); return true;
          case 71: case 72: case 73: case 74: e->index[k - 71] = integer(); return true;
          default: return point_code(k, 10, e->location, in);
        }
      });
      return e;
    }
    case DXF_3DFACE: {
      auto e = new_dxf_3d_face();
      if (!e) return drop();
      groups(*e, &e->material, [&](int k) {
        if (k == 70) {
          e->invisible_edges = integer();
          return true;
        }
        return corner_code(k, 10, e->corner, 4, in);
      });
      return e;
    }
    case DXF_DIMENSION:
    case DXF_SHAPE:
    case DXF_VPORT: {
      auto e = new_dxf_other(word == DXF_DIMENSION ? DxfKind::Dimension
                             : word == DXF_SHAPE   ? DxfKind::Shape
                                                   : DxfKind::Vport);
      if (!e) return drop();
      groups(*e, nullptr, [](int) { return false; });
      return e;
    }
    default:
      return nullptr;
  }
}

EntitiesEnd Reader::entities(DxfBlock* block) {
  std::string default_layer;
  std::unique_ptr<DxfPolyline> polyline;
  auto hand = [&](std::unique_ptr<DxfEntity> e) {
    if (!e) return;
    if (e->layer.empty()) e->layer = default_layer;
    if (e->kind == DxfKind::Dimension || e->kind == DxfKind::Shape || e->kind == DxfKind::Vport)
      return;
    if (block)
      block->entities.push_front(std::move(e));
    else
      dxf_convert_entity(*e);
  };
  int state = 1;
  while (!done()) {
    if (state == 1) {
      const int k = code();
      if (k == 0) {
        state = 2;
      } else if (k == 8) {
        default_layer = text();
      } else if (k == 6 || k == 62 || k == 999) {
        skip();
      }
      continue;
    }
    const int w = dxf_entity_word(code());
    if (done()) break;
    switch (w) {
      case DXF_ENDBLK:
        return EntitiesEnd::Endblk;
      case DXF_ENDSEC:
        return EntitiesEnd::Endsec;
      case DXF_SEQEND:
        if (polyline) hand(std::move(polyline));
        state = 1;
        break;
      case DXF_POLYLINE: {
        std::unique_ptr<DxfEntity> e = parse(w);
        polyline.reset(static_cast<DxfPolyline*>(e.release()));
        if (polyline && polyline->layer.empty()) polyline->layer = default_layer;
        break;
      }
      case DXF_VERTEX: {
        std::unique_ptr<DxfEntity> e = parse(w);
        if (polyline && e) polyline->vertices.emplace_back(static_cast<DxfVertex*>(e.release()));
        break;
      }
      case DXF_LINE: case DXF_POINT: case DXF_CIRCLE: case DXF_ARC: case DXF_TRACE:
      case DXF_SOLID: case DXF_TEXT: case DXF_ATTDEF: case DXF_ATTRIB: case DXF_INSERT:
      case DXF_3DFACE: case DXF_DIMENSION: case DXF_SHAPE: case DXF_VPORT:
        hand(parse(w));
        break;
      default:
        break;  // passed over, still expecting an entity kind
    }
  }
  // The end of the file: a polyline without its SEQEND still counts.
  if (polyline) hand(std::move(polyline));
  return EntitiesEnd::File;
}

}  // namespace

void read_dxf_sections(DxfInput& in) { Reader(in).sections(); }

int read_dxf_model(const std::string& model_name, const std::filesystem::path& path,
                   int32_t** first) {
  if (first) *first = nullptr;
  dxf_build_keyword_table();
  // Only a regular file: a device would never end, a FIFO would hold the open.
  std::uint64_t bytes = 0;
  int err = 0;
  std::FILE* f = open_regular_stream(path, &bytes, &err);
  if (!f) {
    show_file_message(kMsgCannotOpen, path.string(), file_error_text(err));
    return 0;
  }
  dxf_missing_names_clear();
  dxf_import_begin(static_cast<unsigned long long>(bytes), path.string());
  {
    DxfInput in(f);
    read_dxf_sections(in);
  }
  std::fclose(f);
  int32_t* out = dxf_import_finish(model_name);
  free_dxf_tables();
  if (!out) {
    show_file_message(kMsgCannotRead, path.string(), get_msg_current(kMsgNothingRead));
    return 0;
  }
  const std::vector<std::string>& missing = dxf_missing_names();
  if (!missing.empty()) {
    std::string names;
    for (std::size_t i = 0; i < missing.size() && i < kMissingNamesShown; ++i)
      names += (i ? ", " : "") + missing[i];
    if (missing.size() > kMissingNamesShown) names += ", ...";
    show_file_message(kMsgUndefinedNames, path.string(), names);
  }
  dxf_missing_names_clear();
  if (first) *first = out;
  return 1;
}
