#include "triangulate/slice_records.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"

namespace triangulate_slice_records_test {

namespace fs = std::filesystem;

namespace {

// A point list of a slice tree, as plain values.
struct List {
  int32_t listtype = POLYL3;
  int32_t word7 = 0;
  std::vector<float> xyz;
};
struct SliceLayer {
  std::vector<List> lists;
};

// The layers of a slice tree: its INTERSET3 children and their point lists.
std::vector<SliceLayer> layers_of(int32_t* tree) {
  std::vector<SliceLayer> out;
  if (!tree) return out;
  rec_for_each_child(tree, [&](int32_t* layer) {
    EXPECT_EQ(rec_subtype(layer), INTERSET3);
    SliceLayer l;
    rec_for_each_child(layer, [&](int32_t* list) {
      EXPECT_EQ(rec_subtype(list), PDATA);
      List p;
      p.listtype = rec_listtype(list);
      p.word7 = get_subrecord_word7(list);
      for (int i = 1; i <= get_point3d_count(list); ++i) {
        float v[3];
        copy_point3d(v, get_point3d(list, i));
        p.xyz.insert(p.xyz.end(), v, v + 3);
      }
      l.lists.push_back(p);
      return true;
    });
    out.push_back(l);
    return true;
  });
  return out;
}

void expect_same(const std::vector<SliceLayer>& a, const std::vector<SliceLayer>& b, float tol) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].lists.size(), b[i].lists.size()) << "layer " << i;
    for (std::size_t k = 0; k < a[i].lists.size(); ++k) {
      const List &x = a[i].lists[k], &y = b[i].lists[k];
      EXPECT_EQ(x.listtype, y.listtype) << "layer " << i << " list " << k;
      EXPECT_EQ(x.word7, y.word7) << "layer " << i << " list " << k;
      ASSERT_EQ(x.xyz.size(), y.xyz.size()) << "layer " << i << " list " << k;
      for (std::size_t j = 0; j < x.xyz.size(); ++j)
        EXPECT_NEAR(x.xyz[j], y.xyz[j], tol) << "layer " << i << " list " << k << " value " << j;
    }
  }
}

// Builds a slice tree in b from the layers (the z of each list's points is
// taken as given).
void build_tree(RecordBuffer* b, const std::vector<SliceLayer>& layers, bool hatches = false) {
  ASSERT_NE(buffer_append_new_record(b, NODE, GROUP, nullptr), nullptr);
  if (hatches) set_record_word22_bit0(b->root, 1);
  for (const SliceLayer& l : layers) {
    ASSERT_NE(buffer_append_new_record(b, NODE, INTERSET3, &b->current), nullptr);
    for (const List& p : l.lists) {
      int32_t* rec = nullptr;
      ASSERT_NE(buffer_append_new_record(b, p.listtype, PDATA, &rec), nullptr);
      if (p.word7) set_subrecord_word7(rec, p.word7);
      for (std::size_t i = 0; i < p.xyz.size(); i += 3)
        ASSERT_EQ(append_slice_point(b, &rec, &p.xyz[i], p.xyz[i + 2]), 1);
      release_buffer_pointer(b, &rec);
    }
    release_buffer_pointer(b, &b->current);
  }
}

struct Read {
  const char* error = nullptr;
  std::vector<SliceLayer> contours, hatches;
  bool contour_tree = false, hatch_tree = false;
};

Read read_file(const fs::path& path) {
  Read r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return r;
  RecordBuffer c, h;
  r.error = read_slice_file_records(f, &c, &h);
  std::fclose(f);
  r.contour_tree = c.root != nullptr;
  r.hatch_tree = h.root != nullptr;
  if (c.root) {
    EXPECT_EQ(rec_subtype(c.root), GROUP);
  }
  r.contours = layers_of(c.root);
  r.hatches = layers_of(h.root);
  free_record_buffer(&c);
  free_record_buffer(&h);
  return r;
}

std::string text_of(const fs::path& p) {
  const std::vector<char> b = file_bytes(p);
  return std::string(b.begin(), b.end());
}

int ascii_header(void*, CliStream* s) {
  const int fmt = CLI_FORMAT_ASCII;
  return cli_stream_set(s, CLI_OPT_FORMAT, &fmt);
}
int refuse_header(void*, CliStream*) { return 0; }

class SliceRecords : public FileTest {
 protected:
  SliceRecords() : FileTest("slice_records", {2771, 2772, 2773, 2780}) {}

  fs::path put_text(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    put_bytes(p, text.data(), text.size());
    return p;
  }
};

const char* const kCliHead = "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n$$GEOMETRYSTART\n";

TEST_F(SliceRecords, TouchingHatchLinesReadAsOnePolyline) {
  const fs::path p = put_text("hatches.cli", std::string(kCliHead) +
                                                 "$$LAYER/2\n$$HATCHES/0,3,0,0,1,0,1,0,2,0,5,5,6,5\n"
                                                 "$$GEOMETRYEND");
  const Read r = read_file(p);
  EXPECT_EQ(r.error, nullptr);
  EXPECT_FALSE(r.contour_tree);  // no polyline: the contour buffer stays empty
  ASSERT_TRUE(r.hatch_tree);
  expect_same(r.hatches, {SliceLayer{{List{POLYL3, 0, {0, 0, 2, 1, 0, 2, 2, 0, 2}},
                                      List{POLYL3, 0, {5, 5, 2, 6, 5, 2}}}}},
              0);
}

TEST_F(SliceRecords, PolylinesBecomeOpenOrClosedLists) {
  const fs::path p = put_text(
      "contours.cli", std::string(kCliHead) +
                          "$$LAYER/1\n$$POLYLINE/0,1,4,0,0,4,0,4,3,0,0\n"  // closed, direction 1
                          "$$POLYLINE/0,0,3,0,0,4,0,4,3\n"                 // open
                          "$$POLYLINE/0,2,0,\n"                            // empty: passed over
                          "$$LAYER/1.5\n$$LAYER/2\n$$POLYLINE/0,0,3,1,1,2,2,1,1.0000001\n"
                          "$$LAYER/3\n$$GEOMETRYEND\n");
  const Read r = read_file(p);
  EXPECT_EQ(r.error, nullptr);
  EXPECT_FALSE(r.hatch_tree);
  expect_same(r.contours,
              {SliceLayer{{List{POLYG3, 1, {0, 0, 1, 4, 0, 1, 4, 3, 1}},
                           List{POLYL3, 0, {0, 0, 1, 4, 0, 1, 4, 3, 1}}}},
               // 1.5 is passed over: another LAYER follows before any entity.
               SliceLayer{{List{POLYG3, 0, {1, 1, 2, 2, 2, 2}}}},
               SliceLayer{}},  // an empty last layer stays
              1e-6f);
}

TEST_F(SliceRecords, ClosedContourRoundTrips) {
  const std::vector<SliceLayer> layers = {
      SliceLayer{{List{POLYG3, 1, {0, 0, 0.5f, 10, 0, 0.5f, 10, 10, 0.5f, 0, 10, 0.5f}},
                  List{POLYL3, 0, {-3.25f, 1, 0.5f, 2, 2.5f, 0.5f}},
                  List{POLYG3, 0, {20, 20, 0.5f, 30, 20, 0.5f, 25, 28, 0.5f}}}},
      SliceLayer{{List{POLYG3, 0, {1, 1, 0.75f, 2, 1, 0.75f, 2, 2, 0.75f}}}}};
  RecordBuffer b;
  build_tree(&b, layers);
  for (bool ascii : {false, true}) {
    SCOPED_TRACE(ascii ? "ASCII" : "binary");
    const fs::path p = dir_ / (ascii ? "round.cli" : "round-binary.cli");
    ASSERT_EQ(write_slice_file(b.root, p, ascii ? ascii_header : nullptr, nullptr), 1);
    const Read r = read_file(p);
    EXPECT_EQ(r.error, nullptr);
    EXPECT_FALSE(r.hatch_tree);
    expect_same(r.contours, layers, 1e-5f);
    if (ascii) {
      // The closed square is written with its first point again and direction 1.
      EXPECT_NE(text_of(p).find("$$POLYLINE/0,1,5,0.,0.,1000.,0.,1000.,1000.,0.,1000.,0.,0.\n"),
                std::string::npos)
          << text_of(p);
    }
  }
  free_record_buffer(&b);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SliceRecords, LayerCommandsFollowTheHeights) {
  const std::vector<SliceLayer> layers = {
      SliceLayer{{List{POLYL3, 0, {0, 0, 1, 1, 1, 1}}, List{POLYL3, 0, {2, 2, 1, 3, 3, 1}},
                  List{POLYL3, 0, {4, 4, 1 + 1e-9f, 5, 5, 1}}}},
      SliceLayer{{List{POLYL3, 0, {6, 6, 1, 7, 7, 1}}}},  // a second layer at the same height
      SliceLayer{{List{POLYL3, 0, {8, 8, 1.001f, 9, 9, 1.001f}}}}};
  RecordBuffer b;
  build_tree(&b, layers);
  const fs::path p = dir_ / "layers.cli";
  ASSERT_EQ(write_slice_file(b.root, p, ascii_header, nullptr), 1);
  free_record_buffer(&b);
  const std::string text = text_of(p);
  std::vector<std::string> heights;
  for (std::size_t at = text.find("$$LAYER/"); at != std::string::npos;
       at = text.find("$$LAYER/", at + 1))
    heights.push_back(text.substr(at + 8, text.find('\n', at) - at - 8));
  EXPECT_EQ(heights, (std::vector<std::string>{"100.", "100.1"})) << text;
}

TEST_F(SliceRecords, HatchTreesWriteEverySegmentAsAHatch) {
  const std::vector<SliceLayer> layers = {
      SliceLayer{{List{POLYL3, 0, {0, 0, 1, 1, 0, 1, 1, 1, 1}}, List{POLYL3, 0, {5, 5, 1, 6, 5, 1}}}}};
  RecordBuffer b;
  build_tree(&b, layers, /*hatches=*/true);
  const fs::path p = dir_ / "hatch.cli";
  ASSERT_EQ(write_slice_file(b.root, p, ascii_header, nullptr), 1);
  free_record_buffer(&b);
  EXPECT_NE(text_of(p).find("$$HATCHES/0,2,0.,0.,100.,0.,100.,0.,100.,100.\n"), std::string::npos)
      << text_of(p);
  const Read r = read_file(p);
  EXPECT_EQ(r.error, nullptr);
  EXPECT_FALSE(r.contour_tree);
  expect_same(r.hatches, layers, 1e-6f);
}

TEST_F(SliceRecords, RefusedHeaderOrMissingFolderLeavesNoFile) {
  RecordBuffer b;
  build_tree(&b, {SliceLayer{{List{POLYL3, 0, {0, 0, 1, 1, 1, 1}}}}});
  const fs::path p = put_text("old.cli", "old contents");
  EXPECT_EQ(write_slice_file(b.root, p, refuse_header, nullptr), 0);
  EXPECT_EQ(text_of(p), "old contents");
  EXPECT_EQ(write_slice_file(b.root, dir_ / "missing" / "x.cli", nullptr, nullptr), 0);
  EXPECT_EQ(files(), std::vector<std::string>{"old.cli"});
  free_record_buffer(&b);
}

// Tiny buffers and no stdio buffering, so that a write fails at once.
int unbuffered_header(void*, CliStream* s) {
  s->buffer_size = 512;
  return std::setvbuf(s->file, nullptr, _IONBF, 0) == 0;
}

TEST_F(SliceRecords, FailedWritesShowTheirMessageAndKeepTheOldFile) {
  // A long contour written under a file size limit of 4 KiB, in a child:
  // unbuffered, an entity fails (2780); buffered, the end of the file fails
  // and the system's error is shown (2772, file too large).
  List big{POLYL3, 0, {}};
  for (int i = 0; i < 2000; ++i) big.xyz.insert(big.xyz.end(), {static_cast<float>(i), 1, 1});
  RecordBuffer b;
  build_tree(&b, {SliceLayer{{big}}});
  const fs::path p = put_text("old.cli", "old contents");
  for (bool unbuffered : {true, false}) {
    SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      g_boxes.clear();
      const int wrote = write_slice_file(b.root, p, unbuffered ? unbuffered_header : nullptr, nullptr);
      const std::string want = unbuffered ? "M2780" : "M2772";
      ::_exit(wrote == 0 && g_boxes == std::vector<std::string>{want} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text_of(p), "old contents");
    EXPECT_EQ(files(), std::vector<std::string>{"old.cli"});
  }
  free_record_buffer(&b);
}

TEST_F(SliceRecords, ReadingErrorsGiveTheStreamsText) {
  const fs::path p = put_text("bad.cli", std::string(kCliHead) + "$$LAYER/1\n$$POLYLINE/0,2,2,1,1,x,y\n");
  const Read r = read_file(p);
  ASSERT_NE(r.error, nullptr);
  EXPECT_STREQ(r.error, "illegal number");
  // What arrived before the error stays, the broken polyline's first point too.
  ASSERT_TRUE(r.contour_tree);
  expect_same(r.contours, {SliceLayer{{List{POLYL3, 0, {1, 1, 1}}}}}, 0);
}

struct SeedOptions {
  int format = CLI_FORMAT_UNSET;
  bool align = false, short_form = false, header = false;
};

int seed_header(void* user, CliStream* s) {
  const auto* o = static_cast<const SeedOptions*>(user);
  if (o->format != CLI_FORMAT_UNSET) cli_stream_set(s, CLI_OPT_FORMAT, &o->format);
  if (o->align) cli_stream_set(s, CLI_OPT_ALIGN, s);
  if (o->short_form) cli_stream_set(s, CLI_OPT_SHORT, s);
  if (o->header) {
    CliHeader h = cli_header_defaults();
    h.units = 0.005f;
    h.layers = 2;
    h.range[0][0] = -3.25;
    h.range[0][1] = 30;
    h.range[1][0] = 0;
    h.range[1][1] = 28;
    h.range[2][0] = 0.5;
    h.range[2][1] = 0.75;
    cli_stream_set(s, CLI_OPT_HEADER, &h);
  }
  return 1;
}

// With RV_FUZZ_SEEDS set to a folder, the slice files of the fuzz target's
// seed corpus are written there.
TEST_F(SliceRecords, SeedFilesForTheFuzzTarget) {
  const char* out = std::getenv("RV_FUZZ_SEEDS");
  if (!out) GTEST_SKIP();
  const std::vector<SliceLayer> contours = {
      SliceLayer{{List{POLYG3, 1, {0, 0, 0.5f, 10, 0, 0.5f, 10, 10, 0.5f, 0, 10, 0.5f}},
                  List{POLYL3, 0, {-3.25f, 1, 0.5f, 2, 2.5f, 0.5f}}}},
      SliceLayer{{List{POLYG3, 0, {20, 20, 0.75f, 30, 20, 0.75f, 25, 28, 0.75f}}}}};
  const std::vector<SliceLayer> hatches = {
      SliceLayer{{List{POLYL3, 0, {0, 0, 0.5f, 1, 0, 0.5f, 2, 0, 0.5f}},
                  List{POLYL3, 0, {5, 5, 0.5f, 6, 5, 0.5f}}}},
      SliceLayer{{List{POLYL3, 0, {-1, 0, 0.75f, 2, 0, 0.75f}}}}};
  RecordBuffer c, h, empty;
  build_tree(&c, contours);
  build_tree(&h, hatches, /*hatches=*/true);
  build_tree(&empty, {});
  struct Seed {
    const char* name;
    int32_t* tree;
    SeedOptions o;
  };
  const Seed seeds[] = {
      {"contours-binary.cli", c.root, {}},
      {"contours-ascii.cli", c.root, {CLI_FORMAT_ASCII, false, false, false}},
      {"contours-aligned.cli", c.root, {CLI_FORMAT_BINARY, true, false, false}},
      {"contours-short.cli", c.root, {CLI_FORMAT_BINARY, false, true, false}},
      {"contours-header-ascii.cli", c.root, {CLI_FORMAT_ASCII, false, false, true}},
      {"hatches-binary.cli", h.root, {}},
      {"hatches-aligned.cli", h.root, {CLI_FORMAT_BINARY, true, false, true}},
      {"hatches-ascii.cli", h.root, {CLI_FORMAT_ASCII, false, false, false}},
      {"empty-ascii.cli", empty.root, {CLI_FORMAT_ASCII, false, false, false}},
  };
  for (const Seed& seed : seeds) {
    const fs::path p = fs::path(out) / seed.name;
    SeedOptions o = seed.o;
    ASSERT_EQ(write_slice_file(seed.tree, p, seed_header, &o), 1) << p;
    // Written seeds read back without error.
    EXPECT_EQ(read_file(p).error, nullptr) << p;
  }
  free_record_buffer(&c);
  free_record_buffer(&h);
  free_record_buffer(&empty);
}

// The model buffer: a small ROOT that grows as copies arrive.
class SliceIntoModel : public SliceRecords {
 protected:
  void SetUp() override {
    SliceRecords::SetUp();
    saved_capacity_ = model_buffer_capacity;
    model_buffer_capacity = 200;
    model_buffer = static_cast<int32_t*>(std::calloc(model_buffer_capacity, sizeof(int32_t)));
    ASSERT_NE(model_buffer, nullptr);
    init_record(model_buffer, NODE, ROOT);
  }
  void TearDown() override {
    std::free(model_buffer);
    model_buffer = nullptr;
    model_buffer_capacity = saved_capacity_;
    SliceRecords::TearDown();
  }

  const char* read_into_model(const fs::path& p, int32_t** out, int* hatches) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    const char* text = read_slice_file_into_model(f, out, hatches);
    std::fclose(f);
    return text;
  }
  std::size_t saved_capacity_ = 0;
};

TEST_F(SliceIntoModel, OnlyHatchesGiveTheHatchTree) {
  const fs::path p = put_text("h.cli", std::string(kCliHead) + "$$LAYER/2\n$$HATCHES/0,2,0,0,1,0,1,0,2,0\n$$GEOMETRYEND");
  int32_t* out = nullptr;
  int hatches = 0;
  EXPECT_EQ(read_into_model(p, &out, &hatches), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(hatches, 1);
  EXPECT_EQ(rec_end(model_buffer), rec_end(out));  // the last child of the ROOT
  expect_same(layers_of(out), {SliceLayer{{List{POLYL3, 0, {0, 0, 2, 1, 0, 2, 2, 0, 2}}}}}, 0);
}

TEST_F(SliceIntoModel, ContoursComeFirstAndErrorsAddNothing) {
  const fs::path both = put_text(
      "both.cli", std::string(kCliHead) +
                      "$$LAYER/2\n$$HATCHES/0,1,0,0,1,0\n$$POLYLINE/0,2,2,3,3,4,4\n$$GEOMETRYEND");
  int32_t* out = nullptr;
  int hatches = -1;
  EXPECT_EQ(read_into_model(both, &out, &hatches), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(hatches, 0);
  expect_same(layers_of(out), {SliceLayer{{List{POLYL3, 0, {3, 3, 2, 4, 4, 2}}}}}, 0);

  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  const fs::path bad = put_text("bad.cli", std::string(kCliHead) + "$$LAYER/1\n$$POLYLINE/0,2,1,1,1\n$$NOPE\n");
  out = model_buffer;
  EXPECT_STREQ(read_into_model(bad, &out, &hatches), "illegal keyword");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
}

TEST_F(SliceIntoModel, APolylineShortOfItsPointsIsAnErrorAndAddsNothing) {
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  for (const char* body : {"$$LAYER/1\n$$POLYLINE/0,2,3,0,0,1,1\n$$POLYLINE/0,2,5,0,0,1,1,2,2\n$$LAYER/2\n$$GEOMETRYEND",
                           "$$LAYER/1\n$$POLYLINE/0,2,5,0,0,1,1,2,2\n$$GEOMETRYEND"}) {
    const fs::path p = put_text("short.cli", std::string(kCliHead) + body);
    int32_t* out = model_buffer;
    int hatches = -1;
    const char* text = read_into_model(p, &out, &hatches);
    ASSERT_NE(text, nullptr) << body;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
  }
}

}  // namespace

}  // namespace triangulate_slice_records_test
