// The Lights page's model, free of widgets: the model's SCENE lights and
// the program's light list kept equal, one light edited at a time, the
// global ambient and the total intensity that rescales the lights that are
// on. Every edit is written at once into the selected list entry and into
// its LIGHTOBJ record. A field value out of its range comes back as the
// bound's text (the page puts it in the field, which stores it again).
//
// The SCENE record is copied when the editor opens; Cancel puts the copy
// back, or removes the SCENE when the model had none, so that lights made
// while the page was open go too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RenderLight;

// Fills entry from LIGHTOBJ n of the model's SCENE (n from 1).
void scene_light_to_render_light(int32_t* model, int n, RenderLight* entry);
// Puts light n at the camera eye turned by (n - 1) x 45 degrees about the
// vertical (Z) through the camera target, aimed at the target.
void place_new_scene_light(int32_t* model, int n);

// Fixed notation with the given decimals, in the C locale.
std::string fixed_text(double v, int decimals);

class LightEditor {
 public:
  // model: the model's ROOT, or null without a model.
  void Open(int32_t* model);
  // The list from the SCENE's lights (kept when it has none), the ambient
  // saved, the total recomputed; no selection.
  void Fill();
  void Ok();
  void Cancel();

  int count() const { return count_; }
  int selected() const { return selected_; }
  bool modified() const { return modified_ != 0; }
  double total() const { return total_; }
  RenderLight* entry(int row) const;
  RenderLight* current() const { return entry(selected_); }
  // The texts of a row: index, type, on/off and position.
  std::vector<std::string> RowTexts(int row) const;
  double total_max() const { return 3.0 * count_; }

  void Select(int row);
  // 1 when done.
  int NewLight();
  int DeleteLight();
  int CopyLight();

  // Empty when stored, else the bound's text.
  std::string SetPosition(int axis, double v);
  std::string SetTarget(int axis, double v);
  std::string SetIntensity(double v);
  std::string SetAttenuation(double v);
  std::string SetAngle(double v);
  std::string SetExponent(double v);
  std::string SetSoftSize(int param, double v);
  std::string SetAmbient(double v);
  std::string SetTotal(double v);
  void SetOn(int on);
  void SetType(int spot);
  void SetColour(const double rgb[3]);
  void SetShadows(int on);
  void SetSoftShadows(int on);
  void SetSoftMode(int mode);

 private:
  int light_number() const { return selected_ + 1; }
  bool writes() const { return model_ && selected_ >= 0; }
  void RecomputeTotal();

  int32_t* model_ = nullptr;
  std::optional<std::vector<int32_t>> snapshot_;
  int selected_ = -1;
  int count_ = 0;
  int modified_ = 0;
  double total_ = 0.0;
  double saved_ambient_ = 0.0;
};
