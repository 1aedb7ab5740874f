// The digitizer arm's device layer: the five calls a device answers (start
// with the sink of its updates, connect, set the update mode, disconnect,
// end) and the typed update it sends (the tip in inches, the two buttons).
// The one device this program has is a simulator that plays a script file:
//
//   # comment                  (blank lines too; CR-LF accepted)
//   X Y Z LEFT RIGHT           one update: tip in inches, buttons 0/1
//   start CODE                 answer of start (likewise connect, setupdate)
//   interval MS                time between two updates when paced (50)
//
// Numbers are read in the C locale. Every call is logged ("start", "connect
// 2 9600", "setupdate 2", "disconnect", "end", "update N"), in memory and,
// when a log path is given, appended to that file. After a successful
// setupdate the updates follow one at a time: paced by a timer in the
// program, or by send_next in tests. UI thread.
#pragma once

#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ArmUpdate {
  float tip[3] = {0, 0, 0};  // inches
  int left = 0;              // non-zero: pressed
  int right = 0;
};

class ArmDevice {
 public:
  using UpdateSink = std::function<void(const ArmUpdate&)>;
  virtual ~ArmDevice() = default;
  // 0 on success, else the device's error code.
  virtual int start(UpdateSink sink) = 0;
  virtual int connect(int port_number, int baud_rate) = 0;
  virtual int set_update(int mode) = 0;
  virtual void disconnect() = 0;
  virtual void end() = 0;
};

class ArmSimulator : public ArmDevice {
 public:
  // Reads the script; false (and the error's line in *error) when a line is
  // not one of the forms above or the file cannot be read.
  bool load(const std::filesystem::path& script, std::string* error);
  // paced: a timer sends the updates (needs the toolkit running).
  void set_paced(bool paced) { paced_ = paced; }
  void set_log_file(const std::filesystem::path& log) { log_file_ = log; }

  int start(UpdateSink sink) override;
  int connect(int port_number, int baud_rate) override;
  int set_update(int mode) override;
  void disconnect() override;
  void end() override;
  ~ArmSimulator() override;

  // Sends the next update of the script while sending; false when none is left.
  bool send_next();
  bool sending() const { return sending_; }
  const std::vector<std::string>& log() const { return log_; }
  const std::vector<ArmUpdate>& script() const { return updates_; }

 private:
  void note(const std::string& line);
  void stop_timer();
  std::vector<ArmUpdate> updates_;
  std::size_t next_ = 0;
  int start_code_ = 0, connect_code_ = 0, setupdate_code_ = 0, interval_ms_ = 50;
  bool started_ = false, connected_ = false, sending_ = false, paced_ = false;
  UpdateSink sink_;
  std::vector<std::string> log_;
  std::filesystem::path log_file_;
  std::unique_ptr<wxTimer> timer_;
};
