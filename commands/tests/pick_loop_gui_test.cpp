// The pick loop under an Xvfb of its own, with real mouse and key events: a
// test view reports picks as the 3D view does in the Locpoint states.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/tests/toolkit_in_test.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/document_wiring.h"
#include "commands/curve_pick.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "core/entity.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "transform/view_link.h"
#include "transform/view_plane.h"
#include "view/curve_display.h"
#include "view/interaction_state.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace commands_pick_loop_gui_test {

namespace {

// Reports picks as the view does: the release of either button, and in
// Locpoint2 a key press at the pointer; then pops the state.
class TestView : public wxWindow {
 public:
  explicit TestView(wxWindow* parent)
      : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxWANTS_CHARS) {
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { report(e.GetPosition()); });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { report(e.GetPosition()); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      if (get_view_state() == STATE_LOCPOINT2) report(ScreenToClient(wxGetMousePosition()));
      e.Skip();
    });
  }

 private:
  void report(wxPoint p) {
    const int s = get_view_state();
    if (s != STATE_LOCPOINT && s != STATE_LOCPOINT2) return;
    set_pick_result(p.x, p.y);
    pop_view_state();
  }
};

using toolkit_test::spin_until;

// Cancels a loop that nothing ended within the time.
class Watchdog {
 public:
  Watchdog() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      fired_ = true;
      cancel_pick_loop();
    });
    timer_.StartOnce(8000);
  }
  ~Watchdog() { timer_.Stop(); }
  bool fired() const { return fired_; }

 private:
  wxTimer timer_;
  bool fired_ = false;
};

// The toolkit on its Xvfb, once for all suites of the program.
bool started_ = false;
pid_t xvfb_ = 0;

class Toolkit : public testing::Environment {
 public:
  void SetUp() override { started_ = toolkit_test::start("commands_pick_loop_gui_test", xvfb_); }
  void TearDown() override {
    toolkit_test::stop(started_, xvfb_);
    started_ = false;
  }
};

testing::Environment* const g_toolkit = testing::AddGlobalTestEnvironment(new Toolkit);

class PickLoop : public testing::Test {
 protected:

  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb";
    frame_ = new wxFrame(nullptr, wxID_ANY, "pick", wxPoint(0, 0), wxSize(500, 400));
    wxTheApp->SetTopWindow(frame_);
    view_ = new TestView(frame_);
    frame_->Show();
    spin_until([&] { return view_->IsShownOnScreen(); }, 3000);
    wxMilliSleep(100);
    spin_until([] { return false; }, 100);
    view_->SetFocus();
    set_view_state(STATE_SELECT);
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    spin_until([] { return false; }, 50);
  }

  wxPoint screen(int x, int y) const { return view_->ClientToScreen(wxPoint(x, y)); }

  // Runs the action once the loop runs.
  static void during_loop(std::function<void()> action) {
    wxTheApp->CallAfter([action] { action(); });
  }

  wxFrame* frame_ = nullptr;
  TestView* view_ = nullptr;
  wxUIActionSimulator sim_;
};

TEST_F(PickLoop, LeftClickGivesOneAtTheRelease) {
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(40, 50));
    sim_.MouseDown();
    sim_.MouseMove(screen(60, 70));
    sim_.MouseUp();
  });
  int x = -1, y = -1;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_LEFT);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 70);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(PickLoop, RightClickGivesThree) {
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(100, 120));
    sim_.MouseClick(wxMOUSE_BTN_RIGHT);
  });
  int x = -1, y = -1;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_RIGHT);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(PickLoop, SpaceWithKeyPicksGivesFiveAnd32) {
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(150, 90));
    sim_.Char(' ');
  });
  int x = -1, y = -1, key = 0;
  EXPECT_EQ(pick_loop_with_cursor(&x, &y, 1, &key), PICK_KEY);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(key, 32);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 90);
}

TEST_F(PickLoop, KeyWithoutKeyPicksDoesNotEndTheLoop) {
  Watchdog dog;
  bool pressed = false;
  during_loop([&] {
    sim_.MouseMove(screen(150, 90));
    sim_.Char(' ');
    pressed = true;
    // The key is handled; then a cancel ends the loop.
    wxTheApp->CallAfter([] { wxTheApp->CallAfter([] { cancel_pick_loop(); }); });
  });
  int x = -7, y = -8;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_CANCELLED);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -8);
}

TEST_F(PickLoop, EscapeCancelsAPickWithoutKeys) {
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(150, 90));
    sim_.Char(WXK_ESCAPE);
  });
  int x = -7, y = -8;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_CANCELLED);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(x, -7);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  // With key picks Escape is a key pick (27), which callers take as a stop.
  during_loop([this] {
    sim_.MouseMove(screen(150, 90));
    sim_.Char(WXK_ESCAPE);
  });
  int key = 0;
  EXPECT_EQ(pick_loop_with_cursor(&x, &y, 1, &key), PICK_KEY);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(key, 27);
}

TEST_F(PickLoop, ASecondLoopIsRefusedAndDropsItsState) {
  Watchdog dog;
  int inner = -1, inner_state = 0;
  during_loop([&] {
    const int outer_state = get_view_state();
    push_view_state(STATE_LOCPOINT2);
    inner = run_pick_loop(nullptr, nullptr);
    inner_state = get_view_state() == outer_state ? 1 : 0;
    cancel_pick_loop();
  });
  EXPECT_EQ(pick_point(nullptr, nullptr, 0), PICK_CANCELLED);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(inner_state, 1);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(PickLoop, CancelFromADialogButtonGivesZero) {
  Watchdog dog;
  auto* dlg = new wxDialog(frame_, wxID_ANY, "params", wxPoint(420, 0), wxSize(200, 120));
  auto* ok = new wxButton(dlg, wxID_ANY, "OK", wxPoint(10, 10), wxSize(100, 40));
  ok->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { cancel_pick_loop(); });
  dlg->Show();
  spin_until([&] { return ok->IsShownOnScreen(); }, 3000);
  spin_until([] { return false; }, 100);
  during_loop([&] {
    sim_.MouseMove(ok->ClientToScreen(wxPoint(50, 20)));
    sim_.MouseClick();
  });
  int x = -7, y = -8;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_CANCELLED);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -8);
  // The pushed state is gone with the cancel.
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  dlg->Destroy();
}

TEST_F(PickLoop, CancelWhileIdleDoesNotEndTheNextLoop) {
  cancel_pick_loop();
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(30, 30));
    sim_.MouseClick();
  });
  int x = -1, y = -1;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_LEFT);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(x, 30);
}

TEST_F(PickLoop, RunPickLoopAnswersOneForARightClick) {
  Watchdog dog;
  push_view_state(STATE_LOCPOINT);
  during_loop([this] {
    sim_.MouseMove(screen(80, 40));
    sim_.MouseClick(wxMOUSE_BTN_RIGHT);
  });
  int x = -1, y = -1;
  EXPECT_EQ(run_pick_loop(&x, &y), 1);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(PickLoop, FilterKeepsKeysFromTheWindowAndTheObserverSeesThem) {
  static int seen_tab = 0, got_tab = 0;
  seen_tab = got_tab = 0;
  view_->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_TAB) ++got_tab;
    e.Skip();
  });
  set_pick_message_hook([](const wxEvent& e) {
    const wxEventType t = e.GetEventType();
    if ((t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK) &&
        static_cast<const wxKeyEvent&>(e).GetKeyCode() == WXK_TAB)
      ++seen_tab;
  });
  set_pick_message_filter([](const wxEvent& e) {
    const wxEventType t = e.GetEventType();
    if (t != wxEVT_KEY_DOWN && t != wxEVT_CHAR_HOOK && t != wxEVT_CHAR) return 1;
    const int k = static_cast<const wxKeyEvent&>(e).GetKeyCode();
    return k == WXK_TAB || k == WXK_RETURN || k == WXK_UP || k == WXK_DOWN ? 0 : 1;
  });
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(50, 50));
    sim_.Char(WXK_TAB);
    sim_.MouseClick();
  });
  int x = -1, y = -1;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_LEFT);
  clear_pick_message_hook();
  clear_pick_message_filter();
  EXPECT_GE(seen_tab, 1);
  EXPECT_EQ(got_tab, 0);
}

TEST_F(PickLoop, ClosingTheFrameEndsThePickThenCloses) {
  Watchdog dog;
  int closes = 0;
  wxWeakRef<wxFrame> frame(frame_);
  frame_->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent&) {
    ++closes;
    frame_->Destroy();
  });
  during_loop([this] { frame_->Close(); });
  int x = -7, y = -8;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_CANCELLED);
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(x, -7);
  EXPECT_EQ(closes, 0);  // not yet: the close comes again after the loop
  EXPECT_TRUE(spin_until([&] { return !frame; }, 3000));
  EXPECT_EQ(closes, 1);
  frame_ = nullptr;
}

// A model of one part with a curve set: A and B on the x axis left and
// right of the origin, C a closed polyline far above.
class CurvePicking : public PickLoop {
 protected:
  void SetUp() override {
    PickLoop::SetUp();
    if (!started_) return;
    model_block_init();
    TransformPanes panes;
    TransformPane& p = panes.pane[0];
    p.viewport = {0, 0, 400, 300};
    p.half_width = 100;
    p.half_height = 75;
    set_transform_panes(panes);
    std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)) + 4);
    init_record(group.data(), NODE, GROUP);
    ASSERT_NE(lastinsert(model_buffer, model_buffer, group.data()), nullptr);
    std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(TMPSET)) + 4);
    init_record(set.data(), NODE, TMPSET);
    ASSERT_NE(lastinsert(part(), model_buffer, set.data()), nullptr);
    add_curve({-60, 0, 0, -10, 0, 0});                    // A
    add_curve({10, 0, 0, 60, 0, 0});                      // B
    add_curve({-20, 60, 0, 20, 60, 0, 0, 70, 0, -20, 60, 0});  // C
  }
  void TearDown() override {
    PickLoop::TearDown();
    free_model_arenas();
  }
  static int32_t* part() { return model_buffer + rec_headlen(model_buffer); }
  static int32_t* curve_set() { return part() + rec_headlen(part()); }
  static void add_curve(const std::vector<float>& xyz) {
    std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4);
    init_record(c.data(), POLYL3, PDATA);
    c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
    for (float v : xyz) c.push_back(float_word(v));
    c[W_DATALEN] = static_cast<int32_t>(xyz.size());
    ASSERT_NE(lastinsert(curve_set(), model_buffer, c.data()), nullptr);
  }
  // The view pixel of a model point.
  wxPoint pixel(float x, float y) const {
    float m[12];
    map_record_to_view_plane(m);
    float p[3] = {x, y, 0};
    transform_point3d(p, m);
    return wxPoint(static_cast<int>(std::lround(p[0])), static_cast<int>(std::lround(p[1])));
  }
  void click_at(wxPoint p, int button = wxMOUSE_BTN_LEFT) {
    sim_.MouseMove(view_->ClientToScreen(p));
    sim_.MouseClick(button);
  }
  using Clicks = std::vector<std::pair<wxPoint, int>>;
  // Pick Curves from the part, one click each time the loop waits for a point
  // (before_each first); answers what it made, the clicks used through used.
  int32_t* pick_curves_clicking(const Clicks& clicks, std::size_t* used = nullptr,
                                const std::function<void()>& before_each = {}) {
    std::size_t next = 0;
    wxTimer script;
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (next < clicks.size() && pick_loop_running() && get_view_state() == STATE_LOCPOINT) {
        if (before_each) before_each();
        const auto& [p, button] = clicks[next++];
        click_at(p, button);
      }
    });
    script.Start(150);
    int32_t* made = pick_curves(part());
    script.Stop();
    if (used) *used = next;
    return made;
  }
  static std::vector<int32_t*> children(int32_t* rec) {
    std::vector<int32_t*> kids;
    rec_for_each_child(rec, [&](int32_t* k) {
      kids.push_back(k);
      return true;
    });
    return kids;
  }
};

TEST_F(CurvePicking, ACurvePickedTwiceIsTakenOnce) {
  Watchdog dog;
  const wxPoint a = pixel(-12, 0), c = pixel(0, 69);
  ASSERT_TRUE(wxRect(0, 0, 400, 300).Contains(a));
  ASSERT_TRUE(wxRect(0, 0, 400, 300).Contains(c));
  // One click for each pick the collection waits for; it ends when no
  // curve is left.
  const Clicks clicks = {{a, wxMOUSE_BTN_LEFT}, {a, wxMOUSE_BTN_LEFT}, {c, wxMOUSE_BTN_LEFT}};
  std::size_t used = 0;
  int32_t* made = pick_curves_clicking(clicks, &used);
  EXPECT_EQ(used, clicks.size());
  EXPECT_FALSE(dog.fired());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rec_subtype(made), INTERSET3);
  EXPECT_EQ(get_record_word20(made), 31);
  const std::vector<int32_t*> kids = children(made);
  ASSERT_EQ(kids.size(), 3u);
  // A, then the next nearest B, then C closed with one point less.
  EXPECT_EQ(word_float(rec_data(kids[0])[0]), -60.0f);
  EXPECT_EQ(word_float(rec_data(kids[1])[0]), 10.0f);
  EXPECT_EQ(rec_listtype(kids[2]), POLYG3);
  EXPECT_EQ(rec_datalen(kids[2]), 9);
  // The collection is the part's last child.
  int32_t* last = nullptr;
  rec_for_each_child(part(), [&](int32_t* k) {
    last = k;
    return true;
  });
  EXPECT_EQ(last, made);
}

TEST_F(CurvePicking, CurvesTheViewHidesAreNotTaken) {
  Watchdog dog;
  // A second, shown set with one curve E far below A; A's set is hidden.
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(TMPSET)) + 4);
  init_record(set.data(), NODE, TMPSET);
  ASSERT_NE(lastinsert(part(), model_buffer, set.data()), nullptr);
  int32_t* shown = curve_set() + rec_totlen(curve_set());
  std::vector<int32_t> e(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)));
  init_record(e.data(), POLYL3, PDATA);
  e.resize(static_cast<std::size_t>(rec_headlen(e.data())));
  for (float v : {-60.0f, -40.0f, 0.0f, -10.0f, -40.0f, 0.0f}) e.push_back(float_word(v));
  e[W_DATALEN] = 6;
  ASSERT_NE(lastinsert(shown, model_buffer, e.data()), nullptr);
  entity_set_draw_flags(curve_set(), 0, DRAW_SHADED);

  const wxPoint a = pixel(-12, 0);
  int32_t* made = pick_curves_clicking({{a, wxMOUSE_BTN_LEFT}, {a, wxMOUSE_BTN_RIGHT}});
  EXPECT_FALSE(dog.fired());
  ASSERT_NE(made, nullptr);
  const std::vector<int32_t*> kids = children(made);
  // Only E could be taken, not the hidden A under the click.
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(word_float(rec_data(kids[0])[1]), -40.0f);
}

TEST_F(CurvePicking, TakenCurvesShowInThePickColourUntilTheCollectionEnds) {
  Watchdog dog;
  const wxPoint a = pixel(-12, 0), b = pixel(40, 1);
  // Before each click, what is held in the pick colour so far.
  std::vector<std::size_t> held;
  std::vector<std::array<float, 3>> colours;
  std::vector<float> first_x;  // of the curves held at the last click
  int32_t* made = pick_curves_clicking({{a, wxMOUSE_BTN_LEFT}, {b, wxMOUSE_BTN_LEFT}, {a, wxMOUSE_BTN_RIGHT}},
                                       nullptr, [&] {
                                         held.push_back(immediate_entities().size());
                                         first_x.clear();
                                         for (const HeldEntity& h : immediate_entities()) {
                                           colours.push_back({h.colour[0], h.colour[1], h.colour[2]});
                                           first_x.push_back(word_float(
                                               h.record[static_cast<std::size_t>(rec_headlen(h.record.data()))]));
                                         }
                                       });
  EXPECT_FALSE(dog.fired());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(held, (std::vector<std::size_t>{0, 1, 2}));
  for (const auto& c : colours) EXPECT_EQ(c, (std::array<float, 3>{0.75f, 0.75f, 0.75f}));
  EXPECT_EQ(colours.size(), 3u);
  // The held curves are the ones taken, A then B.
  EXPECT_EQ(first_x, (std::vector<float>{-60.0f, 10.0f}));
  EXPECT_TRUE(immediate_entities().empty());
}

TEST_F(CurvePicking, ACancelPicksNothing) {
  Watchdog dog;
  during_loop([] { cancel_pick_loop(); });
  const int32_t before = rec_totlen(model_buffer);
  EXPECT_EQ(pick_curves(part()), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), before);
  during_loop([] { cancel_pick_loop(); });
  int32_t* b = curve_set() + rec_headlen(curve_set());
  EXPECT_EQ(pick_curve_point(b, 0), 0);
}

TEST_F(CurvePicking, ACancelAfterOneTakeLetsGoOfTheTakenCurve) {
  Watchdog dog;
  const wxPoint a = pixel(-12, 0);
  bool clicked = false, cancelled = false;
  std::size_t held = 0;
  wxTimer script;
  script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!pick_loop_running() || get_view_state() != STATE_LOCPOINT) return;
    if (!clicked) {
      clicked = true;
      click_at(a);
    } else if (!cancelled) {
      cancelled = true;
      held = immediate_entities().size();
      cancel_pick_loop();
    }
  });
  script.Start(150);
  int32_t* made = pick_curves(part());
  script.Stop();
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(held, 1u);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rec_datalen(made), rec_totlen(made + rec_headlen(made)));
  EXPECT_TRUE(immediate_entities().empty());
}

TEST_F(CurvePicking, NearestCurveAndPoint) {
  const wxPoint b = pixel(40, 1);
  int32_t* set = curve_set();
  int32_t* first = set + rec_headlen(set);
  int32_t* second = first + rec_totlen(first);
  EXPECT_EQ(pick_curve_near(b.x, b.y, set, nullptr), second);
  EXPECT_NE(pick_curve_near(b.x, b.y, set, second), second);
  Watchdog dog;
  during_loop([&] { click_at(pixel(58, 2)); });
  EXPECT_EQ(pick_curve_point(second, 0), 2);
}

TEST_F(CurvePicking, PickCurvesUpdateRule) {
  current_node = nullptr;
  EXPECT_FALSE(pick_curves_enabled());
  ModelNode* node = model_node_create(curve_set(), "set");
  ASSERT_NE(node, nullptr);
  current_node = node;
  EXPECT_TRUE(pick_curves_enabled());
  int32_t* first = curve_set() + rec_headlen(curve_set());
  model_node_set_entity(node, first);
  // An intersection curve is a 2D one of subtype INTER.
  set_record_subtype(first, INTER);
  EXPECT_TRUE(pick_curves_enabled());
  first[W_LISTTYPE] = POLYL2;
  EXPECT_FALSE(pick_curves_enabled());
  first[W_LISTTYPE] = POLYL3;
  current_node = nullptr;
  model_node_free(node);
}

// Last: it installs the program's command services.
class TargetPick : public PickLoop {};

TEST_F(TargetPick, RunsInTheSameLoop) {
  install_operation_commands(nullptr);
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(screen(70, 70));
    sim_.MouseClick(wxMOUSE_BTN_RIGHT);
  });
  EXPECT_EQ(PickCommandTarget(0), 1);
  during_loop([this] {
    sim_.MouseMove(screen(70, 70));
    sim_.Char(WXK_ESCAPE);
  });
  EXPECT_EQ(PickCommandTarget(0), 0);
  EXPECT_FALSE(dog.fired());
  // The target pick leaves the view's state alone.
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

// The program's view object under a plain window that hands it the mouse
// releases and keys as its canvas does; the pick reaches the loop through
// the view hook the commands install.
class ShellViewWindow : public wxWindow, public ViewWindowPort {
 public:
  explicit ShellViewWindow(wxWindow* parent)
      : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxWANTS_CHARS),
        view_(std::make_unique<CShellView>()) {
    view_->SetWindowPort(this);
    view_->OnSize(400, 300);
    struct Button {
      wxEventType type;
      int button, message;
    };
    for (const Button b : {Button{wxEVT_LEFT_DOWN, 1, MSG_LBUTTONDOWN}, Button{wxEVT_LEFT_UP, 1, MSG_LBUTTONUP},
                           Button{wxEVT_RIGHT_DOWN, 3, MSG_RBUTTONDOWN}, Button{wxEVT_RIGHT_UP, 3, MSG_RBUTTONUP}})
      Bind(wxEventTypeTag<wxMouseEvent>(b.type), [this, b](wxMouseEvent& e) {
        view_->ButtonEvent(b.button, b.message, 0, {e.GetX(), e.GetY()});
      });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { view_->OnKeyDown(e.GetKeyCode(), 1, 0); });
  }
  ~ShellViewWindow() override { view_->SetWindowPort(nullptr); }

  void CaptureMouse() override {}
  void ReleaseMouse() override {}
  bool HasCapture() const override { return false; }
  void ShowCursor(int) override {}
  void WarpPointer(int, int) override {}
  ViewPoint PointerPosition() const override {
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    return {p.x, p.y};
  }

 private:
  std::unique_ptr<CShellView> view_;
};

class ShellViewPick : public PickLoop {
 protected:
  void SetUp() override {
    PickLoop::SetUp();
    if (!started_) return;
    install_operation_commands(nullptr);
    view_->Hide();
    shell_ = new ShellViewWindow(frame_);
    spin_until([&] { return shell_->IsShownOnScreen(); }, 3000);
    spin_until([] { return false; }, 100);
    shell_->SetFocus();
    set_view_state(STATE_SELECT);
  }
  void TearDown() override {
    view_hooks().locpoint_take_point = nullptr;
    PickLoop::TearDown();
  }
  wxPoint at(int x, int y) const { return shell_->ClientToScreen(wxPoint(x, y)); }

  ShellViewWindow* shell_ = nullptr;
};

TEST_F(ShellViewPick, ReleasesAndKeysOfTheViewEndTheLoop) {
  Watchdog dog;
  during_loop([this] {
    sim_.MouseMove(at(40, 50));
    sim_.MouseClick();
  });
  int x = -1, y = -1, key = 0;
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_LEFT);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  during_loop([this] {
    sim_.MouseMove(at(90, 60));
    sim_.MouseClick(wxMOUSE_BTN_RIGHT);
  });
  EXPECT_EQ(pick_point(&x, &y, 0), PICK_RIGHT);
  EXPECT_EQ(x, 90);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  during_loop([this] {
    sim_.MouseMove(at(150, 90));
    sim_.Char('a');
  });
  EXPECT_EQ(pick_loop_with_cursor(&x, &y, 1, &key), PICK_KEY);
  EXPECT_EQ(key, 'A');
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 90);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_FALSE(dog.fired());
}

// Join Two Curves from its menu item, with the program's document for the
// model tree: two clicks in the view join A and B at the ends clicked.
class JoinTwoCommand : public CurvePicking {
 protected:
  void SetUp() override {
    CurvePicking::SetUp();
    if (!started_) return;
    undo_dir_ = std::filesystem::path(::testing::TempDir()) / ("join_two_undo" + std::to_string(::getpid()));
    std::filesystem::create_directories(undo_dir_);
    ASSERT_TRUE(temp_dir_set(undo_dir_));
    undo_history().SetOptions(1, 20);
    doc_ = std::make_unique<CShellDoc>();
    install_document_services();
    document_services().redraw_all_views = [](const char* reason) { redraws().emplace_back(reason); };
    install_operation_commands(&handler_);
    redraws().clear();
    entity_set_kind(curve_set(), 31);  // a curve set the tree lists
    current_document()->RebuildModelTree(1, 0, curve_set(), 1, 1);
  }
  void TearDown() override {
    if (started_) {
      selection_clear();
      model_list_free();
      doc_.reset();
      document_services_reset();
      undo_history().ClearAll();
      undo_history().SetOptions(0, 0);
      temp_files_reset();
      std::filesystem::remove_all(undo_dir_);
    }
    CurvePicking::TearDown();
  }
  static std::vector<std::string>& redraws() {
    static std::vector<std::string> r;
    return r;
  }
  void join_two() {
    wxCommandEvent e(wxEVT_MENU, menu_item_id(ID_CURVE_JOINTWO));
    handler_.ProcessEvent(e);
  }
  std::vector<float> points_of(const int32_t* c) {
    std::vector<float> out;
    for (int i = 0; i < rec_datalen(c); ++i) out.push_back(word_float(c[rec_headlen(c) + i]));
    return out;
  }

  std::filesystem::path undo_dir_;
  std::unique_ptr<CShellDoc> doc_;
  wxEvtHandler handler_;
};

TEST_F(JoinTwoCommand, TwoClicksJoinTheCurvesAtTheEndsClicked) {
  Watchdog dog;
  // A clicked near its start, B near its end: A is turned to end there and
  // B to start there.
  const std::vector<wxPoint> clicks = {pixel(-58, 1), pixel(58, 1)};
  std::size_t next = 0;
  wxTimer script;
  script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (next < clicks.size() && pick_loop_running() && get_view_state() == STATE_LOCPOINT)
      click_at(clicks[next++]);
  });
  script.Start(150);
  join_two();
  script.Stop();
  EXPECT_EQ(next, clicks.size());
  EXPECT_FALSE(dog.fired());
  int32_t* set = curve_set();
  ASSERT_EQ(count_child_records(set), 2);
  int32_t* joined = rec_data(set);
  EXPECT_EQ(rec_listtype(joined), POLYL3);
  EXPECT_EQ(points_of(joined), (std::vector<float>{-10, 0, 0, -60, 0, 0, 60, 0, 0, 10, 0, 0}));
  EXPECT_EQ(points_of(rec_end(joined)), (std::vector<float>{-20, 60, 0, 20, 60, 0, 0, 70, 0, -20, 60, 0}))
      << "C stays";
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), joined);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Join two");
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_FALSE(redraws().empty());
  EXPECT_EQ(redraws().back(), "OnJoinTwo");
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(JoinTwoCommand, ACancelledPickChangesNothing) {
  Watchdog dog;
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  during_loop([] { cancel_pick_loop(); });
  join_two();
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(JoinTwoCommand, AThrowInsideThePickGivesInputBack) {
  Watchdog dog;
  during_loop([] { throw std::runtime_error("in the pick"); });
  EXPECT_THROW(join_two(), std::runtime_error);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// Pick Curves from its menu items: the clicks reach the collection, which
// becomes one undo step in the model tree.
class PickCurvesCommand : public JoinTwoCommand {
 protected:
  // The set and its curves shown, so that the curves can be taken.
  void show_curves() {
    entity_set_draw_flags(curve_set(), 0, DRAW_VISIBLE | DRAW_SHADED);
    for (int32_t* k : children(curve_set())) entity_set_draw_flags(k, 0, DRAW_VISIBLE | DRAW_SHADED);
  }
  void pick(int id) {
    show_curves();
    wxCommandEvent e(wxEVT_MENU, menu_item_id(id));
    handler_.ProcessEvent(e);
  }
};

TEST_F(PickCurvesCommand, ClicksFromTheMenuItemTakeACurve) {
  Watchdog dog;
  // A taken with the left button, the right button ends the collection.
  const std::vector<std::pair<wxPoint, int>> clicks = {{pixel(-12, 0), wxMOUSE_BTN_LEFT},
                                                       {pixel(-12, 0), wxMOUSE_BTN_RIGHT}};
  std::size_t next = 0;
  int busy_during = 0;
  wxTimer script;
  script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (next < clicks.size() && pick_loop_running() && get_view_state() == STATE_LOCPOINT) {
      busy_during = GetOperationStatus();
      click_at(clicks[next].first, clicks[next].second);
      ++next;
    }
  });
  script.Start(150);
  int32_t* const set = curve_set();
  pick(ID_PICK_CURVES);
  script.Stop();
  EXPECT_EQ(next, clicks.size());
  EXPECT_FALSE(dog.fired());
  EXPECT_EQ(busy_during, kOperationBusy);
  // The collection follows the curve set in the part, holding a copy of A.
  int32_t* made = rec_end(set);
  ASSERT_LT(made, rec_end(part()));
  EXPECT_EQ(rec_subtype(made), INTERSET3);
  ASSERT_EQ(count_child_records(made), 1);
  EXPECT_EQ(word_float(rec_data(rec_data(made))[0]), -60.0f);
  EXPECT_EQ(count_child_records(set), 3) << "the curves stay";
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Pick Curves");
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_GE(redraws().size(), 2u);
  EXPECT_EQ(redraws().front(), "OnPickCurves");
  EXPECT_EQ(redraws().back(), "OnJoinPolygons");
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_TRUE(immediate_entities().empty());
}

TEST_F(PickCurvesCommand, AThrowInsideThePickLeavesNoStateBehind) {
  Watchdog dog;
  show_curves();
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  during_loop([] { throw std::runtime_error("in the pick"); });
  EXPECT_THROW(pick(ID_PICK_CURVES_CVL), std::runtime_error);
  EXPECT_FALSE(dog.fired());
  EXPECT_FALSE(pick_loop_running());
  // The pick's state is popped, input is back and the model is as it was.
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_TRUE(immediate_entities().empty());
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
}

}  // namespace

}  // namespace commands_pick_loop_gui_test
