#include "model/io/file_upgrades.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"

namespace model_io_file_upgrades_test {

namespace {

using Words = std::vector<int32_t>;

Words rec(int32_t lt, int32_t st, int32_t hl, const std::vector<Words>& kids, Words data = {}) {
  Words r(static_cast<std::size_t>(hl), 0);
  r[W_LISTTYPE] = lt;
  r[W_SUBTYPE] = st;
  r[W_HEADLEN] = hl;
  r[W_DISPLAY] = 1;
  for (const Words& k : kids) r.insert(r.end(), k.begin(), k.end());
  r.insert(r.end(), data.begin(), data.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - hl;
  return r;
}

class FileUpgrades : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_services_install(shell_services_headless());
    model_block_init();
  }
  void TearDown() override { core_state_reset(); }
};

// A tree of its own gets 99-word ROOT, GROUP and OBJECT headers with the old
// words kept and the data unchanged; the model is not touched.
TEST_F(FileUpgrades, OldTreeOfItsOwnIsRebuiltWithWideHeaders) {
  const Words line = rec(POLYL2, PDATA, 12, {}, {1, 2, 3, 4});
  Words old = rec(NODE, ROOT, 48,
                  {rec(NODE, COLLECTION, 26, {rec(NODE, DRAWING, 26, {line}), rec(NODE, POLYHD, 26, {})}),
                   rec(NODE, GROUP, 26, {})});
  old[28] = 77;
  old[48 + 20] = 5;  // the first group's word 20
  const Words model_before(model_buffer, model_buffer + rec_totlen(model_buffer));

  ASSERT_EQ(rebuild_old_record_tree(old), 1);
  const int32_t* root = old.data();
  EXPECT_EQ(rec_headlen(root), 99);
  EXPECT_EQ(root[28], 77);
  EXPECT_EQ(rec_totlen(root), static_cast<int32_t>(old.size()));
  int32_t* g = old.data() + 99;
  EXPECT_EQ(rec_headlen(g), 99);
  EXPECT_EQ(rec_subtype(g), COLLECTION);
  EXPECT_EQ(g[20], 5);
  EXPECT_EQ(g[21], 0);  // widened with zeros, no stamp
  int32_t* list = g + 99;
  EXPECT_EQ(rec_headlen(list), 99);
  EXPECT_EQ(rec_subtype(list), DRAWING);
  EXPECT_EQ(Words(list + 99, rec_end(list)), line);
  int32_t* object = rec_end(list);
  EXPECT_EQ(rec_subtype(object), POLYHD);
  EXPECT_EQ(object[21], 0);
  EXPECT_EQ(rec_headlen(rec_end(g)), 99);
  EXPECT_EQ(Words(model_buffer, model_buffer + rec_totlen(model_buffer)), model_before);

  Words broken = {4, NODE, ROOT, 4};  // datalen past the end
  EXPECT_EQ(rebuild_old_record_tree(broken), 0);
  EXPECT_EQ(broken, (Words{4, NODE, ROOT, 4}));
}

}  // namespace

}  // namespace model_io_file_upgrades_test
