#include "core/record_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "util/utilmem.h"

namespace core_record_buffer_test {

namespace {

std::ptrdiff_t off(const RecordBuffer& b, const int32_t* p) { return p - b.root; }

// A buffer holding ROOT -> LINESET list (current, registered) -> FACE records.
struct Built {
  RecordBuffer b;
  Built() {
    EXPECT_NE(buffer_append_new_record(&b, NODE, ROOT, nullptr), nullptr);
    EXPECT_NE(buffer_append_new_record(&b, NODE, LINESET, &b.current), nullptr);
  }
  ~Built() { free_record_buffer(&b); }
  // A FACE with `words` data words 1000*mark + i.
  int32_t* face(int32_t mark, int32_t words) {
    int32_t* f = nullptr;
    if (!buffer_append_new_record(&b, POLYG3, FACE, &f)) return nullptr;
    const int32_t old = rec_datalen(f);
    if (!grow_last_record(&b, f, static_cast<std::size_t>(words))) return nullptr;
    for (int32_t i = 0; i < words; ++i) f[f[W_HEADLEN] + old + i] = mark * 1000 + i;
    int32_t* r = f;
    release_buffer_pointer(&b, &f);
    return r;
  }
};

TEST(RecordBuffer, FirstRecordBecomesRootAndHeadersAreCounted) {
  RecordBuffer b;
  int32_t* root = buffer_append_new_record(&b, NODE, ROOT, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, b.root);
  EXPECT_EQ(rec_headlen(root), 99);
  EXPECT_EQ(rec_datalen(root), 0);
  EXPECT_EQ(buffer_used_words(&b), 99u);

  int32_t* list = buffer_append_new_record(&b, NODE, LINESET, &b.current);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(b.current, b.root + 99);
  EXPECT_EQ(rec_datalen(b.root), 99);
  EXPECT_EQ(rec_datalen(b.current), 0);  // the list is not counted into itself

  ASSERT_NE(buffer_append_new_record(&b, POLYG3, FACE, nullptr), nullptr);
  EXPECT_EQ(rec_datalen(b.root), 99 + 7);
  EXPECT_EQ(rec_datalen(b.current), 7);
  EXPECT_EQ(count_child_records(b.root), 1);
  EXPECT_EQ(count_child_records(b.current), 1);

  release_buffer_pointer(&b, &b.current);
  EXPECT_EQ(b.current, nullptr);
  free_record_buffer(&b);
}

TEST(RecordBuffer, NinetyNineWordRecordCountsIntoRootAndCurrent) {
  struct Case {
    bool with_current;
    int32_t root_after, current_after;
  };
  // The root holds 10 data words: a FACE of 7 header words and 3 data words.
  for (const Case& c : {Case{true, 109, 3 + 99}, Case{false, 109, 3}}) {
    RecordBuffer b;
    ASSERT_NE(buffer_append_new_record(&b, NODE, ROOT, nullptr), nullptr);
    int32_t* f = nullptr;
    ASSERT_NE(buffer_append_new_record(&b, POLYG3, FACE, &f), nullptr);
    ASSERT_EQ(grow_last_record(&b, f, 3), 1);
    ASSERT_EQ(rec_datalen(b.root), 10);
    ASSERT_EQ(rec_datalen(f), 3);
    if (c.with_current) b.current = f;
    int32_t* big = buffer_append_new_record(&b, NODE, LINESET, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(rec_headlen(big), 99);
    EXPECT_EQ(rec_datalen(b.root), c.root_after);
    EXPECT_EQ(rec_datalen(f), c.current_after);
    b.current = nullptr;
    release_buffer_pointer(&b, &f);
    free_record_buffer(&b);
  }
}

TEST(RecordBuffer, RoomEnoughAnswersOneAndKeepsTheBlock) {
  Built t;
  const std::size_t free_words = t.b.capacity - buffer_used_words(&t.b);
  int32_t* before = t.b.root;
  const std::size_t cap = t.b.capacity;
  EXPECT_EQ(ensure_buffer_capacity(&t.b, free_words), 1);
  EXPECT_EQ(ensure_buffer_capacity(&t.b, 0), 1);
  EXPECT_EQ(t.b.root, before);
  EXPECT_EQ(t.b.capacity, cap);
}

TEST(RecordBuffer, MoveAnswersTwoAndRegisteredPointersFollow) {
  Built t;
  int32_t* a = t.face(1, 5);
  int32_t* c = t.face(2, 4);
  ASSERT_NE(c, nullptr);
  const std::ptrdiff_t a_off = off(t.b, a), c_off = off(t.b, c), cur_off = off(t.b, t.b.current);
  int32_t* nothing = nullptr;
  int32_t outside_word = 0;
  int32_t* outside = &outside_word;
  ASSERT_EQ(register_buffer_pointer(&t.b, &a), 1);
  ASSERT_EQ(register_buffer_pointer(&t.b, &c), 1);
  ASSERT_EQ(register_buffer_pointer(&t.b, &nothing), 1);
  ASSERT_EQ(register_buffer_pointer(&t.b, &outside), 1);
  const std::vector<int32_t> image(t.b.root, t.b.root + buffer_used_words(&t.b));

  // Grow until the block moves; every answer tells whether it moved.
  bool moved = false;
  for (int i = 0; i < 12 && !moved; ++i) {
    int32_t* before = t.b.root;
    const std::size_t n = t.b.capacity + 1000;
    const int r = ensure_buffer_capacity(&t.b, n);
    ASSERT_NE(r, 0);
    moved = t.b.root != before;
    EXPECT_EQ(r, moved ? 2 : 1);
    EXPECT_GE(t.b.capacity, buffer_used_words(&t.b) + n);
  }
  ASSERT_TRUE(moved);
  EXPECT_EQ(a, t.b.root + a_off);
  EXPECT_EQ(c, t.b.root + c_off);
  EXPECT_EQ(t.b.current, t.b.root + cur_off);
  EXPECT_EQ(nothing, nullptr);
  EXPECT_EQ(outside, &outside_word);  // not in the block: left alone
  EXPECT_TRUE(std::equal(image.begin(), image.end(), t.b.root));
  EXPECT_EQ(c[rec_headlen(c) + 3], 2003);
  // New room is zero.
  const std::size_t used = buffer_used_words(&t.b);
  for (std::size_t i = used; i < t.b.capacity; i += 997) EXPECT_EQ(t.b.root[i], 0);
  release_buffer_pointer(&t.b, &a);
  release_buffer_pointer(&t.b, &c);
  release_buffer_pointer(&t.b, &nothing);
  release_buffer_pointer(&t.b, &outside);
}

TEST(RecordBuffer, UnregisteredCurrentFollowsAMoveToo) {
  RecordBuffer b;
  ASSERT_NE(buffer_append_new_record(&b, NODE, ROOT, nullptr), nullptr);
  b.current = buffer_append_new_record(&b, NODE, LINESET, nullptr);
  const std::ptrdiff_t cur_off = off(b, b.current);
  int32_t* before = b.root;
  const int r = ensure_buffer_capacity(&b, 1u << 20);
  ASSERT_EQ(r, b.root != before ? 2 : 1);
  EXPECT_EQ(b.current, b.root + cur_off);
  b.current = nullptr;
  free_record_buffer(&b);
}

TEST(RecordBuffer, RegisterAndUnregister) {
  RecordBuffer b;
  ASSERT_NE(buffer_append_new_record(&b, NODE, ROOT, nullptr), nullptr);
  int32_t* p = b.root;
  int32_t* q = b.root;
  int32_t* r = b.root;
  ASSERT_EQ(register_buffer_pointer(&b, &p), 1);
  ASSERT_EQ(register_buffer_pointer(&b, &p), 1);  // once only: moved once
  ASSERT_EQ(register_buffer_pointer(&b, &q), 1);
  EXPECT_EQ(b.slot_count, 2u);

  unregister_buffer_pointer(&b, &p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(q, b.root);
  unregister_buffer_pointer(&b, &r);  // not registered: nothing changes
  EXPECT_EQ(r, b.root);
  release_buffer_pointer(&b, nullptr);

  ASSERT_EQ(register_buffer_pointer(&b, &r), 1);  // takes the emptied slot
  EXPECT_EQ(b.slot_count, 2u);

  // Only registered variables follow.
  p = b.root;
  const int32_t* stale = p;
  ASSERT_NE(ensure_buffer_capacity(&b, 1u << 20), 0);
  if (b.root != stale) {
    EXPECT_EQ(p, stale);
    EXPECT_EQ(q, b.root);
    EXPECT_EQ(r, b.root);
  }
  release_buffer_pointer(&b, &q);
  release_buffer_pointer(&b, &r);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(r, nullptr);
  free_record_buffer(&b);
  EXPECT_EQ(b.root, nullptr);
  EXPECT_EQ(b.slots, nullptr);
  EXPECT_EQ(b.capacity, 0u);
}

TEST(RecordBuffer, MakeRoomAtTheEndMovesNothing) {
  Built t;
  int32_t* f = t.face(1, 3);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(register_buffer_pointer(&t.b, &f), 1);
  const std::size_t used = buffer_used_words(&t.b);
  const std::ptrdiff_t f_off = off(t.b, f);
  const std::vector<int32_t> image(t.b.root, t.b.root + used);
  int32_t* at = make_room_in_buffer(&t.b, t.b.root + used, 20);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, t.b.root + used);
  EXPECT_EQ(f, t.b.root + f_off);
  EXPECT_EQ(buffer_used_words(&t.b), used);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), t.b.root));
  EXPECT_GE(t.b.capacity, used + 20);
  release_buffer_pointer(&t.b, &f);
}

TEST(RecordBuffer, MakeRoomInTheMiddleMovesTheTailAndItsPointers) {
  Built t;
  int32_t* a = t.face(1, 3);
  int32_t* c = t.face(2, 3);
  int32_t* d = t.face(3, 3);
  ASSERT_NE(d, nullptr);
  const std::size_t used = buffer_used_words(&t.b);
  const std::ptrdiff_t a_off = off(t.b, a), c_off = off(t.b, c), d_off = off(t.b, d);
  int32_t* end = t.b.root + used;
  for (int32_t** v : {&a, &c, &d, &end}) ASSERT_EQ(register_buffer_pointer(&t.b, v), 1);

  int32_t* at = make_room_in_buffer(&t.b, c, 5);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, t.b.root + c_off);
  EXPECT_EQ(a, t.b.root + a_off);       // before the position: stays
  EXPECT_EQ(c, t.b.root + c_off + 5);   // at the position: follows its record
  EXPECT_EQ(d, t.b.root + d_off + 5);
  EXPECT_EQ(end, t.b.root + used + 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(at[i], 0);
  EXPECT_EQ(rec_subtype(c), FACE);
  EXPECT_EQ(rec_datalen(c), 3);
  EXPECT_EQ(c[rec_headlen(c) + 2], 2002);
  EXPECT_EQ(d[rec_headlen(d) + 2], 3002);
  // No length changed: the caller counts the words it writes.
  EXPECT_EQ(buffer_used_words(&t.b), used);

  for (int32_t** v : {&a, &c, &d, &end}) release_buffer_pointer(&t.b, v);
}

TEST(RecordBuffer, MakeRoomRefusesAPositionOutsideTheTree) {
  Built t;
  const std::size_t used = buffer_used_words(&t.b);
  int32_t word = 0;
  EXPECT_EQ(make_room_in_buffer(&t.b, &word, 4), nullptr);
  EXPECT_EQ(make_room_in_buffer(&t.b, t.b.root + used + 1, 4), nullptr);
  EXPECT_EQ(buffer_used_words(&t.b), used);
  EXPECT_EQ(make_room_in_buffer(&t.b, nullptr, 4), t.b.root);
}

TEST(RecordBuffer, GrowthBeyondARecordLengthIsRefused) {
  Built t;
  int32_t* before = t.b.root;
  const std::size_t cap = t.b.capacity;
  const std::size_t huge = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ensure_buffer_capacity(&t.b, huge), 0);
  EXPECT_EQ(ensure_buffer_capacity(&t.b, std::numeric_limits<std::size_t>::max()), 0);
  EXPECT_EQ(make_room_in_buffer(&t.b, nullptr, huge), nullptr);
  EXPECT_EQ(grow_last_record(&t.b, t.b.current, huge), 0);
  EXPECT_EQ(t.b.root, before);
  EXPECT_EQ(t.b.capacity, cap);
  EXPECT_EQ(rec_datalen(t.b.current), 0);
}

TEST(RecordBuffer, TreeBuiltThroughTheBufferHasRightLengths) {
  Built t;
  int32_t total = 0;
  for (int32_t k = 1; k <= 300; ++k) {
    ASSERT_NE(t.face(k, k % 13), nullptr);
    total += 7 + k % 13;
  }
  EXPECT_EQ(rec_datalen(t.b.current), total);
  EXPECT_EQ(rec_datalen(t.b.root), 99 + total);
  EXPECT_EQ(buffer_used_words(&t.b), static_cast<std::size_t>(99 + 99 + total));
  EXPECT_EQ(count_child_records(t.b.root), 1);
  EXPECT_EQ(count_child_records(t.b.current), 300);
  int32_t k = 0;
  bool data_ok = true;
  rec_for_each_child(t.b.current, [&](int32_t* f) {
    ++k;
    for (int32_t i = 0; i < rec_datalen(f); ++i) data_ok &= rec_data(f)[i] == k * 1000 + i;
    return rec_datalen(f) == k % 13;
  });
  EXPECT_EQ(k, 300);
  EXPECT_TRUE(data_ok);
}

TEST(RecordBuffer, OnlyTheLastRecordGrows) {
  Built t;
  int32_t* a = t.face(1, 2);
  ASSERT_NE(t.face(2, 2), nullptr);
  const std::vector<int32_t> image(t.b.root, t.b.root + buffer_used_words(&t.b));
  EXPECT_EQ(grow_last_record(&t.b, a, 4), 0);
  EXPECT_EQ(grow_last_record(&t.b, nullptr, 4), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), t.b.root));
  // The list that ends the tree may grow; root and list are each counted once.
  EXPECT_EQ(grow_last_record(&t.b, t.b.current, 4), 1);
  EXPECT_EQ(rec_datalen(t.b.current), image[99] + 4);
  EXPECT_EQ(rec_datalen(t.b.root), image[0] + 4);
  // Without room the lengths are not touched.
  EXPECT_EQ(grow_record_and_lists(&t.b, t.b.current, t.b.capacity), 0);
  EXPECT_EQ(rec_datalen(t.b.root), image[0] + 4);
}

TEST(RecordBuffer, ManyAppendsGrowTheBlockLogarithmicallyOften) {
  RecordBuffer b;
  ASSERT_NE(buffer_append_new_record(&b, NODE, ROOT, nullptr), nullptr);
  ASSERT_NE(buffer_append_new_record(&b, NODE, LINESET, &b.current), nullptr);
  int growths = 0;
  std::size_t cap = b.capacity;
  constexpr int kRecords = 100000;
  for (int i = 0; i < kRecords; ++i) {
    int32_t* f = nullptr;
    ASSERT_NE(buffer_append_new_record(&b, POLYG3, FACE, &f), nullptr);
    ASSERT_EQ(grow_last_record(&b, f, 9), 1);
    release_buffer_pointer(&b, &f);
    if (b.capacity != cap) ++growths;
    cap = b.capacity;
  }
  const std::size_t used = buffer_used_words(&b);
  EXPECT_EQ(used, 99u + 99u + 16u * kRecords);
  EXPECT_EQ(rec_datalen(b.current), 16 * kRecords);
  EXPECT_LE(growths, 45);  // 3.2M words from 99: about 2 per doubling
  EXPECT_LE(b.capacity, 2 * used + 16);
  release_buffer_pointer(&b, &b.current);
  free_record_buffer(&b);
}

TEST(RecordBuffer, CopyOfARecordInTheSameBufferFollowsAMove) {
  Built t;
  int32_t* src = t.face(5, 6);
  ASSERT_NE(src, nullptr);
  const std::ptrdiff_t src_off = off(t.b, src);
  // Fill the block with the source itself so that the copy must grow it.
  ASSERT_EQ(grow_last_record(&t.b, src, t.b.capacity - buffer_used_words(&t.b)), 1);
  const std::size_t used = buffer_used_words(&t.b);
  ASSERT_EQ(used, t.b.capacity);
  const std::vector<int32_t> rec(src, src + rec_totlen(src));
  const int32_t root_len = rec_datalen(t.b.root);
  int32_t* copy = buffer_append_record_copy(&t.b, &t.b, &src);  // src is not registered
  ASSERT_NE(copy, nullptr);
  EXPECT_GT(t.b.capacity, used);
  EXPECT_EQ(src, t.b.root + src_off);
  EXPECT_EQ(copy, t.b.root + used);
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), copy));
  EXPECT_EQ(rec_datalen(t.b.root), root_len + static_cast<int32_t>(rec.size()));

  int32_t* none = nullptr;
  EXPECT_EQ(buffer_append_record_copy(&t.b, &t.b, &none), nullptr);
  EXPECT_EQ(buffer_append_record_copy(&t.b, &t.b, nullptr), nullptr);
  int32_t* free_room = t.b.root + buffer_used_words(&t.b) + 1;
  if (buffer_used_words(&t.b) + 1 < t.b.capacity) {
    EXPECT_EQ(buffer_append_record_copy(&t.b, &t.b, &free_room), nullptr);
  }
}

TEST(RecordBuffer, CopyIntoAnEmptyBufferBecomesItsRoot) {
  Built t;
  RecordBuffer other;
  int32_t* src = t.b.root;
  int32_t* copy = buffer_append_record_copy(&other, &t.b, &src);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy, other.root);
  EXPECT_EQ(buffer_used_words(&other), buffer_used_words(&t.b));
  EXPECT_EQ(rec_datalen(other.root), rec_datalen(t.b.root));
  free_record_buffer(&other);
}

TEST(RecordBuffer, AppendRecordDataIntoAListInTheMiddle) {
  // ROOT -> list A (current) with one FACE, then list B with one FACE.
  Built t;
  ASSERT_NE(t.face(1, 2), nullptr);
  const std::ptrdiff_t a_off = off(t.b, t.b.current);
  release_buffer_pointer(&t.b, &t.b.current);
  ASSERT_NE(buffer_append_new_record(&t.b, NODE, LINESET, &t.b.current), nullptr);
  int32_t* bface = t.face(2, 3);
  ASSERT_NE(bface, nullptr);
  int32_t* list_a = t.b.root + a_off;
  int32_t* list_b = t.b.current;
  release_buffer_pointer(&t.b, &t.b.current);
  ASSERT_EQ(register_buffer_pointer(&t.b, &bface), 1);

  // Source outside the buffer: a list holding two FACE records of 1 data word.
  std::vector<int32_t> src_words(7 + 2 * 8, 0);
  int32_t* src = src_words.data();
  src[W_DATALEN] = 16;
  src[W_LISTTYPE] = NODE;
  src[W_SUBTYPE] = LINESET;
  src[W_HEADLEN] = 7;
  for (int k = 0; k < 2; ++k) {
    int32_t* f = src + 7 + 8 * k;
    f[W_DATALEN] = 1;
    f[W_LISTTYPE] = POLYG3;
    f[W_SUBTYPE] = FACE;
    f[W_HEADLEN] = 7;
    f[7] = 77 + k;
  }
  const int32_t root_len = rec_datalen(t.b.root), a_len = rec_datalen(list_a);
  const std::ptrdiff_t b_off = off(t.b, list_b);
  const std::ptrdiff_t bface_off = off(t.b, bface);
  int32_t* at = append_record_data(&t.b, &list_a, &src);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(list_a, t.b.root + a_off);
  EXPECT_EQ(at, rec_end(list_a) - 16);
  EXPECT_EQ(rec_datalen(list_a), a_len + 16);
  EXPECT_EQ(rec_datalen(t.b.root), root_len + 16);
  EXPECT_EQ(count_child_records(list_a), 3);
  EXPECT_EQ(bface, t.b.root + bface_off + 16);  // registered: follows the tail
  EXPECT_EQ(bface[rec_headlen(bface) + 2], 2002);
  list_b = t.b.root + b_off + 16;
  EXPECT_EQ(count_child_records(list_b), 1);
  EXPECT_EQ(count_child_records(t.b.root), 2);

  // Source inside the tree, behind the gap: list B's data appended to list A.
  const int32_t b_len = rec_datalen(list_b);
  const std::vector<int32_t> b_data(rec_data(list_b), rec_end(list_b));
  at = append_record_data(&t.b, &list_a, &list_b);
  ASSERT_NE(at, nullptr);
  EXPECT_TRUE(std::equal(b_data.begin(), b_data.end(), at));
  EXPECT_EQ(list_b, rec_end(list_a));  // kept on its (moved) record
  EXPECT_EQ(rec_datalen(list_b), b_len);
  EXPECT_EQ(count_child_records(list_a), 4);
  EXPECT_EQ(rec_datalen(t.b.root), root_len + 16 + b_len);

  // Source enclosing the gap: the root's own data appended to list A.
  std::vector<int32_t> root_data(rec_data(t.b.root), rec_end(t.b.root));
  int32_t* whole = t.b.root;
  at = append_record_data(&t.b, &list_a, &whole);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(whole, t.b.root);
  EXPECT_TRUE(std::equal(root_data.begin(), root_data.end(), at));

  // Empty or missing sources append nothing.
  int32_t empty[8] = {0, POLYG3, FACE, 8, 0, 0, 0, 0};
  int32_t* e = empty;
  int32_t* none = nullptr;
  EXPECT_EQ(append_record_data(&t.b, &list_a, &e), nullptr);
  EXPECT_EQ(append_record_data(&t.b, &list_a, &none), nullptr);
  release_buffer_pointer(&t.b, &bface);
}

TEST(RecordBuffer, FreeAndTakeOnZeroBuffers) {
  RecordBuffer b;
  free_record_buffer(&b);
  EXPECT_EQ(take_buffer_data(&b), nullptr);
  detach_model_buffer(&b);  // not attached: nothing happens

  ASSERT_NE(buffer_append_new_record(&b, NODE, ROOT, nullptr), nullptr);
  int32_t* p = nullptr;
  ASSERT_EQ(register_buffer_pointer(&b, &p), 1);
  int32_t* block = take_buffer_data(&b);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(b.root, nullptr);
  EXPECT_EQ(b.slots, nullptr);
  EXPECT_EQ(b.slot_count, 0u);
  EXPECT_EQ(rec_subtype(block), ROOT);
  mm_free(block);
}

// The model buffer attached to a record buffer.
class AttachedModel : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_capacity_ = model_buffer_capacity;
    model_buffer_capacity = 300;
    model_buffer = static_cast<int32_t*>(std::calloc(model_buffer_capacity, sizeof(int32_t)));
    ASSERT_NE(model_buffer, nullptr);
    init_record(model_buffer, NODE, ROOT);
  }
  void TearDown() override {
    std::free(model_buffer);
    model_buffer = nullptr;
    model_buffer_capacity = saved_capacity_;
  }
  std::size_t saved_capacity_ = 0;
};

TEST_F(AttachedModel, EmptyModelIsHandedBackToo) {
  RecordBuffer b;
  ASSERT_NE(attach_model_buffer(&b), nullptr);
  ASSERT_NE(ensure_buffer_capacity(&b, 100000), 0);  // grows (and may move) an empty model
  const std::size_t cap = b.capacity;
  detach_model_buffer(&b);
  EXPECT_EQ(b.root, nullptr);
  EXPECT_EQ(b.slots, nullptr);
  ASSERT_NE(model_buffer, nullptr);
  EXPECT_EQ(model_buffer_capacity, cap);
  EXPECT_EQ(rec_subtype(model_buffer), ROOT);
}

TEST_F(AttachedModel, FreeingAnAttachedBufferHandsTheModelBack) {
  RecordBuffer b;
  ASSERT_NE(attach_model_buffer(&b), nullptr);
  ASSERT_NE(buffer_append_new_record(&b, NODE, GROUP, nullptr), nullptr);
  free_record_buffer(&b);
  ASSERT_NE(model_buffer, nullptr);
  EXPECT_EQ(count_child_records(model_buffer), 1);
  EXPECT_EQ(b.root, nullptr);
}

TEST_F(AttachedModel, AppendCopyToModelBuffer) {
  // A record of the model itself, copied while the model grows and moves.
  RecordBuffer b;
  ASSERT_NE(attach_model_buffer(&b), nullptr);
  ASSERT_NE(buffer_append_new_record(&b, NODE, GROUP, nullptr), nullptr);
  detach_model_buffer(&b);
  int32_t* group = model_buffer + 99;
  for (int k = 0; k < 12; ++k) {
    const int32_t before = rec_datalen(model_buffer);
    int32_t* copy = append_copy_to_model_buffer(&group);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(group, model_buffer + 99);
    EXPECT_EQ(copy, model_buffer + 99 + before);
    EXPECT_EQ(rec_datalen(model_buffer), before + 99);
    EXPECT_EQ(rec_subtype(copy), GROUP);
  }
  EXPECT_EQ(count_child_records(model_buffer), 13);

  int32_t* none = nullptr;
  EXPECT_EQ(append_copy_to_model_buffer(&none), nullptr);
  std::free(model_buffer);
  model_buffer = nullptr;
  EXPECT_EQ(append_copy_to_model_buffer(&group), nullptr);  // no model: refused
}

}  // namespace

}  // namespace core_record_buffer_test
