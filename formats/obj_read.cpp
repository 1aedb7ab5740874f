#include "formats/obj_read.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The next white-space-separated token of [p, e); p moves past it.
std::string_view next_token(const char*& p, const char* e) {
  while (p < e && is_space(*p)) ++p;
  const char* b = p;
  while (p < e && !is_space(*p)) ++p;
  return {b, static_cast<std::size_t>(p - b)};
}

template <class T>
bool parse_whole(std::string_view t, T& v) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b < e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b < e;
}

// A coordinate from the number that begins the token, as the C library's
// scan takes it ("3.1+e2" is 3.1); false when none begins it or it is not
// finite.
bool parse_coordinate(std::string_view t, float& v) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b < e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr != b && v - v == 0.0f;
}

// The stored corner for the vertex text of a corner token: the 1-based
// index, negatives counted back from the vertices read so far; 0 when it
// names no vertex that can exist.
int32_t corner_index(std::string_view t, std::size_t vertices) {
  const std::size_t slash = t.find('/');
  if (slash != std::string_view::npos) t = t.substr(0, slash);
  long long i = 0;
  if (!parse_whole(t, i)) return 0;
  if (i < 0) i += static_cast<long long>(vertices) + 1;
  if (i < 1 || i > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(i);
}

// Takes one line; false when a "v" line does not scan.
bool read_line(const std::string& line, ObjData& out) {
  const char* p = line.data();
  const char* e = p + line.size();
  const std::string_view kind = next_token(p, e);
  if (kind == "v") {
    float xyz[3];
    for (float& c : xyz)
      if (!parse_coordinate(next_token(p, e), c)) return false;
    for (float& c : xyz)
      if (c > -1e-10f && c < 1e-10f) c = 0.0f;
    out.points.insert(out.points.end(), xyz, xyz + 3);
  } else if (kind == "f") {
    const std::size_t start = out.corners.size();
    const std::size_t vertices = out.vertex_count();
    for (std::string_view t = next_token(p, e); !t.empty(); t = next_token(p, e))
      out.corners.push_back(corner_index(t, vertices));
    const std::size_t n = out.corners.size() - start;
    if (n < 3) {
      out.corners.resize(start);
    } else {
      out.face_end.push_back(out.corners.size());
      out.triangles += n - 2;
    }
  } else if (kind == "g") {
    ++out.groups;
  }
  return true;
}

void show_warning(const std::string& text) { MsgBoxWarn(text.c_str()); }

// The file progress window for the time of a read.
class ReadProgress {
 public:
  ReadProgress() {
    file_progress_reset();
    file_progress_set_title("OBJ Input");
    file_progress_set_label("Input");
    file_progress_show();
  }
  ~ReadProgress() { file_progress_hide(); }
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;
};

bool show_percent(int percent, void*) {
  file_progress_set_percent(percent);
  return progress_poll() != 0 && !progress_stop_flag;
}

// Releases a half-built triangle list and its context.
void drop_mesh(TriCell** list, MeshContext* ctx) {
  trilist_free(list, ctx);
  mesh_context_free(ctx);
}

}  // namespace

bool obj_read_stream(std::istream& in, ObjData& out, std::uint64_t total_bytes,
                     ObjProgressFn percent, void* data) {
  std::string line;
  std::uint64_t done = 0;
  int shown = 0;
  while (std::getline(in, line)) {
    done += line.size() + 1;
    if (!read_line(line, out)) {
      out.input_error = true;
      return true;
    }
    if (percent && total_bytes > 0) {
      const int now = static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total_bytes));
      if (now > shown) {
        shown = now;
        if (!percent(now, data)) return false;
      }
    }
  }
  if (in.bad()) out.input_error = true;
  return true;
}

std::vector<uint32_t> obj_triangles(const ObjData& data, std::size_t* dropped) {
  std::vector<uint32_t> tris;
  tris.reserve(3 * data.triangles);
  const auto n = static_cast<int64_t>(data.vertex_count());
  std::size_t bad = 0, start = 0;
  for (const std::size_t end : data.face_end) {
    bool ok = true;
    for (std::size_t k = start; k < end && ok; ++k) ok = data.corners[k] >= 1 && data.corners[k] <= n;
    if (!ok) {
      ++bad;
    } else {
      for (std::size_t k = start + 1; k + 1 < end; ++k) {
        tris.push_back(static_cast<uint32_t>(data.corners[start] - 1));
        tris.push_back(static_cast<uint32_t>(data.corners[k] - 1));
        tris.push_back(static_cast<uint32_t>(data.corners[k + 1] - 1));
      }
    }
    start = end;
  }
  if (dropped) *dropped = bad;
  return tris;
}

int obj_to_model(const ObjData& data, std::size_t* dropped) {
  const std::vector<uint32_t> tris = obj_triangles(data, dropped);
  const std::size_t count = tris.size() / 3;
  if (count == 0 || count > std::numeric_limits<uint32_t>::max()) return 0;
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return 0;
  std::vector<MeshVertex*> verts(data.vertex_count(), nullptr);
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  const double w = 1.415 * static_cast<double>(point_tolerance);
  int err = 0;
  int32_t id = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TopoTriangle* t = nullptr;
    if (!toptri_alloc(&t, &err)) {
      drop_mesh(&list, ctx);
      return 0;
    }
    toptri_addref(t);
    toptri_set_bit(t, TRI_BIT_LOADED);
    for (int k = 0; k < 3; ++k) {
      MeshVertex*& v = verts[tris[3 * i + static_cast<std::size_t>(k)]];
      if (!v && !vertex_new_at(&v, &data.points[3 * tris[3 * i + static_cast<std::size_t>(k)]])) {
        toptri_release(t);
        drop_mesh(&list, ctx);
        return 0;
      }
      t->v[k] = vertex_addref(v);
    }
    TriCell* cell = trilist_push(&list, 1, ctx);
    if (!cell) {
      toptri_release(t);
      drop_mesh(&list, ctx);
      return 0;
    }
    TriRecord* rec = cell->tri;
    rec->topo = t;
    t->rec = rec;
    toptri_box(t, rec->box);
    box_add_toptri(t, box);
    box_widen(rec->box, w);
    t->id = ++id;
    toptri_compute_normal(t);
  }
  box_widen(box, 2.0 * w);
  if (!mesh_tree_build_consume(&list, static_cast<uint32_t>(count), box, &err, ctx)) {
    mesh_context_free(ctx);
    return 0;
  }
  int32_t* group = mesh_group_in_work_buffer(ctx);
  set_record_word35(group + rec_headlen(group), -1);
  return 1;
}

int32_t* mesh_group_in_work_buffer(MeshContext* ctx) {
  if (!work_buffer) model_block_init();
  int32_t* group = work_buffer;
  init_record(group, NODE, ICKTXT);
  set_record_word26_ptr(group, mesh_context_handle(ctx));
  int32_t* obj = group + rec_headlen(group);
  init_record(obj, NODE, ICSURF);
  obj[W_DATALEN] = 0;
  set_record_word20(obj, 2);
  set_record_word34(obj, 0);
  group[W_DATALEN] = rec_totlen(obj);
  return group;
}

int read_obj_model(const std::filesystem::path& path) {
  try {
    ObjData data;
    {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        show_warning("OBJ file open failed.");
        return 0;
      }
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(path, ec);
      ReadProgress progress;
      if (!obj_read_stream(in, data, ec ? 0 : size, &show_percent, nullptr)) return 0;
    }
    if (data.input_error) show_warning("OBJ input error.");
    std::size_t dropped = 0;
    if (data.triangles == 0) {
      show_warning("The OBJ file holds no faces.");
      return 0;
    }
    const int built = obj_to_model(data, &dropped);
    if (dropped > 0)
      show_warning("OBJ faces left out, their vertices missing from the file: " +
                   std::to_string(dropped));
    if (!built) {
      if (dropped == 0) show_warning("Memory end");
      return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    show_warning("Memory end");
    return 0;
  }
}
