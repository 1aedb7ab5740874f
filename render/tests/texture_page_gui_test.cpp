// The Textures page on the toolkit's real widgets under an Xvfb of its own:
// its modes, its number edits and their ranges, New and Cancel on the area
// records, the placement picks' outcomes without a point in the view, and
// the areas two Around or Center picks give.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/toolkit_in_test.h"
#include "core/alloc.h"
#include "render/texture_page.h"
#include "render/texture_picks.h"
#include "model/materials.h"
#include "texture/image_files.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_cache.h"
#include "texture/texture_placement.h"
#include "texture/texture_records.h"
#include "view/interaction_state.h"
#include "view/texture_pick_markers.h"
#include "view/view_hooks.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace render_texture_page_gui_test {

namespace {

using namespace texture_fixtures;

std::vector<std::string> g_status;

class TexturePageGui : public TextureModelTest {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("render_texture_page_gui_test", xvfb_, started_, wxSize(900, 900));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    TextureModelTest::SetUp();
    g_status.clear();
    shell_services().set_status_text = [](const char* t) {
      g_status.emplace_back(t);
      return 1;
    };
    // A surface with one area, a bare surface, and a third one.
    surfaces_ = model_with({surface(5, 7), texture_space({area(0.1f, 0.1f, 0.5f, 0.5f)}), surface(5, 7),
                            surface(4, 4)});
    objects_ = link_model_nodes();
  }
  void TearDown() override {
    if (!started_) return;
    delete page_;
    page_ = nullptr;
    TextureModelTest::TearDown();
  }
  CTexturePage* open() {
    page_ = new CTexturePage(frame_);
    frame_->Layout();
    page_->OnInitDialog();
    page_->OnSetActive();
    return page_;
  }
  template <typename T>
  T* control(int id) {
    return wxDynamicCast(page_->FindWindow(id), T);
  }
  void choose(int id, int row) {
    auto* c = control<wxChoice>(id);
    c->SetSelection(row);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(row);
    c->ProcessWindowEvent(e);
  }
  void press(int id) {
    auto* b = control<wxButton>(id);
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
  }
  std::string text(int id) { return control<wxTextCtrl>(id)->GetValue().utf8_string(); }
  // The surface's records as words: its texture list too when it has one.
  static std::vector<int32_t> model_words() {
    return std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer));
  }
  // The words of the surface's texture list; empty without one.
  static std::vector<int32_t> list_words(int32_t* surface) {
    int32_t* list = find_texture_list(surface);
    return list ? std::vector<int32_t>(list, list + rec_totlen(list)) : std::vector<int32_t>();
  }
  int32_t* surface_rec(int n) { return model_node_entity(objects_[static_cast<std::size_t>(n)]); }

  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
  std::vector<int32_t*> surfaces_;
  std::vector<ModelNode*> objects_;
  CTexturePage* page_ = nullptr;
};

bool TexturePageGui::started_ = false;
pid_t TexturePageGui::xvfb_ = 0;
wxFrame* TexturePageGui::frame_ = nullptr;

}  // namespace

TEST_F(TexturePageGui, NothingTexturableGivesAnEmptyListWithNewDisabledAndNoProperties) {
  current_node = nullptr;
  open();
  EXPECT_EQ(page_->mode(), TEXPAGE_NONE);
  EXPECT_EQ(page_->list()->GetItemCount(), 0);
  EXPECT_FALSE(control<wxButton>(IDC_TEXNEW_BTN)->IsEnabled());
  EXPECT_FALSE(control<wxButton>(IDC_TEXDELETE_BTN)->IsEnabled());
  EXPECT_FALSE(control<wxButton>(IDC_TEXCOPY_BTN)->IsEnabled());
  for (int id : {IDC_TEXTYPE_COMBO, IDC_TEXMAT_COMBO, IDC_TEXCORNERS_BTN, IDC_TEXREPSIDEW_EDIT, IDC_TEXBUMP_EDIT,
                 IDC_TEXPATTERN_COMBO, IDC_BNDOBJ_COMBO})
    EXPECT_FALSE(page_->Shown(id)) << id;
}

TEST_F(TexturePageGui, SelectionStartsEmptyAndNewAddsOneAreaToEachSurface) {
  select_nodes({objects_[0], objects_[1]});
  open();
  ASSERT_EQ(page_->mode(), TEXPAGE_SELECTION);
  EXPECT_EQ(page_->list()->GetItemCount(), 0);
  // Without materials both material combos hold "default" alone.
  ASSERT_EQ(get_material_list(), nullptr);
  for (int id : {IDC_TEXMAT_COMBO, IDC_TEXVEINMAT_COMBO}) {
    ASSERT_EQ(control<wxChoice>(id)->GetCount(), 1u);
    EXPECT_EQ(control<wxChoice>(id)->GetStringSelection(), "default");
  }
  press(IDC_TEXNEW_BTN);
  EXPECT_EQ(page_->entry_count(), 1);
  EXPECT_EQ(entity_texture_box(surface_rec(0)), 2);
  EXPECT_EQ(entity_texture_box(surface_rec(1)), 1);
  EXPECT_EQ(entity_texture_box(surface_rec(2)), 0);
  EXPECT_EQ(page_->current_index(), -1);
  EXPECT_EQ(page_->IsModified(), 1);
}

TEST_F(TexturePageGui, BoundingSurfaceKindOnlyWithoutOneInTheSelection) {
  select_nodes({objects_[1]});
  open();
  EXPECT_EQ(control<wxChoice>(IDC_TEXTYPE_COMBO)->GetCount(), 5u);
  delete page_;
  page_ = nullptr;
  ASSERT_EQ(define_bounding_surface([](int, int, std::string& v) {
              v = "Hull";
              return 1;
            }),
            1);
  objects_ = link_model_nodes();
  select_nodes({objects_[1]});
  open();
  EXPECT_EQ(control<wxChoice>(IDC_TEXTYPE_COMBO)->GetCount(), 4u);
  EXPECT_NE(control<wxChoice>(IDC_BNDOBJ_COMBO)->FindString("not defined", true), wxNOT_FOUND);
  EXPECT_NE(control<wxChoice>(IDC_BNDOBJ_COMBO)->FindString("Hull", true), wxNOT_FOUND);
}

TEST_F(TexturePageGui, NumberEditsKeepTheirRangesAndMoveTheirSliders) {
  select_nodes({objects_[0]});
  open();
  ASSERT_EQ(page_->mode(), TEXPAGE_SURFACE);
  ASSERT_EQ(page_->entry_count(), 1);
  page_->ClickRow(0);
  ASSERT_EQ(page_->current_index(), 0);
  ASSERT_TRUE(page_->Shown(IDC_TEXREPSIDEW_EDIT));
  int32_t* a = get_texture_record(0, surface_rec(0));
  struct Case {
    const char* typed;
    const char* shown;
    int stored;
  };
  for (const Case& c : {Case{"150", "100", 100}, Case{"-3", "0", 0}, Case{"7", "7", 7}}) {
    SCOPED_TRACE(c.typed);
    control<wxTextCtrl>(IDC_TEXREPSIDEW_EDIT)->SetValue(c.typed);
    EXPECT_EQ(text(IDC_TEXREPSIDEW_EDIT), c.shown);
    TextureAreaInfo info;
    get_texture_area_info(surface_rec(0), a, &info);
    EXPECT_EQ(info.repeats_sideways, c.stored);
  }
  choose(IDC_TEXTYPE_COMBO, 1);
  ASSERT_TRUE(page_->Shown(IDC_TEXBUMP_EDIT));
  control<wxTextCtrl>(IDC_TEXBUMP_EDIT)->SetValue("7.5");
  EXPECT_EQ(control<wxSlider>(IDC_TEXBUMP_SLIDER)->GetValue(), 19);
  TextureAreaInfo info;
  get_texture_area_info(surface_rec(0), a, &info);
  EXPECT_DOUBLE_EQ(info.bump_depth, 7.5);
  auto* slider = control<wxSlider>(IDC_TEXBUMP_SLIDER);
  slider->SetValue(128);
  wxCommandEvent moved(wxEVT_SLIDER, IDC_TEXBUMP_SLIDER);
  moved.SetEventObject(slider);
  moved.SetInt(128);
  slider->ProcessWindowEvent(moved);
  EXPECT_EQ(text(IDC_TEXBUMP_EDIT), "50.196");
  control<wxTextCtrl>(IDC_TEXBUMP_EDIT)->SetValue("250");
  EXPECT_EQ(text(IDC_TEXBUMP_EDIT), "100.000");
  // Numbers are read in the C locale: a comma ends the number.
  control<wxTextCtrl>(IDC_TEXBUMP_EDIT)->SetValue("2,5");
  get_texture_area_info(surface_rec(0), a, &info);
  EXPECT_DOUBLE_EQ(info.bump_depth, 2.0);
}

TEST_F(TexturePageGui, CancelAfterNewAndDeletePutsTheListBackWordForWord) {
  select_nodes({objects_[0]});
  const std::vector<int32_t> before = list_words(surface_rec(0));
  ASSERT_FALSE(before.empty());
  open();
  ASSERT_EQ(page_->mode(), TEXPAGE_SURFACE);
  press(IDC_TEXNEW_BTN);
  EXPECT_EQ(entity_texture_box(surface_rec(0)), 2);
  EXPECT_EQ(page_->list()->GetItemCount(), 2);
  page_->ClickRow(0);
  press(IDC_TEXDELETE_BTN);
  EXPECT_EQ(page_->list()->GetItemCount(), 1);
  EXPECT_EQ(page_->RowText(0, 0), "1");
  EXPECT_EQ(entity_texture_box(model_node_entity(objects_[0])), 1);
  page_->OnCancel();
  EXPECT_EQ(list_words(surface_rec(0)), before);
  EXPECT_EQ(page_->IsModified(), 0);
  EXPECT_EQ(entity_texture_box(surface_rec(1)), 0);
}

TEST_F(TexturePageGui, WholeSurfaceSetsTheDomainOnTheCurrentArea) {
  select_nodes({objects_[0]});
  open();
  page_->ClickRow(0);
  press(IDC_TEXWHOLE_BTN);
  double ua = 0, ub = 0, va = 0, vb = 0;
  ASSERT_EQ(get_texture_area_box(get_texture_record(0, surface_rec(0)), &ua, &ub, &va, &vb), 1);
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  ASSERT_EQ(get_current_surface_domain(&umin, &umax, &vmin, &vmax), 1);
  EXPECT_EQ(page_->RowText(0, 4), texture_placement_text(umin, umax, vmin, vmax));
}

// A pick whose click is released on the page, or ended by Esc or the right
// button, changes nothing; the view's state and point hook are as before.
TEST_F(TexturePageGui, PickWithoutAPointInTheViewChangesNothing) {
  select_nodes({objects_[0]});
  open();
  page_->ClickRow(0);
  void (*hook)(int, int) = [](int, int) {};
  view_hooks().locpoint_take_point = hook;
  push_view_state(STATE_SELECT);
  const int state = get_view_state();
  const std::vector<int32_t> before = model_words();
  const std::string placement = page_->RowText(0, 4);
  struct Case {
    const char* name;
    std::function<void(wxWindow*)> end;
    bool error;
  };
  const Case cases[] = {
      {"release outside",
       [](wxWindow* w) {
         wxMouseEvent up(wxEVT_LEFT_UP);
         up.SetEventObject(w);
         w->GetEventHandler()->ProcessEvent(up);
       },
       true},
      {"escape",
       [](wxWindow* w) {
         wxKeyEvent key(wxEVT_CHAR_HOOK);
         key.m_keyCode = WXK_ESCAPE;
         key.SetEventObject(w);
         w->GetEventHandler()->ProcessEvent(key);
       },
       false},
      {"right button",
       [](wxWindow* w) {
         wxMouseEvent up(wxEVT_RIGHT_UP);
         up.SetEventObject(w);
         w->GetEventHandler()->ProcessEvent(up);
       },
       false},
  };
  for (const Case& c : cases) {
    for (int button : {IDC_TEXCORNERS_BTN, IDC_TEXAROUND_BTN, IDC_TEXCENTER_BTN}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(button));
      g_status.clear();
      wxWindow* target = page_->list();
      const auto end = c.end;
      page_->CallAfter([end, target] { end(target); });
      press(button);
      ASSERT_FALSE(g_status.empty());
      EXPECT_EQ(g_status.back() == "ERROR: Selected position not in graphics window", c.error);
      EXPECT_EQ(model_words(), before);
      EXPECT_EQ(page_->RowText(0, 4), placement);
      EXPECT_EQ(get_view_state(), state);
      EXPECT_EQ(view_hooks().locpoint_take_point, hook);
      EXPECT_EQ(texture_pick_markers().x[0], -1);
    }
  }
  view_hooks().locpoint_take_point = nullptr;
  pop_view_state();
}

TEST_F(TexturePageGui, SetImageCopiesTheFileIntoTheCacheAndNamesTheArea) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "render_texture_page_gui_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "cache");
  std::filesystem::create_directories(dir / "images");
  texture_cache_set_dir(dir / "cache");
  const uint8_t pixels[4 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_EQ(write_image_file(pixels, 2, 2, 3, 6, dir / "images" / "check.png"), 1);
  std::vector<std::filesystem::path> starts;
  std::filesystem::path offer;
  set_image_file_chooser([&](const std::filesystem::path& start, std::filesystem::path* chosen) {
    starts.push_back(start);
    if (offer.empty()) return false;
    *chosen = offer;
    return true;
  });
  select_nodes({objects_[0]});
  open();
  page_->ClickRow(0);
  offer.clear();
  press(IDC_TEXSETIMAGE_BTN);  // cancelled: nothing chosen
  offer = dir / "images" / "check.png";
  press(IDC_TEXSETIMAGE_BTN);
  press(IDC_TEXSETIMAGE_BTN);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[1], starts[0]);
  EXPECT_EQ(starts[2], dir / "images");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "cache" / "check.png"));
  EXPECT_EQ(text(IDC_TEXIMAGE_EDIT), "check.png");
  EXPECT_EQ(page_->RowText(0, 2), "check.png");
  EXPECT_STREQ(get_record_name(get_texture_record(0, surface_rec(0))), "check.png");
  set_image_file_chooser(nullptr);
  texture_cache_set_dir({});
  std::filesystem::remove_all(dir);
}

TEST(TexturePickAreas, AroundFollowsTheFacingAndCenterStaysInTheDomain) {
  struct Around {
    int facing;
    double ua, va, ub, vb;
    double box[4];
  };
  const Around around[] = {
      {1, 0.3, 0.2, 0.7, 0.9, {-0.7, 0.3, 0.2, 0.9}},
      {2, 0.3, 0.2, 0.7, 0.9, {0.3, 0.7, -0.8, 0.2}},
      {1, 0.7, 0.9, 0.3, 0.2, {0.3, -0.7, 0.9, 0.2}},
      {1, 0.5, 0.2, 0.5, 0.9, {0.5, 0.5, 0.2, 0.9}},  // equal u: the picks as they are
  };
  for (const Around& c : around) {
    SCOPED_TRACE(c.facing);
    double box[4];
    around_area_from_picks(c.facing, c.ua, c.va, c.ub, c.vb, 1, 1, box);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-12) << k;
  }
  struct Centre {
    double uc, ub, u_from;
  };
  for (const Centre& c : {Centre{0.1, 0.4, 0.8}, Centre{0.9, 0.5, 0.3}, Centre{0.5, 0.7, 0.3}}) {
    double box[4];
    centre_area_from_picks(c.uc, 0.5, c.ub, 0.6, 1, 1, box);
    EXPECT_NEAR(box[0], c.u_from, 1e-12) << c.uc;
    EXPECT_EQ(box[1], c.ub);
    EXPECT_NEAR(box[2], 0.4, 1e-12);
    EXPECT_EQ(box[3], 0.6);
  }
  EXPECT_EQ(bump_slider_position(7.5), 19);
  EXPECT_EQ(texture_fixed3(bump_depth_of_slider(128)), "50.196");
}

}  // namespace render_texture_page_gui_test
