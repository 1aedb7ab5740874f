#include "core/tree_edit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/records.h"
#include "core/shell.h"

namespace core_tree_edit_test {

namespace {

// A record to lay out by hand: header word 4 carries a mark that names it.
struct R {
  int32_t lt = NODE, st = 0, hl = 8, mark = 0;
  std::vector<R> kids;  // children of a NODE list
  int32_t words = 0;    // data words of a point list
};

R node(int32_t st, int32_t hl, int32_t mark, std::vector<R> kids) { return {NODE, st, hl, mark, std::move(kids), 0}; }
R pts(int32_t lt, int32_t st, int32_t hl, int32_t mark, int32_t words) { return {lt, st, hl, mark, {}, words}; }
// A triangle FACE: 9 data words after a 7- or 17-word header.
R face(int32_t mark, int32_t hl = 7) { return pts(POLYG3, FACE, hl, mark, 9); }

std::size_t emit(std::vector<int32_t>& b, std::size_t at, const R& r) {
  for (int i = 0; i < r.hl; ++i) b[at + i] = 0;
  b[at + 1] = r.lt;
  b[at + 2] = r.st;
  b[at + 3] = r.hl;
  b[at + 4] = r.mark;
  std::size_t p = at + r.hl;
  if (r.lt == NODE)
    for (const R& k : r.kids) p += emit(b, p, k);
  else
    for (int i = 0; i < r.words; ++i) b[p++] = r.mark * 1000 + i;
  b[at] = static_cast<int32_t>(p - at - r.hl);
  return p - at;
}

std::size_t size_of(const R& r) {
  std::size_t n = r.hl + (r.lt == NODE ? 0 : r.words);
  for (const R& k : r.kids) n += size_of(k);
  return n;
}

// The tree laid out at the start of a buffer with `spare` free words behind it.
std::vector<int32_t> layout(const R& root, std::size_t spare = 200) {
  std::vector<int32_t> b(size_of(root) + spare, -7);
  emit(b, 0, root);
  return b;
}

int32_t* by_mark(int32_t* r, int32_t mark) {
  if (r[4] == mark) return r;
  if (rec_listtype(r) != NODE) return nullptr;
  for (int32_t* c = rec_data(r); c < rec_end(r); c = rec_end(c))
    if (int32_t* f = by_mark(c, mark)) return f;
  return nullptr;
}

// The marks of a list's children, in order.
std::vector<int32_t> marks(int32_t* list) {
  std::vector<int32_t> m;
  for (int32_t* c = rec_data(list); c < rec_end(list); c = rec_end(c)) m.push_back(c[4]);
  return m;
}

// ROOT 1 { GROUP 2 { POLYHD 3 { FACE 31, 32, 33 } }, GROUP 4 { LINESET 5 } }
R sample() {
  return node(ROOT, 10, 1,
              {node(GROUP, 10, 2, {node(POLYHD, 10, 3, {face(31), face(32), face(33)})}),
               node(GROUP, 10, 4, {pts(POLYL3, LINESET, 10, 5, 6)})});
}

std::vector<int32_t> record_copy(const R& r) { return layout(r, 0); }

struct TreeEdit : ::testing::Test {
  void SetUp() override {
    core_state_reset();
  }
  void TearDown() override {
    core_state_reset();
  }
};

TEST_F(TreeEdit, LastinsertIntoGroupGrowsEnclosingListsAndMovesLaterGroups) {
  auto b = layout(sample());
  int32_t* root = b.data();
  int32_t* g1 = by_mark(root, 2);
  const auto g2_before = std::vector<int32_t>(by_mark(root, 4), rec_end(by_mark(root, 4)));
  const int32_t g1_len = rec_datalen(g1), root_len = rec_datalen(root);
  const auto src = record_copy(pts(POLYL3, LINESET, 10, 6, 9));  // 19 words
  int32_t* old_end = rec_end(g1);

  int32_t* got = lastinsert(g1, root, src.data());
  ASSERT_EQ(got, old_end);
  EXPECT_EQ(std::vector<int32_t>(got, got + 19), src);
  EXPECT_EQ(rec_datalen(g1), g1_len + 19);
  EXPECT_EQ(rec_datalen(root), root_len + 19);
  int32_t* g2 = by_mark(root, 4);
  EXPECT_EQ(g2, got + 19);
  EXPECT_EQ(std::vector<int32_t>(g2, rec_end(g2)), g2_before);
  EXPECT_EQ(marks(g1), (std::vector<int32_t>{3, 6}));
}

TEST_F(TreeEdit, LastinsertIntoRootAppendsWithoutMoving) {
  auto b = layout(sample());
  int32_t* root = b.data();
  const auto before = std::vector<int32_t>(root, rec_end(root));
  const auto src = record_copy(node(GROUP, 10, 7, {}));
  int32_t* end = rec_end(root);
  EXPECT_EQ(lastinsert(root, root, src.data()), end);
  EXPECT_EQ(std::vector<int32_t>(root + 4, end), std::vector<int32_t>(before.begin() + 4, before.end()));
  EXPECT_EQ(rec_datalen(root), before[0] + 10);
  // A null list stands for the root; a null source inserts nothing.
  EXPECT_EQ(lastinsert(nullptr, root, src.data()), end + 10);
  EXPECT_EQ(lastinsert(root, root, nullptr), end + 20);
  EXPECT_EQ(marks(root), (std::vector<int32_t>{2, 4, 7, 7}));
}

TEST_F(TreeEdit, InsertPositions) {
  auto b = layout(sample());
  int32_t* root = b.data();
  const auto src = record_copy(node(GROUP, 10, 8, {}));
  const auto face_src = record_copy(face(39));

  // First child of a list.
  int32_t* poly = by_mark(root, 3);
  EXPECT_EQ(firstinsert(poly, root, face_src.data()), rec_data(poly));
  EXPECT_EQ(marks(poly), (std::vector<int32_t>{39, 31, 32, 33}));
  // Right after a sibling.
  int32_t* f32 = by_mark(root, 32);
  EXPECT_EQ(nextinsert(f32, root, face_src.data()), rec_end(f32));
  EXPECT_EQ(marks(poly), (std::vector<int32_t>{39, 31, 32, 39, 33}));
  // A point list takes no children: the copy goes after it, in its parent.
  int32_t* line = by_mark(root, 5);
  EXPECT_EQ(firstinsert(line, root, face_src.data()), rec_end(line));
  EXPECT_EQ(lastinsert(line, root, face_src.data()), rec_end(line));
  EXPECT_EQ(marks(by_mark(root, 4)), (std::vector<int32_t>{5, 39, 39}));
  // After the root: appended to the root.
  int32_t* end = rec_end(root);
  EXPECT_EQ(nextinsert(root, root, src.data()), end);
  EXPECT_EQ(marks(root), (std::vector<int32_t>{2, 4, 8}));
  // Lengths stay consistent all the way up.
  EXPECT_EQ(rec_datalen(poly), 5 * 16);
  EXPECT_EQ(rec_datalen(by_mark(root, 2)), 10 + 5 * 16);
  EXPECT_EQ(rec_datalen(root), (10 + 10 + 80) + (10 + 16 + 32) + 10);
}

// Appending to a list the caller names as the root's child or grandchild gives
// the words of the searched lastinsert, also for a point list (the copy goes
// after it), and a block of records appended to a child those of
// insert_record_words; a list not inside the named child is refused and
// changes nothing.
TEST_F(TreeEdit, InsertIntoAKnownListEqualsTheSearchedOne) {
  const auto src = record_copy(face(39));
  struct Case {
    int32_t child, list;  // marks; list 0: into the child
  } cases[] = {{2, 0}, {4, 0}, {2, 3}, {4, 5}};
  for (const Case& c : cases) {
    auto searched = layout(sample());
    auto known = layout(sample());
    int32_t* want = lastinsert(by_mark(searched.data(), c.list ? c.list : c.child),
                               searched.data(), src.data());
    int32_t* root = known.data();
    int32_t* got = c.list ? lastinsert_in_grandchild(by_mark(root, c.child), by_mark(root, c.list),
                                                     root, src.data())
                          : lastinsert_in_child(by_mark(root, c.child), root, src.data());
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(got - root, want - searched.data()) << c.child << " " << c.list;
    EXPECT_EQ(known, searched) << c.child << " " << c.list;
    if (c.list) continue;
    std::vector<int32_t> block = src;
    block.insert(block.end(), src.begin(), src.end());
    const auto n = static_cast<int32_t>(block.size());
    int32_t* child = by_mark(searched.data(), c.child);
    ASSERT_EQ(insert_record_words(rec_end(child), child, searched.data(), block.data(), n), 1);
    got = lastinsert_words_in_child(by_mark(root, c.child), root, block.data(), n);
    EXPECT_EQ(got - root, rec_end(child) - n - searched.data()) << c.child;
    EXPECT_EQ(known, searched) << c.child;
  }
  auto b = layout(sample());
  const auto before = b;
  EXPECT_EQ(lastinsert_in_grandchild(by_mark(b.data(), 4), by_mark(b.data(), 3), b.data(),
                                     src.data()),
            nullptr);
  EXPECT_EQ(b, before);
}

TEST_F(TreeEdit, InsertCopiesASourceThatLiesInTheMovedPart) {
  auto b = layout(sample());
  int32_t* root = b.data();
  // The source (GROUP 4) lies behind the insertion point and moves during the insert.
  const auto expect = std::vector<int32_t>(by_mark(root, 4), rec_end(by_mark(root, 4)));
  int32_t* got = firstinsert(root, root, by_mark(root, 4));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<int32_t>(got, rec_end(got)), expect);
  EXPECT_EQ(marks(root), (std::vector<int32_t>{4, 2, 4}));
}

TEST_F(TreeEdit, ReplaceFaceBySizeOfExtendedFace) {
  auto b = layout(sample());
  int32_t* root = b.data();
  int32_t* f32 = by_mark(root, 32);
  ASSERT_EQ(rec_totlen(f32), 16);
  int32_t* f33 = by_mark(root, 33);
  int32_t* g2 = by_mark(root, 4);
  const auto g2_words = std::vector<int32_t>(g2, rec_end(g2));
  const int32_t lens[3] = {rec_datalen(by_mark(root, 3)), rec_datalen(by_mark(root, 2)), rec_datalen(root)};
  const auto big = record_copy(face(40, 17));
  ASSERT_EQ(big.size(), 26u);

  EXPECT_EQ(replace_record(f32, root, big.data()), 1);
  EXPECT_EQ(std::vector<int32_t>(f32, f32 + 26), big);
  EXPECT_EQ(by_mark(root, 33), f33 + 10);
  EXPECT_EQ(by_mark(root, 4), g2 + 10);
  EXPECT_EQ(std::vector<int32_t>(g2 + 10, g2 + 10 + g2_words.size()), g2_words);
  EXPECT_EQ(rec_datalen(by_mark(root, 3)), lens[0] + 10);
  EXPECT_EQ(rec_datalen(by_mark(root, 2)), lens[1] + 10);
  EXPECT_EQ(rec_datalen(root), lens[2] + 10);

  // And back by a smaller one, with a source inside the replaced record's group.
  EXPECT_EQ(replace_record(by_mark(root, 40), root, by_mark(root, 31)), 1);
  EXPECT_EQ(marks(by_mark(root, 3)), (std::vector<int32_t>{31, 31, 33}));
  EXPECT_EQ(rec_datalen(root), lens[2]);
  EXPECT_EQ(by_mark(root, 4), g2);
}

TEST_F(TreeEdit, ReplaceByOwnChildCopiesItFirst) {
  auto b = layout(sample());
  int32_t* root = b.data();
  int32_t* g1 = by_mark(root, 2);
  const auto poly = std::vector<int32_t>(by_mark(root, 3), rec_end(by_mark(root, 3)));
  EXPECT_EQ(replace_record(g1, root, by_mark(root, 3)), 1);
  EXPECT_EQ(std::vector<int32_t>(g1, g1 + poly.size()), poly);
  EXPECT_EQ(marks(root), (std::vector<int32_t>{3, 4}));
}

TEST_F(TreeEdit, DeleteShrinksEveryEnclosingLength) {
  auto b = layout(sample());
  int32_t* root = b.data();
  const int32_t lens[3] = {rec_datalen(by_mark(root, 3)), rec_datalen(by_mark(root, 2)), rec_datalen(root)};
  int32_t* g2 = by_mark(root, 4);
  EXPECT_EQ(delete_record(by_mark(root, 31), root), 1);
  EXPECT_EQ(marks(by_mark(root, 3)), (std::vector<int32_t>{32, 33}));
  EXPECT_EQ(rec_datalen(by_mark(root, 3)), lens[0] - 16);
  EXPECT_EQ(rec_datalen(by_mark(root, 2)), lens[1] - 16);
  EXPECT_EQ(rec_datalen(root), lens[2] - 16);
  EXPECT_EQ(by_mark(root, 4), g2 - 16);

  // Deleting the root empties it and keeps its header.
  const auto header = std::vector<int32_t>(root + 1, root + 10);
  EXPECT_EQ(delete_record(root, root), 1);
  EXPECT_EQ(rec_datalen(root), 0);
  EXPECT_EQ(std::vector<int32_t>(root + 1, root + 10), header);
}

// Many records deleted at once leave the tree as deleting them one by one,
// the last first, does: nested records, a record given twice, one that is no
// record of the tree (a word inside a face) and the root's direct children.
TEST_F(TreeEdit, DeletingManyEqualsDeletingEachLastFirst) {
  struct Case {
    std::vector<int32_t> marks;
    bool inside_a_face;
  };
  const std::vector<Case> cases = {
      {{31, 33}, false}, {{2, 4}, false}, {{32, 2}, false}, {{33, 33, 5}, false},
      {{31, 4}, true},   {{1}, false},    {{}, true},
  };
  for (const Case& c : cases) {
    auto one = layout(sample());
    auto many = layout(sample());
    auto at = [&](std::vector<int32_t>& b) {
      std::vector<int32_t*> recs;
      for (int32_t m : c.marks) recs.push_back(by_mark(b.data(), m));
      if (c.inside_a_face) recs.push_back(by_mark(b.data(), 32) + 9);
      return recs;
    };
    std::vector<int32_t*> each = at(one);
    std::sort(each.begin(), each.end(), std::greater<>());
    each.erase(std::unique(each.begin(), each.end()), each.end());
    int deleted = 0;
    for (int32_t* r : each) deleted += delete_record(r, one.data());
    EXPECT_EQ(delete_records(at(many), many.data()), deleted);
    EXPECT_EQ(many, one);
  }
}

TEST_F(TreeEdit, EditsInsideAnObjectReachEveryEnclosingList) {
  // SURFACE 3 { NODE subobject 30 { ROW 301, ROW 302 } }: records inside an OBJECT
  // answer the OBJECT as parent, yet lengths must follow the real nesting.
  auto b = layout(node(ROOT, 10, 1,
                       {node(GROUP, 10, 2,
                             {node(SURFACE, 10, 3,
                                   {node(PDATA, 12, 30, {pts(BSP_CTRL3, ROW, 12, 301, 6),
                                                         pts(BSP_CTRL3, ROW, 12, 302, 6)})})})}));
  int32_t* root = b.data();
  int32_t* sub = by_mark(root, 30);
  EXPECT_EQ(find_parent_record(by_mark(root, 302), root), by_mark(root, 3));
  EXPECT_EQ(delete_record(by_mark(root, 301), root), 1);
  EXPECT_EQ(rec_datalen(sub), 18);
  EXPECT_EQ(rec_datalen(by_mark(root, 3)), 30);
  EXPECT_EQ(rec_datalen(root), 10 + 10 + 30);
  EXPECT_EQ(get_child_ordinal(by_mark(root, 302), root, 0), 1);
}

// ROOT { GROUP { POLYHD { 16, 26 x 8, 16 } } }: 240 data words, a multiple of 16.
std::vector<int32_t> mixed_faces() {
  std::vector<R> faces{face(100)};
  for (int i = 1; i <= 8; ++i) faces.push_back(face(100 + i, 17));
  faces.push_back(face(109));
  return layout(node(ROOT, 10, 1, {node(GROUP, 10, 2, {node(POLYHD, 10, 3, faces)})}), 0);
}

TEST_F(TreeEdit, MixedFaceSizesAreCountedAndAddressedByWalking) {
  auto b = mixed_faces();
  int32_t* root = b.data();
  int32_t* poly = by_mark(root, 3);
  ASSERT_EQ(rec_datalen(poly), 240);
  EXPECT_EQ(count_child_records(poly), 10);
  EXPECT_EQ(count_children_of_subtype(poly, FACE), 10);
  for (int n = 1; n <= 10; ++n) {
    int32_t* c = get_nth_child(poly, n);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[4], 99 + n);
    EXPECT_EQ(get_child_ordinal(c, root, 0), n);
    EXPECT_EQ(get_child_ordinal(c, root, 9999), n);  // every child of a POLYHD counts
  }
  EXPECT_EQ(get_last_child(poly)[4], 109);
}

TEST_F(TreeEdit, UniformFacesCountByTheirSize) {
  std::vector<R> faces;
  for (int i = 0; i < 100; ++i) faces.push_back(face(i));
  auto b = layout(node(POLYHD, 10, 3, faces), 0);
  ASSERT_EQ(rec_datalen(b.data()), 1600);
  EXPECT_EQ(count_child_records(b.data()), 100);
  EXPECT_EQ(get_nth_child(b.data(), 57)[4], 56);
}

TEST_F(TreeEdit, WalksStayInsideTheParent) {
  // The last child claims more words than its parent holds; the buffer ends there.
  auto b = layout(node(POLYHD, 10, 3, {face(1), face(2)}), 0);
  int32_t* poly = b.data();
  by_mark(poly, 2)[0] = 50;
  EXPECT_EQ(count_child_records(poly), 1);
  EXPECT_EQ(count_child_records(by_mark(poly, 1)), 0);  // not a NODE list
  EXPECT_EQ(get_last_child(poly)[4], 1);
}

int g_queries = 0;
int choose_continue(std::vector<QueryField>& fields, bool) {
  ++g_queries;
  for (QueryField& f : fields)
    if (f.kind == 2) f.int_value = 1;
  return 1;
}

TEST_F(TreeEdit, MissingChildAsksToContinue) {
  ShellServices s = shell_services_headless();
  s.run_query = choose_continue;
  shell_services_install(s);
  auto b = layout(sample());
  int32_t* poly = by_mark(b.data(), 3);
  struct Case { int n; } cases[] = {{0}, {-1}, {4}, {1000}};
  for (const Case& c : cases) {
    g_queries = 0;
    EXPECT_EQ(get_nth_child(poly, c.n), nullptr) << c.n;
    EXPECT_EQ(g_queries, 1) << c.n;
  }
  g_queries = 0;
  auto empty = layout(node(GROUP, 10, 2, {}), 0);
  EXPECT_EQ(get_last_child(empty.data()), nullptr);
  EXPECT_EQ(get_child_ordinal(by_mark(b.data(), 31) + 3, b.data(), 0), 0);  // not a record
  EXPECT_EQ(g_queries, 2);
}

bool exited_non_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST_F(TreeEdit, MissingChildEndsTheProcessUnlessContinued) {
  auto b = layout(sample());
  int32_t* poly = by_mark(b.data(), 3);
  EXPECT_EXIT(get_nth_child(poly, 4), exited_non_zero, "");
}

TEST_F(TreeEdit, ChildOrdinalWithFilter) {
  auto b = layout(node(ROOT, 10, 1,
                       {node(GROUP, 10, 2,
                             {node(SURFACE, 10, 11, {}), pts(POLYL3, LINESET, 10, 12, 3),
                              node(POLYHD, 10, 13, {}), node(ROTATE, 10, 14, {}),
                              node(CURVESET, 10, 15, {})})}));
  int32_t* root = b.data();
  struct Case { int32_t mark, filter, want; } cases[] = {
      {14, 0, 4}, {14, 9999, 3}, {13, 9999, 2}, {11, 9999, 1},
      {15, 300, 1}, {13, 200, 2}, {13, 201, 1}, {14, 402, 1}, {2, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_child_ordinal(by_mark(root, c.mark), root, c.filter), c.want)
        << c.mark << " " << c.filter;
  EXPECT_EQ(get_child_ordinal(root, root, 0), 1);
}

TEST_F(TreeEdit, FindParent) {
  auto b = layout(sample());
  int32_t* root = b.data();
  EXPECT_EQ(find_parent_record(root, root), nullptr);
  EXPECT_EQ(find_parent_record(by_mark(root, 2), root), root);
  EXPECT_EQ(find_parent_record(by_mark(root, 3), root), by_mark(root, 2));
  EXPECT_EQ(find_parent_record(by_mark(root, 32), root), by_mark(root, 3));
  EXPECT_EQ(find_parent_record(rec_end(root), root), nullptr);
  EXPECT_EQ(find_parent_record(root - 0, by_mark(root, 2)), nullptr);
  // An OBJECT right under the root still has the root as parent.
  auto flat = layout(node(ROOT, 10, 1, {pts(POLYL3, LINESET, 10, 5, 6)}));
  EXPECT_EQ(find_parent_record(by_mark(flat.data(), 5), flat.data()), flat.data());
  EXPECT_NE(nextinsert(by_mark(flat.data(), 5), flat.data(), by_mark(flat.data(), 5)), nullptr);
  EXPECT_EQ(marks(flat.data()), (std::vector<int32_t>{5, 5}));
}

TEST_F(TreeEdit, RemoveOutsideTheListIsRefused) {
  auto b = layout(sample());
  int32_t* root = b.data();
  int32_t* poly = by_mark(root, 3);
  const auto before = b;
  struct Case { int32_t* pos; int32_t n; } cases[] = {
      {poly, 16},                   // in the header
      {rec_data(poly) - 1, 1},      // just before the data
      {rec_end(poly) + 1, 1},       // behind the data
      {rec_end(poly) - 8, 16},      // reaching past the end
      {rec_data(poly), -16},        // negative count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_record_words(c.pos, poly, root, c.n), 0);
    EXPECT_EQ(b, before);
  }
  auto other = layout(sample());
  EXPECT_EQ(remove_record_words(rec_data(poly), by_mark(other.data(), 3), root, 16), 0);
  EXPECT_EQ(add_to_datalen_upwards(by_mark(other.data(), 3), root, 5), 0);
  EXPECT_EQ(add_to_datalen_upwards(poly, root, -1000), 0);
  EXPECT_EQ(b, before);
  EXPECT_EQ(remove_record_words(rec_data(poly), poly, root, 16), 1);
  EXPECT_EQ(marks(poly), (std::vector<int32_t>{32, 33}));
}

TEST_F(TreeEdit, InsertWordsClampsIntoTheList) {
  auto b = layout(sample());
  int32_t* root = b.data();
  int32_t* line = by_mark(root, 5);
  const int32_t w[2] = {-1, -2};
  EXPECT_EQ(insert_record_words(root, line, root, w, 2), 1);  // before the data: at its start
  EXPECT_EQ(rec_data(line)[0], -1);
  EXPECT_EQ(insert_record_words(rec_end(root) + 50, line, root, w, 2), 1);  // behind: at its end
  EXPECT_EQ(rec_end(line)[-1], -2);
  EXPECT_EQ(rec_datalen(line), 10);
  EXPECT_EQ(rec_datalen(by_mark(root, 4)), 20);
}

TEST_F(TreeEdit, InsertIntoTheModelBufferNeedsRoom) {
  auto b = layout(sample(), 19);
  int32_t* saved = model_buffer;
  const std::size_t saved_cap = model_buffer_capacity;
  model_buffer = b.data();
  model_buffer_capacity = b.size() - 9;  // room for 10 more words
  const auto before = b;
  const auto src = record_copy(pts(POLYL3, LINESET, 10, 6, 9));
  EXPECT_EQ(lastinsert(by_mark(b.data(), 2), b.data(), src.data()), nullptr);
  EXPECT_EQ(lastinsert(b.data(), b.data(), src.data()), nullptr);
  EXPECT_EQ(b, before);
  model_buffer_capacity += 9;
  EXPECT_NE(lastinsert(by_mark(b.data(), 2), b.data(), src.data()), nullptr);
  model_buffer = saved;
  model_buffer_capacity = saved_cap;
}

struct HookCall {
  char kind;
  int32_t mark;
  int code;
};
std::vector<HookCall> g_hooks;
void on_change(int32_t* r) { g_hooks.push_back({'c', r[4], 0}); }
void on_backup(int32_t* r, int code) { g_hooks.push_back({'b', r[4], code}); }
void on_replaced(int32_t* r) { g_hooks.push_back({'r', r[4], 0}); }

TEST_F(TreeEdit, ChangeHooksOnlyForTheMainModelWhileUndoIsOn) {
  ShellServices s = shell_services_headless();
  s.record_change_hook = on_change;
  s.record_backup_hook = on_backup;
  s.model_replaced_hook = on_replaced;
  shell_services_install(s);
  auto b = layout(sample());
  auto other = layout(sample());
  int32_t* saved = model_buffer;
  const std::size_t saved_cap = model_buffer_capacity;
  model_buffer = b.data();
  model_buffer_capacity = b.size();
  int32_t* root = b.data();
  const auto face_src = record_copy(face(50));

  auto calls = [](auto edit) {
    g_hooks.clear();
    edit();
    std::vector<std::pair<char, int32_t>> got;
    for (const HookCall& h : g_hooks) {
      if (h.kind == 'b') {
        EXPECT_EQ(h.code, 9999);
      }
      got.push_back({h.kind, h.mark});
    }
    return got;
  };
  using Calls = std::vector<std::pair<char, int32_t>>;
  EXPECT_EQ(calls([&] { delete_record(by_mark(root, 31), root); }), (Calls{{'c', 31}, {'b', 31}}));
  EXPECT_EQ(calls([&] { replace_record(by_mark(root, 32), root, face_src.data()); }),
            (Calls{{'c', 32}, {'b', 32}}));
  EXPECT_EQ(calls([&] { copy_record(by_mark(root, 50), face_src.data()); }), (Calls{{'c', 50}, {'b', 50}}));
  EXPECT_EQ(calls([&] { copy_record_header(by_mark(root, 5), by_mark(root, 5)); }), (Calls{{'c', 5}, {'b', 5}}));
  EXPECT_EQ(calls([&] { copy_record(root, other.data()); }), (Calls{{'r', 1}}));
  EXPECT_EQ(calls([&] { lastinsert(by_mark(root, 3), root, face_src.data()); }), Calls{});
  // Trees outside the main model call nothing.
  EXPECT_EQ(calls([&] { delete_record(by_mark(other.data(), 31), other.data()); }), Calls{});
  EXPECT_EQ(calls([&] { replace_record(by_mark(other.data(), 32), other.data(), face_src.data()); }), Calls{});
  // With undo off nothing is called.
  record_undo_enabled = 0;
  EXPECT_EQ(calls([&] { delete_record(by_mark(root, 33), root); }), Calls{});
  EXPECT_EQ(calls([&] { copy_record(root, other.data()); }), Calls{});
  model_buffer = saved;
  model_buffer_capacity = saved_cap;
}

TEST_F(TreeEdit, CopyRecordHeader) {
  auto b = layout(sample());
  std::vector<int32_t> dst(20, -5);
  int32_t* g = by_mark(b.data(), 4);
  const auto g_before = std::vector<int32_t>(g, rec_end(g));
  copy_record_header(dst.data(), g);
  EXPECT_EQ(rec_datalen(dst.data()), 0);
  EXPECT_EQ(std::vector<int32_t>(dst.begin() + 1, dst.begin() + 10), std::vector<int32_t>(g + 1, g + 10));
  EXPECT_EQ(dst[10], -5);
  EXPECT_EQ(std::vector<int32_t>(g, rec_end(g)), g_before);
}

TEST_F(TreeEdit, CopiesKeepNoMeshContextHandle) {
  const auto tree = layout(node(ROOT, 40, 1, {node(ICKTXT, 40, 2, {node(ICSURF, 40, 3, {})}),
                                            node(SURFACE, 40, 4, {})}),
                           0);
  std::vector<int32_t> src = tree;
  by_mark(src.data(), 2)[26] = 77;      // a live handle
  by_mark(src.data(), 4)[26] = 12345;   // a SURFACE's cached box word: no handle
  std::vector<int32_t> dst(src.size() + 10, -1);
  copy_record(dst.data(), src.data());
  EXPECT_EQ(by_mark(dst.data(), 2)[26], 0);
  EXPECT_EQ(by_mark(dst.data(), 4)[26], 12345);
  EXPECT_EQ(by_mark(src.data(), 2)[26], 77);  // the source keeps its own
  std::vector<int32_t> head(60, -1);
  copy_record_header(head.data(), by_mark(src.data(), 2));
  EXPECT_EQ(head[26], 0);
  copy_record(src.data(), src.data());  // onto itself: no copy, nothing cleared
  EXPECT_EQ(by_mark(src.data(), 2)[26], 77);
}

TEST_F(TreeEdit, PrintChildTypes) {
  auto b = layout(sample());
  testing::internal::CaptureStderr();
  print_child_types(b.data());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "0. type: 600\n1. type: 600\n");
}

}  // namespace

}  // namespace core_tree_edit_test
