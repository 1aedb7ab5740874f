#include "formats/mesh_sections.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"

namespace formats_mesh_sections_test {

namespace {

class VecSink final : public ByteSink {
 public:
  std::vector<unsigned char> bytes;
  bool write(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
};

class MeshSections : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_kernel_state_reset();
    model_block_init();
  }
  void TearDown() override {
    for (MeshContext* c : made_) mesh_context_free(c);
    core_memory_reset();
    mesh_kernel_state_reset();
  }
  int32_t* add_group(int32_t subtype, bool with_context) {
    std::vector<int32_t> g(400, 0);
    init_record(g.data(), NODE, subtype);
    int32_t* r = lastinsert(model_buffer, model_buffer, g.data());
    if (with_context) {
      made_.push_back(mesh_context_new());
      set_record_word26_ptr(r, mesh_context_handle(made_.back()));
    }
    set_record_word28(r, 99);
    return r;
  }
  std::vector<MeshContext*> made_;
};

TEST_F(MeshSections, NumbersTriangleModelsWithAContext) {
  init_record(model_buffer, NODE, ROOT);
  add_group(ICKTXT, true);
  add_group(GROUP, false);
  add_group(ICKTXT, false);
  add_group(ICKTXT, true);
  number_mesh_groups(get_nth_child(model_buffer, 1));  // not a ROOT: nothing
  EXPECT_EQ(get_record_word28(get_nth_child(model_buffer, 1)), 99);
  number_mesh_groups(model_buffer);
  EXPECT_EQ(get_record_word28(get_nth_child(model_buffer, 1)), 1);
  EXPECT_EQ(get_record_word28(get_nth_child(model_buffer, 3)), 0);
  EXPECT_EQ(get_record_word28(get_nth_child(model_buffer, 4)), 2);
  EXPECT_EQ(made_[0]->mesh_number, 1);
  EXPECT_EQ(made_[1]->mesh_number, 2);

  VecSink out;
  ASSERT_EQ(write_mesh_group_header(out, 3, 5, made_[1]), 1);
  const SectionHeader h = decode_section_header(out.bytes.data());
  EXPECT_EQ(h.tag, 333);
  EXPECT_EQ(h.length, 300 + 36 + 400);
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.number, 2);
}

TEST_F(MeshSections, ReversedTriangleRecord) {
  TopoTriangle* t = nullptr;
  int err = 0;
  ASSERT_EQ(toptri_new(&t, &err), 1);
  TopoTriangle* nb[3] = {};
  for (int i = 0; i < 3; ++i) {
    t->v[i]->out_index = 10 + i;
    ASSERT_EQ(toptri_alloc(&nb[i], &err), 1);
    toptri_set_out_index(nb[i], 20 + i);
    t->nb[i] = nb[i];
    toptri_set_rgb(t, i, 0x01000000u * static_cast<uint32_t>(i + 1));
  }
  toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
  toptri_tex(t)->texture = 3;
  for (int i = 0; i < 6; ++i) toptri_tex(t)->uv[i] = static_cast<float>(i);

  VecSink plain, reversed;
  ASSERT_EQ(write_mesh_triangle_record(plain, t, 0, 0), 1);
  ASSERT_EQ(write_mesh_triangle_record(reversed, t, 1, 0), 1);
  const ExchangeTriangleRecord a = decode_exchange_triangle(plain.bytes.data());
  const ExchangeTriangleRecord r = decode_exchange_triangle(reversed.bytes.data());
  EXPECT_EQ((std::vector<int32_t>{a.corner[0], a.corner[1], a.corner[2]}),
            (std::vector<int32_t>{10, 11, 12}));
  EXPECT_EQ((std::vector<int32_t>{r.corner[0], r.corner[1], r.corner[2]}),
            (std::vector<int32_t>{10, 12, 11}));
  // Edge 0 of the reversed triangle is old edge 2, edge 2 old edge 0.
  EXPECT_EQ((std::vector<int32_t>{r.neighbour[0], r.neighbour[1], r.neighbour[2]}),
            (std::vector<int32_t>{22, 21, 20}));
  EXPECT_EQ(r.uv[2], 4.0f);
  EXPECT_EQ(r.uv[4], 2.0f);
  EXPECT_EQ(r.rgb[1], 0x03000000u);
  EXPECT_EQ(r.texture, 3);
  VecSink lonely;
  ASSERT_EQ(write_mesh_triangle_record(lonely, t, 1, 1), 1);
  const ExchangeTriangleRecord n = decode_exchange_triangle(lonely.bytes.data());
  for (int32_t k : n.neighbour) EXPECT_EQ(k, -1);
  // The triangle itself is as it was.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t->v[i]->out_index, 10 + i);
    EXPECT_EQ(t->nb[i], nb[i]);
  }
  EXPECT_FALSE(toptri_bit(t, TRI_BIT_FLIP_PARITY));

  for (int i = 0; i < 3; ++i) {
    t->nb[i] = nullptr;
    toptri_addref(nb[i]);
    toptri_release(nb[i]);
  }
  toptri_addref(t);
  toptri_release(t);
}

}  // namespace

}  // namespace formats_mesh_sections_test
