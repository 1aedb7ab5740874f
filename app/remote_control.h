// Remote control: another program that started the system in quiet mode
// (-xw NAME, -xr WxH) sends text commands over the local socket and gets a
// text answer for measurements. CRemoteControl parses a command, writes it
// to the system log and runs it on a RemoteTarget: the active view's remote
// operations and the document's remote entries. A command that does not
// parse (a keyword not known, a missing "<", a wrong number count, a point
// outside the remote screen) is not handled and not logged. A command that
// needs the view or the document does nothing without one, but is logged and
// counts as handled.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// What the commands act on. Measurements return 1 with the values, 0 when
// a point has no model under it.
class RemoteTarget {
 public:
  virtual ~RemoteTarget() = default;
  virtual bool has_view() = 0;
  virtual bool has_document() = 0;

  // The view (points are remote screen points).
  virtual void RmtSpinStart() = 0;
  virtual void RmtSpinStop() = 0;
  virtual bool RmtIsSpinning() = 0;
  virtual void RmtSpinSpeed(int n) = 0;
  virtual void RmtRotate(int x0, int y0, int x1, int y1) = 0;
  virtual void RmtZoom(int x0, int y0, int x1, int y1) = 0;
  virtual void RmtPan(int x0, int y0, int x1, int y1) = 0;
  virtual void RmtZoomIn() = 0;
  virtual void RmtZoomOut() = 0;
  virtual int RmtDistance(int x0, int y0, int x1, int y1, double& d) = 0;
  virtual int RmtPoint(int x, int y, double p[3]) = 0;
  virtual int RmtRadius(const int pts[6], double& radius, double centre[3]) = 0;
  virtual int RmtAngle(const int pts[6], double& degrees) = 0;
  virtual int RmtVolume() = 0;
  virtual int RmtRayluneStart() = 0;
  virtual int RmtRayluneStop() = 0;
  virtual int RmtRayluneFinish() = 0;

  // The document.
  virtual void RemoteClearModel() = 0;
  virtual int RemoteOpen(const std::filesystem::path& path) = 0;
  virtual void RemoteFit() = 0;
  virtual void RemoteOk() = 0;
  virtual void RemoteEnd() = 0;
  // axis 0 X, 1 Y, 2 Z, 3 the perspective 3D view; negative: the opposite.
  virtual void RemoteView(int axis, int negative) = 0;
  // The item-database commands: kind 29 shank .. 36 environment (the
  // command codes), data empty for start and finish.
  virtual void RemoteItem(int code, const std::string& data) = 0;
  // The model bar's scene view mode (1) or render mode (2).
  virtual void RemoteSceneMode(int mode) = 0;
  // Display shading of every tree item.
  virtual void RemoteShading(int shaded, int wireframe) = 0;
  virtual void RemoteMaterial(const std::string& name) = 0;
  // The first model and its children take the colour (components 0..1).
  virtual void RemoteColour(const float rgb[3]) = 0;
  // Runs the command again after the current request's reply (the second
  // half of RAYLUNE_START).
  virtual void PostCommand(const std::string& command) = 0;
};

// The command codes.
enum RemoteCode : int {
  RC_LOAD = 1, RC_FIT, RC_SPIN, RC_SPEED, RC_ROTATE, RC_ZOOM, RC_IN, RC_OUT, RC_PAN,
  RC_DISTANCE, RC_POINT, RC_RADIUS, RC_ANGLE, RC_VOLUME, RC_DRAG, RC_OK, RC_END, RC_VIEWX,
  RC_VIEWY, RC_VIEWZ, RC_VIEW3D, RC_VIEW_MODE, RC_RENDER_MODE, RC_WIREFRAME, RC_SHADED,
  RC_WIREANDSHADE, RC_MATERIAL, RC_COLOR, RC_JB_SHANK, RC_JB_SETTING, RC_JB_STONE, RC_JB_OTHER,
  RC_JB_START, RC_JB_FINISH, RC_JB_BACKGROUND, RC_JB_ENVIRONMENT, RC_RAYLUNE_START,
  RC_RAYLUNE_STOP, RC_RAYLUNE_FINISH, RC_STANDBY, RC_RAYLUNE_POSTSTART
};

class CRemoteControl {
 public:
  // width x height: the remote screen (224 x 168 without -xr). The samples
  // folder is where LOAD finds bare names; log receives the log lines.
  CRemoteControl(RemoteTarget* target, int width, int height, std::filesystem::path samples,
                 std::function<void(const std::string&)> log);
  virtual ~CRemoteControl() = default;

  // 1 when the command was handled, with the reply (empty for none).
  int OnRemoteMessage(const std::string& command, std::string& reply);

  // 1 with the code, the text argument, up to six point values and the
  // colour; 0 when the command does not parse.
  int ParseCommand(const std::string& text, int& code, std::string& argument, int points[6],
                   float colour[3]) const;
  // The point scans, from the first "<" of the text; 1 only when every
  // number is there and every point lies in the remote screen.
  int ParseInt(const std::string& text, int& n) const;
  int ParsePoint(const std::string& text, int pts[2]) const;
  int ParseDrag(const std::string& text, int pts[4]) const;
  int ParseThreePoints(const std::string& text, int pts[6]) const;

  // The file LOAD opens: an absolute path as given; a bare name inside the
  // samples folder. Empty when the name leads out of the samples folder.
  std::filesystem::path LoadPath(const std::string& argument) const;

  int last_drag_kind() const { return last_drag_; }
  int last_view_command() const { return last_view_; }
  int opposite_view() const { return opposite_; }

 private:
  bool InScreen(int x, int y) const;
  void Halt();
  void Run(int code, const std::string& argument, const int pts[6], const float colour[3],
           std::string& reply);
  void View(int code, int axis);

  RemoteTarget* target_;
  int width_, height_;
  std::filesystem::path samples_;
  std::function<void(const std::string&)> log_;
  int last_drag_ = 5;
  int last_view_ = 0;
  int opposite_ = 0;
};

// The program's instance (null outside quiet mode), made by
// start_remote_control.
CRemoteControl* remote_control();
// Quiet mode with a valid -xw name: the socket "NAME.sock" is opened, the
// frame's remote request goes to the instance and the frame polls the
// socket. 1 when listening; 0 when not in quiet mode; -1 when the socket
// cannot be opened (the reason in *why).
int start_remote_control(std::string* why);
// Closes the socket (it is unlinked) and drops the instance.
void stop_remote_control();
// Numbers as the answers write them: fixed with the given decimals, C locale.
std::string remote_fixed(double v, int decimals);
