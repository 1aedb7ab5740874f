#include "formats/qnr_dumps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/header_fields.h"
#include "core/records.h"
#include "formats/qnr_arrays.h"
#include "formats/tests/record_words.h"

namespace formats_qnr_dumps_test {

namespace {

using formats_record_words::node;
using formats_record_words::record;
using formats_record_words::Words;

// What the writer put into a temporary file.
template <class Write>
std::string written(Write write, int* result) {
  std::FILE* f = std::tmpfile();
  *result = write(f);
  std::string out;
  std::rewind(f);
  char b[4096];
  std::size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
  std::fclose(f);
  return out;
}

// The six lines of a record as the dump prints them.
std::string six(const std::string& prefix, const Words& r, const char* main, const char* list, const char* sub) {
  const int32_t* w = r.data();
  return prefix + "maintype = " + std::to_string(w[W_SUBTYPE] / 100 * 100) + " (" + main + ") \n" + prefix +
         "listtype = " + std::to_string(w[W_LISTTYPE]) + " (" + list + ") \n" + prefix + "subtype = " +
         std::to_string(w[W_SUBTYPE]) + " (" + sub + ") \n" + prefix + "totlen = " +
         std::to_string(w[W_HEADLEN] + w[W_DATALEN]) + " \n" + prefix + "headlen = " + std::to_string(w[W_HEADLEN]) +
         " \n" + prefix + "datalen = " + std::to_string(w[W_DATALEN]) + " \n";
}

struct Tree {
  Words face = record(POLYL3, FACE, {1, 2, 3});
  Words strange = record(77, 250);  // a list type and subtype no table names
  Words shell = node(POLYHD, nullptr, {face});
  Words group1 = node(GROUP, "g1", {shell});
  Words group2 = node(MODEL, "g2", {strange});
  Words root = node(ROOT, nullptr, {group1, group2});
  Tree() { set_root_file_version(root.data(), 7); }
};

TEST(QnrDumps, TheRecordTreeLevelByLevel) {
  Tree t;
  int r = 0;
  const std::string text = written([&](std::FILE* f) { return dump_record_tree(f, t.root.data()); }, &r);
  EXPECT_EQ(r, 1);
  const std::string dashes = "-------------------------------------------------------------\n";
  const std::string want =
      dashes + " Tarvolund geom file, version = 7 \n" + dashes + "\n" + "**** ROOT (listdepth: 0) ***** \n" +
      six("0. ", t.root, "ROOT", "NODE", "ROOT") + "  **** GROUP (listdepth: 1) (grp: 1) ***** \n" +
      six("  1. ", t.group1, "GROUP", "NODE", "GROUP") +
      "    **** OBJECT  (listdepth: 2) (grp: 1, obj: 1) ***** \n" + six("    2. ", t.shell, "LINESET", "NODE", "POLYHD") +
      "      **** SUBOBJECT  (listdepth: 3) (grp: 1, obj: 1, sub: 1) ***** \n" +
      six("      3. ", t.face, "PDATA", "POLYL3", "FACE") + "  **** GROUP (listdepth: 1) (grp: 2) ***** \n" +
      six("  1. ", t.group2, "GROUP", "NODE", "MODEL") +
      "    **** OBJECT  (listdepth: 2) (grp: 2, obj: 1) ***** \n" +
      six("    2. ", t.strange, "LINESET", "unknown", "unknown") + "\nend - Tarvolund data";
  EXPECT_EQ(text, want);
}

TEST(QnrDumps, ARecordThatIsNoRootGivesAnEmptyTreeAndTheBlocksAllTheSame) {
  Tree t;
  QnrArrays& a = qnr_arrays();
  qnr_arrays_free(1);
  a.vertices.resize(3);
  for (std::size_t i = 0; i < 3; ++i) a.vertices[i] = QnrVertex{static_cast<float>(i), 0.5f, -1, {}, -1};
  a.faces.resize(2);
  a.faces[0] = QnrFace{{0, 1, 2}, {}, -1};
  a.faces[1] = QnrFace{{2, 1, 7}, {}, 3};  // 7 is no vertex: printed at the origin
  a.extensions.resize(1);
  a.extensions[0] = QnrFaceExtension{};
  a.extensions[0].icktxt = 1;
  QnrTexture tex;
  tex.texindex = 4;
  tex.name = "wood.bmp";
  a.textures.push_back(tex);
  a.tex_faces.push_back(QnrTexFace{0, {0, 0.5f, 1}, {1, 0.5f, 0}});

  int r = 0;
  EXPECT_EQ(written([&](std::FILE* f) { return dump_record_tree(f, t.group1.data()); }, &r), "");
  EXPECT_EQ(r, 0);
  const std::string text = written([&](std::FILE* f) { return write_qnr_dump(f, t.group1.data()); }, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(text,
            "\nQNR data blocks\n\nTexture block:\ntexture #0: texindex 4 wood.bmp\n"
            "\n\nTexture face block:\n"
            "texface #0: texture id 0, s=(0.000000, 0.500000, 1.000000) t=(1.000000, 0.500000, 0.000000)\n"
            "\n\nVertice block:\n"
            "v #0: 0.000000 0.500000 -1.000000, texvindex #-1\n"
            "v #1: 1.000000 0.500000 -1.000000, texvindex #-1\n"
            "v #2: 2.000000 0.500000 -1.000000, texvindex #-1\n"
            "\n\nTriangle block:\n"
            "t #0: v#0 (0.000000, 0.500000, -1.000000) v#1 (1.000000, 0.500000, -1.000000) v#2 (2.000000, 0.500000, "
            "-1.000000), texfindex -1\n"
            "     icktxt 1, nind (-1, -1, -1), tex_index -1\n"
            "t #1: v#2 (2.000000, 0.500000, -1.000000) v#1 (1.000000, 0.500000, -1.000000) v#7 (0.000000, 0.000000, "
            "0.000000), texfindex 3\n"
            "\nend - QNR data blocks");
  // With the ROOT: the tree, then the same blocks.
  const std::string whole = written([&](std::FILE* f) { return write_qnr_dump(f, t.root.data()); }, &r);
  EXPECT_EQ(whole.substr(whole.size() - text.size()), text);
  EXPECT_NE(whole.find("\nend - Tarvolund data\nQNR data blocks"), std::string::npos);
  qnr_arrays_free(1);
}

TEST(QnrDumps, NoFile) {
  Tree t;
  EXPECT_EQ(dump_record_tree(nullptr, t.root.data()), 0);
  EXPECT_EQ(write_qnr_dump(nullptr, t.root.data()), 0);
  EXPECT_STREQ(record_type_name(12345), "unknown");
}

}  // namespace

}  // namespace formats_qnr_dumps_test
