// The view's spin for presentation: the active pane's camera turns step by
// step about a world axis until Escape. The spin is the Animation state of
// the view, stepped by a timer, one turn and one redraw per tick, so the
// program's own event loop keeps running: while it runs, the view hands its
// key presses (Escape ends, Left and Right arrows choose the direction,
// Scroll Lock or Pause halts and resumes) and characters ("+" faster, "-"
// slower) to it. The step's magnitude stays within 0.01 .. 60 degrees.
#pragma once

#include <memory>

class CAnimate {
 public:
  CAnimate();
  virtual ~CAnimate();

  // Starts the spin about axis 1 x, 2 y or 3 z: the Animation state, the
  // status texts and the timer; 0 when one already runs or the axis is bad.
  int Run(int axis);
  // A key press (virtual-key codes: 27 Escape, 37 Left, 39 Right, 145
  // Scroll Lock, 19 Pause) and a character while the spin runs.
  void KeyDown(int key);
  void Char(int ch);
  // Stores the step with its magnitude held within 0.01 .. 60; a value that
  // is not positive takes the negative bound.
  void SetStep(double step);
  double Step() const { return step_; }
  // Ends the spin at its next tick.
  void Stop() { quit_ = 1; }
  int IsRunning() const { return running_; }
  int IsPaused() const { return paused_; }
  // One pass of the spin: ends it when asked to, else (unless paused) turns
  // the camera by the step and redraws. The timer calls it; 0 once ended.
  int Tick();

 private:
  void End();
  void ShowStep() const;

  int running_ = 0;
  int active_ = 0;
  int paused_ = 0;
  int quit_ = 0;
  int axis_ = 3;
  double step_ = 1.0;
  struct Timer;
  std::unique_ptr<Timer> timer_;
};

// The program-wide spin.
CAnimate& animate();

// The three View > Spin View commands (20288, 20290, 20292 about x, y, z):
// enabled with a model and no operation running; each leaves a standard view
// for the free camera, locks user input with the text "Sorry, autorotate
// operation unfinished" and starts the spin; its end unlocks input.
bool autorotate_enabled();
void autorotate_command(int axis);
