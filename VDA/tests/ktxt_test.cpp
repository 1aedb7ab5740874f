#include "VDA/ktxt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VDA/convert.h"

namespace VDA_ktxt_test {

namespace {

VdaContext context_of(const std::string& text, int error_mode = 1) {
  VdaContext c;
  c.input = text;
  c.error_mode = error_mode;
  c.callbacks.push_back([](VdaElement&, int, VdaContext&) { return VDA_KEEP; });
  return c;
}

bool has_message(const VdaContext& c, const std::string& part) {
  for (const std::string& m : c.messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> names_of(const VdaElementList& l) {
  std::vector<std::string> out;
  for (const auto& e : l) out.push_back(e->name);
  return out;
}

const std::string kHeader = "TAPE     = HEADER / 1\nA LINE OF TEXT\n";

TEST(VdaScanner, NumberWords) {
  struct Row {
    const char* word;
    int32_t kind;
    double value;
    bool message;
  };
  const Row rows[] = {
      {"1.5D3", VDA_REAL, 1500.0, false}, {"-2.5E-1", VDA_REAL, -0.25, false},
      {"+.5", VDA_REAL, 0.5, false},      {"12", VDA_INTEGER, 12, false},
      {"-7", VDA_INTEGER, -7, false},     {"1D3", VDA_INTEGER, 0, true},
  };
  for (const Row& r : rows) {
    VdaContext c = context_of(std::string("X = CURVE / ") + r.word + "\n");
    const auto tokens = vda_scan_all(c);
    ASSERT_GE(tokens.size(), 6u) << r.word;
    const VdaScanned& t = tokens[4];
    EXPECT_EQ(t.kind, r.kind) << r.word;
    if (!r.message) {
      EXPECT_DOUBLE_EQ(r.kind == VDA_REAL ? t.real : t.integer, r.value) << r.word;
    }
    EXPECT_EQ(has_message(c, "Unable to parse number"), r.message) << r.word;
  }
}

TEST(VdaScanner, ColumnsBeyond72AreNeverRead) {
  // Column 73 on holds a sequence field that would be a syntax error as data.
  std::string card = "C1 = CURVE / 1, 0., 1.";
  card.resize(72, ' ');
  card += "=,=,=,=,\n";
  std::string tab_card = "C2 = CURVE / 2\t\t\t\t\t\t\t\t\t=,=\n";  // the tabs reach column 73
  VdaContext c = context_of(kHeader + card + tab_card, 2);
  const auto l = vda_parse(c);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1]->args.size(), 3u);
  EXPECT_EQ(l[2]->args.size(), 1u);
  EXPECT_TRUE(c.messages.empty());
}

TEST(VdaScanner, LongWordsAndHeaderLinesStayBounded) {
  const std::string word(500, 'A');
  const std::string line(300, 'H');
  VdaContext c = context_of("TAPE = HEADER / 1\n" + line + "\n" + word + " = CURVE / 1\n");
  const auto l = vda_parse(c);
  ASSERT_GE(l.size(), 1u);
  ASSERT_EQ(l[0]->args.size(), 1u);
  EXPECT_LE(l[0]->args[0].text.size(), kVdaHeaderLineMax);
  for (const auto& e : l) EXPECT_LE(e->name.size(), kVdaDataColumns);
}

// A line longer than a card reads as several cards up to the line limit; a
// longer one (an endless card) stops the parse before the cards past the
// limit are read, whatever follows.
TEST(VdaScanner, LinesPastTheLineLimitStopTheParse) {
  // Cards of 72 data columns and an 8-column sequence field on one line.
  auto cards = [](std::size_t n) {
    std::string line = "C1 = CURVE / 1,";
    line.resize(80, ' ');
    for (std::size_t i = 1; i < n; ++i) {
      std::string card = i + 1 < n ? "1.," : "1.";
      card.resize(72, ' ');
      line += card + "00000000";
    }
    return line;
  };
  struct Row {
    std::size_t cards;
    bool stops;
  };
  for (const Row r : {Row{kVdaLineMax / 80, false}, Row{kVdaLineMax / 80 + 2, true},
                      Row{100000, true}}) {
    const std::string text = kHeader + cards(r.cards) + "\nC2 = CURVE / 2\n";
    VdaContext c = context_of(text);
    c.progress_step = 1;
    static std::uint64_t furthest;
    furthest = 0;
    c.progress = [](std::uint64_t done, std::uint64_t) {
      furthest = std::max(furthest, done);
      return 1;
    };
    const auto l = vda_parse(c);
    EXPECT_EQ(c.line_too_long, r.stops) << r.cards;
    if (r.stops) {
      EXPECT_EQ(names_of(l), (std::vector<std::string>{"TAPE"})) << r.cards;
      EXPECT_TRUE(has_message(c, "line 3 is longer than " + std::to_string(kVdaLineMax)))
          << r.cards;
      // Nothing past the limit and the card that passes it was read.
      EXPECT_LE(furthest, kHeader.size() + kVdaLineMax + 80) << r.cards;
    } else {
      ASSERT_EQ(names_of(l), (std::vector<std::string>{"TAPE", "C1", "C2"})) << r.cards;
      EXPECT_EQ(l[1]->args.size(), r.cards) << r.cards;
      EXPECT_TRUE(c.messages.empty()) << r.cards;
    }
  }
}

TEST(VdaParser, ArgumentsContinueAfterADelimiterAndCommentsVanish) {
  VdaContext c = context_of(kHeader +
                            "$$ a comment card\n"
                            "P1 = PSET / 2, 1., 2., 3.,  $$ trailing comment\n"
                            "   4., 5., 6.\n"
                            "P2 = PSET / 1, 7., 8., 9.\n");
  const auto l = vda_parse(c);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1]->args.size(), 7u);
  EXPECT_EQ(l[2]->args.size(), 4u);
  EXPECT_DOUBLE_EQ(l[1]->args[6].real, 6.0);
}

TEST(VdaParser, NestedBeginsetIsReported) {
  const std::string text = kHeader +
                           "S1 = BEGINSET /\n"
                           "S2 = BEGINSET /\n"
                           "E2 = ENDSET /\n"
                           "E1 = ENDSET /\n";
  VdaContext c = context_of(text, 1);
  vda_parse(c);
  EXPECT_TRUE(has_message(c, "mismatched BEGINSET (SETs cannot nest)"));
  VdaContext open = context_of(kHeader + "S1 = BEGINSET /\n", 1);
  vda_parse(open);
  EXPECT_TRUE(has_message(open, "mismatched BEGINSET (1 ENDSET(s) missing)"));
}

TEST(VdaParser, ErrorModesSkipOrStop) {
  const std::string text = kHeader +
                           "A = CURVE / 1\n"
                           "B = NOKEYWORD / 1\n"
                           "C = CURVE / 2\n";
  VdaContext skip = context_of(text, 1);
  EXPECT_EQ(names_of(vda_parse(skip)), (std::vector<std::string>{"TAPE", "A", "C"}));
  EXPECT_TRUE(has_message(skip, "syntax error at or near line 4"));
  VdaContext stop = context_of(text, 2);
  EXPECT_EQ(names_of(vda_parse(stop)), (std::vector<std::string>{"TAPE", "A"}));
}

TEST(VdaParser, FileWithoutHeaderLosesItsFirstElementOnly) {
  VdaContext c = context_of("S1 = CURVE / 1\nS2 = CURVE / 2\n", 1);
  EXPECT_EQ(names_of(vda_parse(c)), (std::vector<std::string>{"S2"}));
}

TEST(VdaParser, EndStartsASecondTape) {
  VdaContext c = context_of(kHeader + "E = END\nTAPE2 = HEADER / 1\nMEDUSA SYSTEM\nX = CURVE / 1\n");
  const auto l = vda_parse(c);
  EXPECT_EQ(names_of(l), (std::vector<std::string>{"TAPE", "E", "TAPE2", "X"}));
  EXPECT_TRUE(c.medusa);
  EXPECT_TRUE(c.messages.empty());
}

TEST(VdaParser, CallbackVerdicts) {
  VdaContext c;
  c.input = kHeader + "A = CURVE / 1\nB = SURF / 2\nC = CURVE / 3\n";
  // Older callback keeps everything; the newer one drops SURF and stops the chain.
  c.callbacks.push_back([](VdaElement&, int, VdaContext&) { return VDA_KEEP; });
  c.callbacks.push_back([](VdaElement& e, int, VdaContext&) {
    return e.keyword == VDA_SURF ? VDA_DROP_STOP : VDA_KEEP;
  });
  EXPECT_EQ(names_of(vda_parse(c)), (std::vector<std::string>{"TAPE", "A", "C"}));

  VdaContext none;
  none.input = kHeader + "A = CURVE / 1\n";
  EXPECT_TRUE(vda_parse(none).empty());  // with no callback every element goes

  VdaContext abandon;
  abandon.input = kHeader + "A = CURVE / 1\nB = SURF / 2\nC = CURVE / 3\n";
  abandon.callbacks.push_back([](VdaElement& e, int, VdaContext&) {
    return e.keyword == VDA_SURF ? VDA_ABANDON : VDA_KEEP;
  });
  EXPECT_EQ(names_of(vda_parse(abandon)), (std::vector<std::string>{"TAPE", "A"}));
}

TEST(VdaParser, ProgressCanStopTheReading) {
  std::string text = kHeader;
  for (int i = 0; i < 2000; ++i) text += "C" + std::to_string(i) + " = CURVE / 1\n";
  VdaContext c = context_of(text);
  c.progress = [](std::uint64_t done, std::uint64_t total) { return done * 2 < total ? 1 : 0; };
  const auto l = vda_parse(c);
  EXPECT_TRUE(c.cancelled);
  EXPECT_GT(l.size(), 100u);
  EXPECT_LT(l.size(), 1500u);
}

// Cards of every shape: CR-LF and LF line ends, 80-column cards with their
// sequence field, tabs, lines longer than a card, comments, a syntax error.
std::string mixed_cards(int elements) {
  std::string text = kHeader;
  for (int i = 0; i < elements; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0: text += "C" + n + " = CURVE / 1, 0., 1.5D0,\r\n  2, -3.25E+01, 7\r\n"; break;
      case 1: {
        std::string card = "P" + n + " = PSET / 1, 1., 2., 3.";
        card.resize(72, ' ');
        // A carriage return before the sequence field counts no column.
        text += card + (i % 12 == 1 ? "\r" : "") + std::to_string(10000000 + i) + "\r\n";
        break;
      }
      case 2: text += "T" + n + "\t=\tCURVE / 2,\t4.,\t5.\n"; break;
      case 3: {
        std::string card = "L" + n + " = CURVE / 3";
        card.resize(72, ' ');
        text += card + "99, 8.X\n\n\n";
        break;
      }
      case 4: text += "$$ comment " + n + "\nM" + n + " = MDI / 1 $$ trailing\n"; break;
      case 5: text += "B" + n + " = CURVE / 1, CURVE\n"; break;
    }
  }
  return text;
}

TEST(VdaParser, FileReadInBlocksMatchesText) {
  const std::string text = mixed_cards(12000);  // several 64 KB blocks
  ASSERT_GT(text.size(), 3u * 65536);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("ktxt_blocks_" + std::to_string(::getpid()) + ".vda");
  std::ofstream(path, std::ios::binary) << text;
  VdaContext from_text = context_of(text, 1);
  VdaContext from_file = context_of("", 1);
  ASSERT_TRUE(vda_set_input_file(from_file, path));
  const auto a = vda_parse(from_text);
  const auto b = vda_parse(from_file);
  std::filesystem::remove(path);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.size(), 1u + 10000u);  // the header and five of every six elements
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i]->name, b[i]->name);
    ASSERT_EQ(a[i]->args.size(), b[i]->args.size()) << a[i]->name;
    for (std::size_t k = 0; k < a[i]->args.size(); ++k) {
      EXPECT_EQ(a[i]->args[k].kind, b[i]->args[k].kind);
      EXPECT_EQ(a[i]->args[k].integer, b[i]->args[k].integer);
      EXPECT_EQ(a[i]->args[k].real, b[i]->args[k].real);
      EXPECT_EQ(a[i]->args[k].text.view(), b[i]->args[k].text.view());
    }
  }
  EXPECT_EQ(from_text.messages, from_file.messages);
  EXPECT_EQ(from_text.line, from_file.line);
  ASSERT_EQ(from_text.messages.size(), 2000u);  // one for each bad element
  // The first bad element is the sixth: its card is line 3 + the cards before.
  EXPECT_EQ(from_text.messages[0], "vdalib: syntax error at or near line 12\n");
  // C0: arguments over two CR-LF cards; L3: the words after column 72 are gone.
  EXPECT_EQ(a[1]->args.size(), 6u);
  EXPECT_DOUBLE_EQ(a[1]->args[2].real, 1.5);
  EXPECT_EQ(a[4]->name, "L3");
  EXPECT_EQ(a[4]->args.size(), 1u);
}

TEST(VdaParser, IllegalCharactersAreReported) {
  VdaContext c = context_of(kHeader + "A = CURVE / 1, #X\nB = CURVE / 2\n\xC3\xA9 = CURVE / 3\n", 1);
  const auto l = vda_parse(c);
  EXPECT_TRUE(has_message(c, "illegal character(s)"));
  EXPECT_GE(l.size(), 2u);
}

TEST(VdaNames, SpreadHashKeepsBucketsShortForNumberedNames) {
  // CUR1 to CUR50000 have few distinct byte sums; the spread hash gives
  // them nearly a bucket each.
  const std::size_t n = 50000;
  VdaNameTable sum(n), spread(n, vda_name_hash_spread);
  std::vector<char> used_sum(n), used_spread(n);
  std::vector<std::unique_ptr<VdaElement>> elements;
  for (std::size_t i = 1; i <= n; ++i) {
    const std::string name = "CUR" + std::to_string(i);
    used_sum[sum.bucket_of(name)] = 1;
    used_spread[spread.bucket_of(name)] = 1;
    elements.push_back(std::make_unique<VdaElement>(VdaElement{name, VDA_CURVE, {}, nullptr}));
    ASSERT_EQ(spread.insert(elements.back().get()), VDA_STATUS_SUCCESS);
  }
  EXPECT_LT(std::count(used_sum.begin(), used_sum.end(), 1), 500);
  EXPECT_GT(std::count(used_spread.begin(), used_spread.end(), 1), 30000);
  EXPECT_EQ(spread.find("CUR31415")->element->name, "CUR31415");
  EXPECT_EQ(spread.size(), n);
}

TEST(VdaNames, TableEntries) {
  VdaElement a{"0012", VDA_CURVE, {}, nullptr}, big{"123456789", VDA_CURVE, {}, nullptr};
  VdaElement ab{"AB", VDA_CURVE, {}, nullptr}, ba{"BA", VDA_CURVE, {}, nullptr};
  VdaElement dup{"AB", VDA_SURF, {}, nullptr}, empty{"", VDA_SURF, {}, nullptr};
  VdaElement high{"\xE4\xF6\xFC", VDA_SURF, {}, nullptr};
  VdaNameTable t;
  EXPECT_EQ(t.insert(&a), VDA_STATUS_SUCCESS);
  ASSERT_NE(t.find("12"), nullptr);
  EXPECT_EQ(t.find("12")->element, &a);
  EXPECT_EQ(a.entry, t.find("12"));
  EXPECT_EQ(t.insert(&big), VDA_STATUS_ILLEGAL_SYMBOL);
  EXPECT_EQ(t.insert(&ab), VDA_STATUS_SUCCESS);
  EXPECT_EQ(t.insert(&ba), VDA_STATUS_SUCCESS);
  EXPECT_EQ(t.bucket_of("AB"), t.bucket_of("BA"));
  EXPECT_EQ(t.find("AB")->element, &ab);
  EXPECT_EQ(t.find("BA")->element, &ba);
  EXPECT_EQ(t.insert(&dup), VDA_STATUS_DUPLICATE);
  EXPECT_EQ(t.find("AB")->element, &ab);
  EXPECT_EQ(t.insert(&empty), VDA_STATUS_ILLEGAL_ARGUMENT);
  EXPECT_EQ(t.insert(&high), VDA_STATUS_SUCCESS);
  EXPECT_LT(t.bucket_of("\xE4\xF6\xFC"), 51u);
  EXPECT_EQ(t.find("\xE4\xF6\xFC")->element, &high);
  VdaToken it;
  it.kind = VDA_INTEGER;
  it.integer = 12;
  EXPECT_EQ(t.find_token(it)->element, &a);
  EXPECT_STREQ(vda_status_text(2), "duplicate symbol");
  EXPECT_STREQ(vda_status_text(9), "unknown error code");
}

TEST(VdaConvert, CubicSegmentBecomesOneBezier) {
  VdaContext c = context_of(kHeader +
                            "C = CURVE / 1, 0., 1., 4, 1., 2., 3., 4., 0., 1., 0., 0.,\n"
                            "  0., 0., 0., 1.\n");
  auto l = vda_parse(c);
  ASSERT_EQ(l.size(), 2u);
  int calls = 0;
  VdaCurveConverter cv;
  const double xc[4] = {1, 2, 3, 4}, yc[4] = {0, 1, 0, 0}, zc[4] = {0, 0, 0, 1};
  cv.bezier = [&](const double* x, const double* y, const double* z) {
    ++calls;
    for (double t : {0.0, 1.0 / 3, 2.0 / 3, 1.0}) {
      const double u = 1 - t;
      auto bez = [&](const double* b) {
        return u * u * u * b[0] + 3 * u * u * t * b[1] + 3 * u * t * t * b[2] + t * t * t * b[3];
      };
      EXPECT_NEAR(bez(x), vda_horner(xc, 4, t), 1e-12);
      EXPECT_NEAR(bez(y), vda_horner(yc, 4, t), 1e-12);
      EXPECT_NEAR(bez(z), vda_horner(zc, 4, t), 1e-12);
    }
    return 1;
  };
  EXPECT_EQ(vda_convert_curve(*l[1], cv), VDA_CONVERT_OK);
  EXPECT_EQ(calls, 1);
}

TEST(VdaConvert, UniformSamplingCounts) {
  VdaContext c = context_of(kHeader +
                            "C = CURVE / 2, 0., 1., 2., 2, 0., 1., 0., 0., 0., 0.,\n"
                            " 4, 1., 1., 0., 0., 0., 1., 0., 0., 0., 0., 0., 0.\n");
  auto l = vda_parse(c);
  ASSERT_EQ(l.size(), 2u);
  VdaCurveConverter cv;
  cv.mode = 1;
  std::vector<int> per_segment;
  cv.begin_segment = [&](int, const VdaToken*) {
    per_segment.push_back(0);
    return 2;
  };
  cv.point = [&](double, double, double, double) {
    ++per_segment.back();
    return 1;
  };
  EXPECT_EQ(vda_convert_curve(*l[1], cv), VDA_CONVERT_OK);
  EXPECT_EQ(per_segment, (std::vector<int>{4, 8}));
}

TEST(VdaConvert, MalformedCurvesAreRefused) {
  const char* bodies[] = {
      "C = CURVE / 5, 0., 1.\n",              // too few parameters
      "C = CURVE / 1, 0., 1., 2, 0., 1.\n",   // too few coefficients
      "C = CURVE / 1, 0., 1., 2, 0, 1, 0, 0, 0, 0\n",  // integers as coefficients
      "C = CURVE / A\n",
  };
  for (const char* b : bodies) {
    VdaContext c = context_of(kHeader + b);
    auto l = vda_parse(c);
    ASSERT_EQ(l.size(), 2u) << b;
    VdaCurveConverter cv;
    cv.point = [](double, double, double, double) { return 1; };
    EXPECT_NE(vda_convert_curve(*l[1], cv), VDA_CONVERT_OK) << b;
  }
}

TEST(VdaConvert, FaceDeliversConsPointsInItsDirection) {
  const std::string text = kHeader +
                           "S = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 0., 1., 0., 0., 0., 0., 1., 0.,\n"
                           " 0., 0., 0., 0.\n"
                           "K = CONS / S, C, 0., 1., 2, 0., .5, 1., 2, 0., 1., 0., 0., 2, .5, .5,\n"
                           " 0., 0.\n"
                           "F = FACE / S, 1, 1, K, 1., 0.\n"
                           "G = FACE / S, 1, 1, MISSING, 0., 1.\n";
  VdaContext c = context_of(text);
  auto l = vda_parse(c);
  ASSERT_EQ(l.size(), 5u);
  VdaNameTable names;
  for (auto& e : l) names.insert(e.get());
  std::vector<double> uv;
  VdaTrimConverter cv;
  cv.add_points = [&](int n, const double* p) {
    uv.assign(p, p + 2 * n);
    return 1;
  };
  EXPECT_EQ(vda_convert_face(*l[3], names, cv), VDA_CONVERT_OK);
  // Linear segments: one step each, the end point dropped, reversed.
  ASSERT_EQ(uv.size(), 4u);
  EXPECT_DOUBLE_EQ(uv[0], 1.0);
  EXPECT_DOUBLE_EQ(uv[2], 0.5);
  EXPECT_EQ(vda_convert_face(*l[4], names, cv), VDA_CONVERT_SYNTAX);
}

TEST(VdaConvert, SurfLayout) {
  VdaContext c = context_of(kHeader +
                            "S = SURF / 2, 1, 0., 1., 2., 0., 1., 1, 1, 0., 0., 0., 1.5, 1, 0.,"
                            " 0., 0.\n");
  auto l = vda_parse(c);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(vda_surf_layout(*l[1], nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace

// Diagnostics of the parse and of the conversions go to the context's sink
// when it has one, else to standard error; the parse's are also kept.
TEST(VdaConvert, DiagnosticsGoToTheSinkOrToStderr) {
  const std::string text = kHeader + "A = CURVE / 1, #X\n" + "C = CURVE / Q\n" +
                           "S = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 0., 1., 0., 0., 0., 0., 1., 0.,\n"
                           " 0., 0., 0., 0.\n"
                           "G = FACE / S, 1, 1, MISSING, 0., 1.\n";
  for (const bool with_sink : {true, false}) {
    SCOPED_TRACE(with_sink ? "sink" : "stderr");
    std::string sunk;
    VdaContext c = context_of(text);
    if (with_sink) c.sink = [&](const std::string& line) { sunk += line; };
    testing::internal::CaptureStderr();
    auto l = vda_parse(c);
    VdaNameTable names;
    for (auto& e : l) names.insert(e.get());
    VdaCurveConverter cv;
    cv.point = [](double, double, double, double) { return 1; };
    VdaTrimConverter tv;
    tv.add_points = [](int, const double*) { return 1; };
    for (auto& e : l) {
      if (e->keyword == VDA_CURVE) {
        EXPECT_NE(vda_convert_curve(*e, cv, &c), VDA_CONVERT_OK);
      }
      if (e->keyword == VDA_FACE) {
        EXPECT_EQ(vda_convert_face(*e, names, tv, &c), VDA_CONVERT_SYNTAX);
      }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string& out = with_sink ? sunk : err;
    EXPECT_EQ(err.empty(), with_sink);
    ASSERT_FALSE(c.messages.empty());
    EXPECT_EQ(out.rfind(c.messages[0], 0), 0u) << out;  // the parse's first
    EXPECT_NE(out.find("syntax error in element C"), std::string::npos) << out;
    EXPECT_NE(out.find("conversion of FACE G cannot be done properly"), std::string::npos) << out;
  }
}

}  // namespace VDA_ktxt_test
