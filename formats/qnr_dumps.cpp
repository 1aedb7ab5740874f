#include "formats/qnr_dumps.h"

#include <locale.h>

#include <cstdarg>
#include <string>

#include "core/header_fields.h"
#include "core/records.h"
#include "formats/qnr_arrays.h"

namespace {

// Numbers in the C locale while the dump is written.
class CNumbers {
 public:
  CNumbers() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
    if (c_) old_ = uselocale(c_);
  }
  ~CNumbers() {
    if (c_) {
      uselocale(old_);
      freelocale(c_);
    }
  }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  locale_t c_;
  locale_t old_ = LC_GLOBAL_LOCALE;
};

const char* const kDashes = "-------------------------------------------------------------\n";

void record_lines(std::FILE* f, const char* prefix, const int32_t* r) {
  const int32_t maintype = get_record_maintype(r);
  std::fprintf(f, "%smaintype = %d (%s) \n", prefix, maintype, record_type_name(maintype));
  std::fprintf(f, "%slisttype = %d (%s) \n", prefix, rec_listtype(r), record_type_name(rec_listtype(r)));
  std::fprintf(f, "%ssubtype = %d (%s) \n", prefix, rec_subtype(r), record_type_name(rec_subtype(r)));
  std::fprintf(f, "%stotlen = %d \n", prefix, rec_totlen(r));
  std::fprintf(f, "%sheadlen = %d \n", prefix, rec_headlen(r));
  std::fprintf(f, "%sdatalen = %d \n", prefix, rec_datalen(r));
}

void tree(std::FILE* f, const int32_t* root) {
  std::fprintf(f, "%s Tarvolund geom file, version = %d \n%s\n", kDashes, get_root_file_version(root), kDashes);
  std::fprintf(f, "**** ROOT (listdepth: 0) ***** \n");
  record_lines(f, "0. ", root);
  int grp = 0;
  rec_for_each_child(root, [&](const int32_t* g) {
    std::fprintf(f, "  **** GROUP (listdepth: 1) (grp: %d) ***** \n", ++grp);
    record_lines(f, "  1. ", g);
    int obj = 0;
    rec_for_each_child(g, [&](const int32_t* o) {
      std::fprintf(f, "    **** OBJECT  (listdepth: 2) (grp: %d, obj: %d) ***** \n", grp, ++obj);
      record_lines(f, "    2. ", o);
      int sub = 0;
      rec_for_each_child(o, [&](const int32_t* s) {
        std::fprintf(f, "      **** SUBOBJECT  (listdepth: 3) (grp: %d, obj: %d, sub: %d) ***** \n", grp, obj, ++sub);
        record_lines(f, "      3. ", s);
        return true;
      });
      return true;
    });
    return true;
  });
  std::fprintf(f, "\nend - Tarvolund data");
}

bool is_root(const int32_t* r) {
  return r && rec_subtype(r) == ROOT && rec_headlen(r) >= get_header_length_for_subtype(ROOT);
}

void blocks(std::FILE* f) {
  const QnrArrays& a = qnr_arrays();
  std::fprintf(f, "\nQNR data blocks\n\nTexture block:\n");
  for (std::size_t i = 0; i < a.textures.size(); ++i)
    std::fprintf(f, "texture #%zu: texindex %d %s\n", i, a.textures[i].texindex, a.textures[i].name.c_str());
  std::fprintf(f, "\n\nTexture face block:\n");
  for (std::size_t i = 0; i < a.tex_faces.size(); ++i) {
    const QnrTexFace& t = a.tex_faces[i];
    std::fprintf(f, "texface #%zu: texture id %d, s=(%f, %f, %f) t=(%f, %f, %f)\n", i, t.texture, t.s[0], t.s[1],
                 t.s[2], t.t[0], t.t[1], t.t[2]);
  }
  std::fprintf(f, "\n\nVertice block:\n");
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const QnrVertex& v = a.vertices[i];
    std::fprintf(f, "v #%zu: %f %f %f, texvindex #%d\n", i, v.x, v.y, v.z, v.texvindex);
  }
  std::fprintf(f, "\n\nTriangle block:\n");
  // A vertex number outside the table prints as the origin.
  const QnrVertex none{};
  auto vertex = [&](int32_t k) -> const QnrVertex& {
    return k >= 0 && static_cast<std::size_t>(k) < a.vertices.size() ? a.vertices[static_cast<std::size_t>(k)] : none;
  };
  for (std::size_t i = 0; i < a.faces.size(); ++i) {
    const QnrFace& t = a.faces[i];
    const QnrVertex &p = vertex(t.v[0]), &q = vertex(t.v[1]), &r = vertex(t.v[2]);
    std::fprintf(f, "t #%zu: v#%d (%f, %f, %f) v#%d (%f, %f, %f) v#%d (%f, %f, %f), texfindex %d\n", i, t.v[0], p.x,
                 p.y, p.z, t.v[1], q.x, q.y, q.z, t.v[2], r.x, r.y, r.z, t.texfindex);
    if (i < a.extensions.size()) {
      const QnrFaceExtension& e = a.extensions[i];
      std::fprintf(f, "     icktxt %d, nind (%d, %d, %d), tex_index %d\n", e.icktxt, e.nind[0], e.nind[1], e.nind[2],
                   e.tex_index);
    }
  }
  std::fprintf(f, "\nend - QNR data blocks");
}

}  // namespace

int dump_record_tree(std::FILE* file, const int32_t* record) {
  if (!file || !is_root(record)) return 0;
  CNumbers c;
  tree(file, record);
  return std::ferror(file) ? 0 : 1;
}

int write_qnr_dump(std::FILE* file, const int32_t* root) {
  if (!file) return 0;
  CNumbers c;
  if (is_root(root)) tree(file, root);
  blocks(file);
  return std::ferror(file) ? 0 : 1;
}
