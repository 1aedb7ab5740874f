#include "mesh/slice/cli_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/tests/locale_fixture.h"

namespace mesh_slice_cli_stream_test {

namespace {

// ---- files in memory ----------------------------------------------------------

// A temporary regular file holding the bytes, positioned at its start.
std::FILE* file_with(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  if (!f) return nullptr;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fclose(f);
    return nullptr;
  }
  std::rewind(f);
  return f;
}

std::string file_bytes(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

void put_u16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put_u32(std::string& s, std::uint32_t v) {
  put_u16(s, v & 0xffff);
  put_u16(s, v >> 16);
}
void put_f32(std::string& s, float v) { put_u32(s, std::bit_cast<std::uint32_t>(v)); }

unsigned u16_at(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t u32_at(const std::string& s, std::size_t at) {
  return u16_at(s, at) | (static_cast<std::uint32_t>(u16_at(s, at + 2)) << 16);
}

// ---- entities as plain values ---------------------------------------------------

struct Item {
  int type = CLI_POLYLINE;
  int id = 0;
  int dir = 0;
  std::vector<float> xy;
};
struct Layer {
  float z = 0;
  std::vector<Item> items;
};

struct WriteOptions {
  int format = CLI_FORMAT_UNSET;  // the default: binary
  bool align = false;
  bool short_form = false;
  bool scaling = true;
  const CliHeader* header = nullptr;
};

// Writes the layers through a stream and answers the file's bytes.
std::string write_cli(const std::vector<Layer>& layers, const WriteOptions& o = {}) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  CliStream* s = cli_stream_new();
  const int mode = CLI_MODE_WRITE;
  EXPECT_EQ(cli_stream_set(s, CLI_OPT_FILE, f), 1);
  EXPECT_EQ(cli_stream_set(s, CLI_OPT_MODE, &mode), 1);
  if (o.format != CLI_FORMAT_UNSET) {
    EXPECT_EQ(cli_stream_set(s, CLI_OPT_FORMAT, &o.format), 1);
  }
  if (o.align) {
    EXPECT_EQ(cli_stream_set(s, CLI_OPT_ALIGN, s), 1);
  }
  if (o.short_form) {
    EXPECT_EQ(cli_stream_set(s, CLI_OPT_SHORT, s), 1);
  }
  if (!o.scaling) {
    EXPECT_EQ(cli_stream_set(s, CLI_OPT_UNIT_SCALING, nullptr), 1);
  }
  if (o.header) {
    EXPECT_EQ(cli_stream_set(s, CLI_OPT_HEADER, o.header), 1);
  }
  CliEntity e{};
  for (const Layer& layer : layers) {
    EXPECT_EQ(cli_stream_set(s, CLI_OPT_LAYER_Z, &layer.z), 1);
    for (const Item& it : layer.items) {
      cli_entity_clear(&e);
      e.type = it.type;
      e.id = it.id;
      e.dir = it.dir;
      e.n = static_cast<std::int64_t>(it.xy.size() / 2);
      EXPECT_EQ(cli_entity_reserve(&e, static_cast<std::size_t>(e.n)), 1);
      if (!it.xy.empty()) std::memcpy(e.points, it.xy.data(), it.xy.size() * sizeof(float));
      EXPECT_EQ(cli_stream_write_entity(s, &e), 1) << cli_stream_error_text(s);
    }
  }
  cli_entity_free(&e);
  EXPECT_EQ(cli_stream_close(s), 1);
  std::string bytes = file_bytes(f);
  std::fclose(f);
  return bytes;
}

struct ReadResult {
  std::vector<Layer> layers;  // entities before any LAYER go to a layer at z 0
  std::vector<int> answers;
  int error = 0;
  std::string error_text;
  std::size_t allocated = 0;  // points the entity held room for at the end
};

ReadResult read_from(std::FILE* f, bool scaling = true, CliCallback cb = nullptr, void* user = nullptr) {
  ReadResult r;
  CliStream* s = cli_stream_new();
  const int mode = CLI_MODE_READ;
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &mode);
  if (!scaling) cli_stream_set(s, CLI_OPT_UNIT_SCALING, nullptr);
  if (cb) {
    cli_stream_set(s, CLI_OPT_CALLBACK, &cb);
    cli_stream_set(s, CLI_OPT_USER, user);
  }
  CliEntity e{};
  for (int guard = 0; guard < 100000; ++guard) {
    cli_entity_clear(&e);
    e.type = 0;
    const int a = cli_stream_read_next(s, &e);
    r.answers.push_back(a);
    if (a == 2) {
      Layer l;
      cli_stream_get(s, CLI_OPT_LAYER_Z, &l.z);
      r.layers.push_back(l);
    }
    // An entity was read (partly, when the answer is 0).
    if (e.type != 0 && (a != 0 || e.count > 0)) {
      if (r.layers.empty()) r.layers.push_back(Layer{});
      Item it;
      it.type = e.type;
      it.id = e.id;
      it.dir = e.dir;
      it.xy.assign(e.points, e.points + 2 * e.count);
      r.layers.back().items.push_back(it);
    }
    if (a == 0) break;
  }
  r.error = s->error;
  if (const char* t = cli_stream_error_text(s)) r.error_text = t;
  r.allocated = e.allocated;
  cli_entity_free(&e);
  EXPECT_EQ(cli_stream_close(s), 1);
  return r;
}

ReadResult read_cli(const std::string& bytes, bool scaling = true, CliCallback cb = nullptr,
                    void* user = nullptr) {
  std::FILE* f = file_with(bytes);
  EXPECT_NE(f, nullptr);
  ReadResult r = read_from(f, scaling, cb, user);
  std::fclose(f);
  return r;
}

void expect_same_layers(const std::vector<Layer>& a, const std::vector<Layer>& b, float tol) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].z, b[i].z, tol) << "layer " << i;
    ASSERT_EQ(a[i].items.size(), b[i].items.size()) << "layer " << i;
    for (std::size_t k = 0; k < a[i].items.size(); ++k) {
      const Item &x = a[i].items[k], &y = b[i].items[k];
      EXPECT_EQ(x.type, y.type);
      EXPECT_EQ(x.id, y.id);
      if (x.type == CLI_POLYLINE) {
        EXPECT_EQ(x.dir, y.dir);
      }
      ASSERT_EQ(x.xy.size(), y.xy.size()) << "layer " << i << " item " << k;
      for (std::size_t j = 0; j < x.xy.size(); ++j)
        EXPECT_NEAR(x.xy[j], y.xy[j], tol) << "layer " << i << " item " << k << " value " << j;
    }
  }
}

// Three layers: a closed square (direction 1), an open line (2), a circle of
// 200 points with negative coordinates (0), and hatches.
std::vector<Layer> sample_layers() {
  std::vector<Layer> layers;
  for (int l = 0; l < 3; ++l) {
    Layer layer;
    layer.z = 0.25f * static_cast<float>(l + 1);
    layer.items.push_back({CLI_POLYLINE, 0, 1, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}});
    layer.items.push_back({CLI_POLYLINE, 3, 2, {1.5f, 2.25f, 7.75f, 8.5f}});
    Item circle{CLI_POLYLINE, 1, 0, {}};
    for (int i = 0; i <= 200; ++i) {
      const double a = 2 * M_PI * (i % 200) / 200.0;
      circle.xy.push_back(static_cast<float>(-20 + 5 * std::cos(a)));
      circle.xy.push_back(static_cast<float>(-30 + 5 * std::sin(a)));
    }
    layer.items.push_back(circle);
    layer.items.push_back({CLI_HATCHES, 2, 0, {0, 1, 10, 1, 0, 2, 10, 2}});
    layers.push_back(layer);
  }
  return layers;
}

// The byte offset just behind "$$HEADEREND".
std::size_t body_start(const std::string& bytes) {
  const std::size_t at = bytes.find("$$HEADEREND");
  return at == std::string::npos ? at : at + std::strlen("$$HEADEREND");
}

// ---- the writer's header ----------------------------------------------------------

TEST(CliStream, DefaultWriterWritesBinaryHeaderThenLayerCode) {
  Layer layer;
  layer.z = 0.5f;
  layer.items.push_back({CLI_POLYLINE, 0, 2, {1, 2, 3, 4}});
  const std::string bytes = write_cli({layer});

  const std::size_t body = body_start(bytes);
  ASSERT_NE(body, std::string::npos);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < body) {
    std::size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos || nl > body) nl = body;
    lines.push_back(bytes.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "$$HEADERSTART");
  EXPECT_EQ(lines[1], "$$BINARY");
  EXPECT_EQ(lines[2], "$$VERSION/200");
  EXPECT_EQ(lines[3], "$$UNITS/0.01");
  ASSERT_EQ(lines[4].size(), std::strlen("$$DATE/") + 6);
  EXPECT_EQ(lines[4].substr(0, 7), "$$DATE/");
  for (char c : lines[4].substr(7)) EXPECT_TRUE(c >= '0' && c <= '9') << lines[4];
  EXPECT_EQ(lines[5], "$$HEADEREND");

  // The body follows at once: code 127, then z / 0.01 as a float32.
  ASSERT_GE(bytes.size(), body + 6);
  EXPECT_EQ(u16_at(bytes, body), 127u);
  EXPECT_EQ(std::bit_cast<float>(u32_at(bytes, body + 2)), 0.5f * (1.0f / 0.01f));
  // Then the polyline in long form: 130, id, dir, n and the points in units.
  EXPECT_EQ(u16_at(bytes, body + 6), 130u);
  EXPECT_EQ(u32_at(bytes, body + 8), 0u);
  EXPECT_EQ(u32_at(bytes, body + 12), 2u);
  EXPECT_EQ(u32_at(bytes, body + 16), 2u);
  EXPECT_EQ(std::bit_cast<float>(u32_at(bytes, body + 20)), 100.0f);
  EXPECT_EQ(bytes.size(), body + 20 + 16);  // no GEOMETRYEND behind a binary body
}

TEST(CliStream, HeaderValuesAndDimensionAreWrittenPlain) {
  CliHeader h = cli_header_defaults();
  h.units = 1.0f;
  h.date = 10203;
  h.layers = 3;
  h.range[0][0] = 80000;  // first x
  h.range[0][1] = 2;      // second x
  h.range[1][0] = 3;
  h.range[1][1] = 4;
  h.range[2][0] = 5;
  h.range[2][1] = 6;
  WriteOptions o;
  o.format = CLI_FORMAT_ASCII;
  o.header = &h;
  const std::string text = write_cli({Layer{1, {{CLI_POLYLINE, 0, 2, {5, 1e10f}}}}}, o);
  EXPECT_NE(text.find("$$HEADERSTART\n$$ASCII\n$$VERSION/200\n$$UNITS/1.\n$$DATE/010203\n"
                      "$$LAYERS/3\n$$DIMENSION/2,4,6,80000,3,5\n$$HEADEREND\n$$GEOMETRYSTART\n"
                      "$$LAYER/1.\n"),
            std::string::npos)
      << text;
  // A real of 5 is "5.", one of 1e10 "1.E+10" (two exponent digits).
  EXPECT_NE(text.find("$$POLYLINE/0,2,1,5.,1.E+10\n$$GEOMETRYEND"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - std::strlen("$$GEOMETRYEND")), "$$GEOMETRYEND");

  // Read back: the header values, DIMENSIONS read as DIMENSION.
  std::string renamed = text;
  renamed.replace(renamed.find("DIMENSION/"), 10, "DIMENSIONS/");
  std::FILE* f = file_with(renamed);
  CliStream* s = cli_stream_new();
  const int mode = CLI_MODE_READ;
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &mode);
  CliEntity e{};
  EXPECT_EQ(cli_stream_read_next(s, &e), 2);
  CliHeader* got = nullptr;
  ASSERT_EQ(cli_stream_get(s, CLI_OPT_HEADER, &got), 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->date, 10203);
  EXPECT_EQ(got->layers, 3);
  EXPECT_EQ(got->units, 1.0f);
  EXPECT_EQ(got->range[0][0], 80000.0);
  EXPECT_EQ(got->range[0][1], 2.0);
  EXPECT_EQ(got->range[2][1], 6.0);
  EXPECT_EQ(e.n, 1);
  EXPECT_EQ(e.points[1], 1e10f);
  cli_entity_free(&e);
  cli_stream_close(s);
  std::fclose(f);
}

TEST(CliStream, AsciiPolylineLines) {
  WriteOptions o;
  o.format = CLI_FORMAT_ASCII;
  const std::string three =
      write_cli({Layer{0, {{CLI_POLYLINE, 7, 1, {1, 2, 3, 4, 5, 6}}}}}, o);
  EXPECT_NE(three.find("\n$$POLYLINE/7,1,3,100.,200.,300.,400.,500.,600.\n"), std::string::npos) << three;
  const std::string none = write_cli({Layer{0, {{CLI_POLYLINE, 7, 1, {}}}}}, o);
  EXPECT_NE(none.find("\n$$POLYLINE/7,1,0,\n"), std::string::npos) << none;
}

TEST(CliStream, NumbersIgnoreTheProgramLocale) {
  WriteOptions o;
  o.format = CLI_FORMAT_ASCII;
  const std::vector<Layer> layers = {Layer{0.5f, {{CLI_POLYLINE, 0, 2, {1.25f, 2.5f, 1e10f, -0.75f}}}}};
  const std::string plain = write_cli(layers, o);
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%g", 1.5);
  ASSERT_STREQ(probe, "1,5");
  const std::string text = write_cli(layers, o);
  const ReadResult r = read_cli(text);
  // Only the date may differ, when the day changed in between.
  EXPECT_EQ(text.substr(text.find("$$HEADEREND")), plain.substr(plain.find("$$HEADEREND")));
  EXPECT_NE(text.find("$$UNITS/0.01\n"), std::string::npos);
  expect_same_layers(r.layers, layers, 1e-4f);
}

// ---- both encodings -----------------------------------------------------------------

TEST(CliStream, BothEncodingsReadBackEqual) {
  const std::vector<Layer> layers = sample_layers();
  WriteOptions ascii;
  ascii.format = CLI_FORMAT_ASCII;
  WriteOptions aligned;
  aligned.align = true;
  const ReadResult from_ascii = read_cli(write_cli(layers, ascii));
  const ReadResult from_binary = read_cli(write_cli(layers));
  const ReadResult from_aligned = read_cli(write_cli(layers, aligned));
  for (const ReadResult* r : {&from_ascii, &from_binary, &from_aligned}) {
    EXPECT_EQ(r->error, 0) << r->error_text;
    expect_same_layers(r->layers, layers, 1e-4f);
  }
  expect_same_layers(from_ascii.layers, from_binary.layers, 1e-4f);
  // Each read returns 2 for the first entity of a layer, 1 for the others.
  EXPECT_EQ(from_binary.answers, (std::vector<int>{2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 0}));
  EXPECT_EQ(from_ascii.answers, from_binary.answers);
}

TEST(CliStream, UnitScalingOffDeliversFileUnits) {
  WriteOptions o;
  o.format = CLI_FORMAT_ASCII;
  const std::string text = write_cli({Layer{2, {{CLI_POLYLINE, 0, 2, {1, 2}}}}}, o);
  const ReadResult r = read_cli(text, /*scaling=*/false);
  ASSERT_EQ(r.layers.size(), 1u);
  EXPECT_NEAR(r.layers[0].z, 200, 1e-3);
  EXPECT_NEAR(r.layers[0].items[0].xy[1], 200, 1e-3);
}

TEST(CliStream, HatchesGoShortWhenTheyFitAndLongOtherwise) {
  // n = 4: a hatch count of 2 with code 131 and uint16 values, even in long form.
  const std::string bytes = write_cli({Layer{1, {{CLI_HATCHES, 5, 0, {0, 1, 10, 1, 0, 2.5f, 10, 2.5f}}}}});
  const std::size_t body = body_start(bytes);
  ASSERT_EQ(u16_at(bytes, body), 127u);
  const std::size_t h = body + 6;
  EXPECT_EQ(u16_at(bytes, h), 131u);
  EXPECT_EQ(u16_at(bytes, h + 2), 5u);
  EXPECT_EQ(u16_at(bytes, h + 4), 2u);
  const unsigned want[] = {0, 100, 1000, 100, 0, 250, 1000, 250};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(u16_at(bytes, h + 6 + 2 * i), want[i]) << i;
  EXPECT_EQ(bytes.size(), h + 6 + 16);

  WriteOptions o;
  o.format = CLI_FORMAT_ASCII;
  const std::string text = write_cli({Layer{1, {{CLI_HATCHES, 5, 0, {0, 1, 10, 1, 0, 2.5f, 10, 2.5f}}}}}, o);
  EXPECT_NE(text.find("\n$$HATCHES/5,2,0.,100.,1000.,100.,0.,250.,1000.,250.\n"), std::string::npos) << text;

  // A negative coordinate has no uint16: the hatches go long (132) and stay whole.
  const std::vector<Layer> negative = {Layer{1, {{CLI_HATCHES, 0, 0, {-1, 0.005f, 2, 3}}}}};
  const std::string long_bytes = write_cli(negative);
  EXPECT_EQ(u16_at(long_bytes, body_start(long_bytes) + 6), 132u);
  expect_same_layers(read_cli(long_bytes).layers, negative, 1e-6f);

  // Short values are rounded: 0.29 mm is 29 units, not 28.
  const std::vector<Layer> fine = {Layer{1, {{CLI_HATCHES, 0, 0, {0.29f, 0.57f, 0.3f, 1.1f}}}}};
  expect_same_layers(read_cli(write_cli(fine)).layers, fine, 1e-6f);
}

TEST(CliStream, ExplicitShortFormRoundTrips) {
  WriteOptions o;
  o.short_form = true;
  const std::vector<Layer> layers = {Layer{0.5f, {{CLI_POLYLINE, 1, 0, {1, 2, 3, 4, 1, 2}}}},
                                     Layer{1, {{CLI_POLYLINE, 2, 2, {-1, 2, 3, 4}}}}};
  const std::string bytes = write_cli(layers, o);
  const std::size_t body = body_start(bytes);
  EXPECT_EQ(u16_at(bytes, body), 128u);     // LAYER short
  EXPECT_EQ(u16_at(bytes, body + 2), 50u);  // z in units
  EXPECT_EQ(u16_at(bytes, body + 4), 129u);  // POLYLINE short
  expect_same_layers(read_cli(bytes).layers, layers, 1e-6f);
}

TEST(CliStream, SameHeightTwiceWritesOneLayer) {
  WriteOptions o;
  o.format = CLI_FORMAT_ASCII;
  const std::string text = write_cli(
      {Layer{1, {{CLI_POLYLINE, 0, 2, {1, 2}}}}, Layer{1, {{CLI_POLYLINE, 0, 2, {3, 4}}}}}, o);
  std::size_t count = 0;
  for (std::size_t at = text.find("$$LAYER/"); at != std::string::npos; at = text.find("$$LAYER/", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
}

TEST(CliStream, CloseBeforeAnyEntityStillWritesAReadableFile) {
  for (int format : {CLI_FORMAT_ASCII, CLI_FORMAT_BINARY}) {
    WriteOptions o;
    o.format = format;
    const std::string bytes = write_cli({}, o);
    EXPECT_EQ(bytes.rfind("$$HEADERSTART\n", 0), 0u) << bytes;
    const ReadResult r = read_cli(bytes);
    EXPECT_EQ(r.error, 0) << r.error_text;
    EXPECT_TRUE(r.layers.empty());
    EXPECT_EQ(r.answers, std::vector<int>{0});
  }
}

// ---- reading ASCII ---------------------------------------------------------------------

const char* const kTidy =
    "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n$$GEOMETRYSTART\n"
    "$$LAYER/0.5\n$$POLYLINE/1,0,3,0,0,1,0,0,0\n$$HATCHES/2,1,0,0,1,1\n$$GEOMETRYEND\n";

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Blanks and line ends between every two characters.
std::string broken(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    out += c == '\n' ? "  " : " \r\n\t";
  }
  return out;
}

TEST(CliStream, LowerCaseAndBrokenKeywordsReadTheSame) {
  const ReadResult tidy = read_cli(kTidy);
  ASSERT_EQ(tidy.error, 0) << tidy.error_text;
  ASSERT_EQ(tidy.layers.size(), 1u);
  ASSERT_EQ(tidy.layers[0].items.size(), 2u);
  EXPECT_EQ(tidy.layers[0].items[0].xy, (std::vector<float>{0, 0, 1, 0, 0, 0}));
  for (const std::string& variant : {lower(kTidy), broken(kTidy), broken(lower(kTidy))}) {
    const ReadResult r = read_cli(variant);
    EXPECT_EQ(r.error, 0) << r.error_text << "\n" << variant;
    EXPECT_EQ(r.answers, tidy.answers);
    expect_same_layers(r.layers, tidy.layers, 0);
  }
}

TEST(CliStream, ExponentsOfAnyWidthRead) {
  const ReadResult r = read_cli(
      "$$HEADERSTART $$ASCII $$UNITS/1 $$HEADEREND $$GEOMETRYSTART $$LAYER/1.E+010 "
      "$$POLYLINE/0,2,2,1.E+10,2.5e-003,-1.E-01,80000. $$GEOMETRYEND");
  ASSERT_EQ(r.error, 0) << r.error_text;
  ASSERT_EQ(r.layers.size(), 1u);
  EXPECT_EQ(r.layers[0].z, 1e10f);
  EXPECT_EQ(r.layers[0].items[0].xy, (std::vector<float>{1e10f, 2.5e-3f, -0.1f, 80000.f}));
}

// Comments: "//" to the next "//" or the line end; they count as blanks.
TEST(CliStream, CommentRule) {
  struct Case {
    const char* body;
    std::vector<float> xy;
  };
  const Case cases[] = {
      {"$$POLYLINE/0,2,2,1,2,3,4 // to the line end\n", {1, 2, 3, 4}},
      {"$$POLYLINE/0,2,2,1,2,// inline // 3,4\n", {1, 2, 3, 4}},
      {"$$POLYLINE/0,2,2,1,2,// a / slash and $$ inside\n3,4\n", {1, 2, 3, 4}},
      {"$$POLYLINE/0,2,2,1//x//5,2,3,4\n", {15, 2, 3, 4}},    // inside a number
      {"$$POLYLINE/0,2,2,1,2,3,4//CR ends it\r$$POLYLINE/0,2,1,7,8\n", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("$$HEADERSTART//h//\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n"
                                         "$$GEOMETRYSTART\n$$LAYER/1\n") +
                             c.body + "$$GEOMETRYEND";
    const ReadResult r = read_cli(text);
    EXPECT_EQ(r.error, 0) << r.error_text << "\n" << text;
    ASSERT_EQ(r.layers.size(), 1u) << text;
    ASSERT_FALSE(r.layers[0].items.empty()) << text;
    EXPECT_EQ(r.layers[0].items[0].xy, c.xy) << text;
  }
  // The file ending inside a comment: premature end of file.
  const ReadResult open = read_cli(
      "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/1 // no end");
  EXPECT_EQ(open.error, CLI_ERR_EOF);
  EXPECT_EQ(open.error_text, "premature EOF (illegal format or truncated file or $$GEOMETRYEND missing?)");
}

TEST(CliStream, UnknownHeaderKeywordIsPassedOver) {
  const ReadResult r = read_cli(
      "$$HEADERSTART\n$$ASCII\n$$OWNER/12,ab\n$$UNITS/2\n$$HEADEREND\n$$GEOMETRYSTART\n"
      "$$LAYER/1\n$$POLYLINE/0,2,1,1,1\n$$GEOMETRYEND");
  EXPECT_EQ(r.error, 0) << r.error_text;
  ASSERT_EQ(r.layers.size(), 1u);
  EXPECT_EQ(r.layers[0].z, 2.0f);
  EXPECT_EQ(r.layers[0].items[0].xy, (std::vector<float>{2, 2}));
}

struct Seen {
  std::vector<std::string> texts;
};
void remember(void* user, int code, const void* record) {
  auto* seen = static_cast<Seen*>(user);
  if (code == CLI_LABEL) {
    const auto* l = static_cast<const CliLabel*>(record);
    seen->texts.push_back("label " + std::to_string(l->id) + " " + l->text);
  } else if (code == CLI_USERDATA) {
    const auto* u = static_cast<const CliUserData*>(record);
    seen->texts.push_back(std::string("userdata ") + u->id + " " +
                          std::string(reinterpret_cast<const char*>(u->data), u->length));
  }
}

TEST(CliStream, LabelAndUserDataReachTheCallback) {
  Seen seen;
  const ReadResult r = read_cli(
      "$$HEADERSTART\n$$ASCII\n$$LABEL/3,part A\n$$USERDATA/maker,5,a$b/c\n$$UNITS/1\n$$HEADEREND\n"
      "$$GEOMETRYSTART\n$$LAYER/1\n$$GEOMETRYEND",
      true, remember, &seen);
  EXPECT_EQ(r.error, 0) << r.error_text;
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"label 3 part A\n", "userdata maker a$b/c"}));
}

// ---- reading binary ----------------------------------------------------------------------

std::string binary_header(const char* extra = "") {
  return std::string("$$HEADERSTART\n$$BINARY\n$$UNITS/1\n") + extra + "$$HEADEREND";
}

TEST(CliStream, BinaryLayerCodes) {
  std::string bytes = binary_header();
  put_u16(bytes, 128);  // LAYER short: z as a uint16
  put_u16(bytes, 7);
  put_u16(bytes, 130);  // POLYLINE long
  put_u32(bytes, 1);
  put_u32(bytes, 2);
  put_u32(bytes, 1);
  put_f32(bytes, 1.5f);
  put_f32(bytes, -2.5f);
  put_u16(bytes, 127);  // LAYER long: z as a float
  put_f32(bytes, 7.25f);
  put_u16(bytes, 129);  // POLYLINE short
  put_u16(bytes, 4);
  put_u16(bytes, 1);
  put_u16(bytes, 1);
  put_u16(bytes, 30);
  put_u16(bytes, 40);
  const ReadResult r = read_cli(bytes);
  EXPECT_EQ(r.error, 0) << r.error_text;
  EXPECT_EQ(r.answers, (std::vector<int>{2, 2, 0}));
  ASSERT_EQ(r.layers.size(), 2u);
  EXPECT_EQ(r.layers[0].z, 7.0f);
  EXPECT_EQ(r.layers[0].items[0].xy, (std::vector<float>{1.5f, -2.5f}));
  EXPECT_EQ(r.layers[1].z, 7.25f);
  EXPECT_EQ(r.layers[1].items[0].id, 4);
  EXPECT_EQ(r.layers[1].items[0].xy, (std::vector<float>{30, 40}));
}

TEST(CliStream, BinaryNaNIsRefused) {
  std::string bytes = binary_header();
  put_u16(bytes, 127);
  put_u32(bytes, 0x7fc00000u);
  const ReadResult r = read_cli(bytes);
  EXPECT_EQ(r.error, CLI_ERR_NAN);
  EXPECT_EQ(r.error_text, "floating-point value is NaN");
  EXPECT_EQ(r.answers, std::vector<int>{0});
}

TEST(CliStream, BadBinaryCodeIsAnIllegalKeyword) {
  std::string bytes = binary_header();
  put_u16(bytes, 126);
  const ReadResult r = read_cli(bytes);
  EXPECT_EQ(r.error, CLI_ERR_KEYWORD);
  EXPECT_EQ(r.error_text, "illegal keyword");
}

TEST(CliStream, TruncatedFiles) {
  // Binary: the points announced do not fit the bytes left.
  std::string bytes = binary_header();
  put_u16(bytes, 130);
  put_u32(bytes, 0);
  put_u32(bytes, 2);
  put_u32(bytes, 2);
  put_f32(bytes, 1);
  put_f32(bytes, 2);
  put_f32(bytes, 3);  // the second point's y is missing
  const ReadResult r = read_cli(bytes);
  EXPECT_EQ(r.error, CLI_ERR_MEMORY);
  EXPECT_EQ(r.answers, std::vector<int>{0});
  // ASCII: the file ends inside the points; count tells what arrived.
  const ReadResult a = read_cli(
      "$$HEADERSTART $$ASCII $$UNITS/1 $$HEADEREND $$GEOMETRYSTART $$POLYLINE/0,2,3,1,2,3,4,5");
  EXPECT_EQ(a.error, CLI_ERR_EOF) << a.error_text;
  ASSERT_EQ(a.layers.size(), 1u);
  EXPECT_EQ(a.layers[0].items[0].xy, (std::vector<float>{1, 2, 3, 4}));
  // A number that does not parse is an illegal number, not the end.
  const ReadResult n = read_cli(
      "$$HEADERSTART $$ASCII $$UNITS/1 $$HEADEREND $$GEOMETRYSTART $$POLYLINE/0,2,1,1,X $$GEOMETRYEND");
  EXPECT_EQ(n.error, CLI_ERR_NUMBER) << n.error_text;
  EXPECT_EQ(n.error_text, "illegal number");
}

// ---- the end of the geometry -----------------------------------------------------------------

TEST(CliStream, LayerRightBeforeGeometryEnd) {
  for (const char* tail : {"", "\n", "\r\n  "}) {
    const std::string text = std::string(
        "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/1\n"
        "$$POLYLINE/0,2,1,1,1\n$$LAYER/2\n$$GEOMETRYEND") + tail;
    const ReadResult r = read_cli(text);
    EXPECT_EQ(r.answers, (std::vector<int>{2, 2, 0})) << "tail of " << std::strlen(tail);
    EXPECT_EQ(r.error, 0) << r.error_text;
    ASSERT_EQ(r.layers.size(), 2u);
    EXPECT_TRUE(r.layers[1].items.empty());
  }
}

// ---- sizes from the file ---------------------------------------------------------------------

TEST(CliStream, SizesLargerThanTheFileFailBeforeAllocating) {
  struct Case {
    const char* what;
    std::string bytes;
    int error;
  };
  std::vector<Case> cases;
  {
    std::string b = binary_header();
    put_u16(b, 130);
    put_u32(b, 0);
    put_u32(b, 0);
    put_u32(b, 0x7fffffffu);
    put_f32(b, 1);
    put_f32(b, 2);
    cases.push_back({"binary polyline of 2^31 - 1 points", b, CLI_ERR_MEMORY});
  }
  {
    std::string b = binary_header();
    put_u16(b, 132);
    put_u32(b, 0);
    put_u32(b, 0x7fffffffu);  // twice this overflows an int32
    cases.push_back({"binary hatches of 2^31 - 1 lines", b, CLI_ERR_MEMORY});
  }
  {
    std::string b = binary_header();
    put_u16(b, 130);
    put_u32(b, 0);
    put_u32(b, 0);
    put_u32(b, 0xffffffffu);
    cases.push_back({"binary polyline of -1 points", b, CLI_ERR_FORMAT});
  }
  {
    std::string b = binary_header();
    put_u16(b, 131);
    put_u16(b, 0);
    put_u16(b, 10);  // 20 short points need 80 bytes
    put_u32(b, 0);
    cases.push_back({"short hatches longer than the file", b, CLI_ERR_MEMORY});
  }
  cases.push_back({"ASCII polyline of 2^31 - 1 points",
                   "$$HEADERSTART $$ASCII $$HEADEREND $$GEOMETRYSTART $$POLYLINE/0,0,2147483647,1,2,3,4",
                   CLI_ERR_MEMORY});
  cases.push_back({"USERDATA longer than the file",
                   "$$HEADERSTART $$ASCII $$USERDATA/x,2000000000,abc $$HEADEREND $$GEOMETRYSTART",
                   CLI_ERR_MEMORY});
  cases.push_back({"negative USERDATA length",
                   "$$HEADERSTART $$ASCII $$USERDATA/x,-5,abc $$HEADEREND $$GEOMETRYSTART",
                   CLI_ERR_FORMAT});
  for (const Case& c : cases) {
    const ReadResult r = read_cli(c.bytes);
    EXPECT_EQ(r.error, c.error) << c.what << ": " << r.error_text;
    EXPECT_EQ(r.allocated, 0u) << c.what;
    EXPECT_EQ(r.answers.back(), 0) << c.what;
  }
}

TEST(CliStream, PointsGrowAsTheyArriveWhenTheLengthIsUnknown) {
  const std::vector<Layer> layers = sample_layers();
  const std::string bytes = write_cli(layers);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_LT(bytes.size(), 60000u);  // fits a pipe's buffer
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  std::FILE* f = ::fdopen(fds[0], "rb");
  ASSERT_NE(f, nullptr);
  const ReadResult r = read_from(f);
  std::fclose(f);
  EXPECT_EQ(r.error, 0) << r.error_text;
  expect_same_layers(r.layers, layers, 1e-4f);

  // A huge count on a pipe fails when the file ends, after a bounded allocation.
  std::string b = binary_header();
  put_u16(b, 130);
  put_u32(b, 0);
  put_u32(b, 0);
  put_u32(b, 0x7fffffffu);
  put_f32(b, 1);
  put_f32(b, 2);
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
  ::close(fds[1]);
  f = ::fdopen(fds[0], "rb");
  const ReadResult huge = read_from(f);
  std::fclose(f);
  EXPECT_EQ(huge.error, CLI_ERR_EOF);
  EXPECT_LE(huge.allocated, 8192u);
}

// ---- options and errors ------------------------------------------------------------------------

TEST(CliStream, ErrorTexts) {
  CliStream* s = cli_stream_new();
  EXPECT_EQ(cli_stream_error_text(s), nullptr);
  CliEntity e{};
  e.type = 3;
  const int mode = CLI_MODE_WRITE;
  std::FILE* f = std::tmpfile();
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &mode);
  EXPECT_EQ(cli_stream_write_entity(s, &e), 0);
  EXPECT_STREQ(cli_stream_error_text(s), "illegal argument (programming error?)");
  EXPECT_STREQ(cli_error_code_text(14), "<unknown>");
  EXPECT_STREQ(cli_error_code_text(0), "success");
  cli_stream_close(s);
  std::fclose(f);
}

TEST(CliStream, OptionsFitTheMode) {
  CliStream* s = cli_stream_new();
  const int fmt = CLI_FORMAT_ASCII, reading = CLI_MODE_READ;
  EXPECT_EQ(cli_stream_set(s, CLI_OPT_FORMAT, &fmt), 0);  // no mode yet
  EXPECT_EQ(s->error, CLI_ERR_CONTEXT);
  EXPECT_EQ(cli_stream_set(s, CLI_OPT_FILE, nullptr), 0);
  EXPECT_EQ(cli_stream_set(s, CLI_OPT_MODE, &reading), 1);
  EXPECT_EQ(cli_stream_set(s, CLI_OPT_FORMAT, &fmt), 0);  // a writer's option
  int mm = -1;
  EXPECT_EQ(cli_stream_get(s, CLI_OPT_MILLIMETRES, &mm), 1);
  EXPECT_EQ(mm, 1);  // unit scaling is on
  EXPECT_EQ(cli_stream_get(s, 99, &mm), 1);
  EXPECT_EQ(cli_stream_close(s), 1);
  EXPECT_EQ(cli_stream_close(nullptr), 1);
}

TEST(CliStream, HatchSetWithAnOddPointCountIsRefused) {
  CliStream* s = cli_stream_new();
  std::FILE* f = std::tmpfile();
  const int mode = CLI_MODE_WRITE;
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &mode);
  CliEntity e{};
  ASSERT_EQ(cli_entity_reserve(&e, 3), 1);
  e.type = CLI_HATCHES;
  e.n = 3;
  EXPECT_EQ(cli_stream_write_entity(s, &e), 0);
  EXPECT_EQ(s->error, CLI_ERR_ARGUMENT);
  e.n = 4;  // more points than the array holds
  s->error = 0;
  EXPECT_EQ(cli_stream_write_entity(s, &e), 0);
  EXPECT_EQ(s->error, CLI_ERR_ARGUMENT);
  cli_entity_free(&e);
  cli_stream_close(s);
  std::fclose(f);
}

TEST(CliStream, AFailedWriteIsReportedAtClose) {
  std::FILE* f = std::fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(f, nullptr, _IONBF, 0);
  CliStream* s = cli_stream_new();
  const int mode = CLI_MODE_WRITE;
  cli_stream_set(s, CLI_OPT_FILE, f);
  cli_stream_set(s, CLI_OPT_MODE, &mode);
  CliEntity e{};
  ASSERT_EQ(cli_entity_reserve(&e, 1), 1);
  e.type = CLI_POLYLINE;
  e.n = 1;
  EXPECT_EQ(cli_stream_write_entity(s, &e), 1);  // still in the buffer
  EXPECT_EQ(cli_stream_close(s), 0);
  cli_entity_free(&e);
  std::fclose(f);
}

TEST(CliStream, PointsEqualWithin2PowMinus23) {
  const float a[2] = {1, 2};
  const float b[2] = {1 + 1e-7f, 2};
  const float c[2] = {1, 2 + 1e-6f};
  EXPECT_EQ(cli_points_equal(a, b), 1);
  EXPECT_EQ(cli_points_equal(a, c), 0);
}

}  // namespace

}  // namespace mesh_slice_cli_stream_test
