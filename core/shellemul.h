// The command pipe to a shell-emulator host: commands go to the host as text
// lines, each answered by a decimal integer.
//
// The connection is made and closed by the transport below, which connects
// nothing: the pipe has no authentication of its own, so it stays unconnected
// and every command is refused with error 317. The protocol: a command is one
// line sent with its terminating zero byte; the answer, at most 1,023 bytes,
// is read back and its leading integer is the result.
#pragma once

// Transport. Connects to the service through the host named by the
// environment variable host_variable; the descriptor, negative when refused
// (here always -1).
int shellemul_connect(const char* service, const char* host_variable, int flags);
// Closes the connection of the descriptor (here nothing to close).
void shellemul_disconnect(int descriptor);
// Called before each command (here nothing to do).
void shellemul_prepare();

// Time-limit hook of blocking reads: the pipe passes 7 (seconds) before a read
// and 0 after it. Does nothing; answers 0.
int read_timer_hook(int seconds);

// Connects through shellemul_connect("shellemul", "CSHHOST", 0) and keeps the
// descriptor; answers it, or 0 after reporting error 316 when refused.
int shellemul_open();

// Longest command, without its line end: the command, a line feed and the
// zero byte fill the 1,024-byte command buffer.
constexpr int kShellemulMaxCommand = 1022;

// Sends one command and answers the host's integer, or -1:
// - unconnected: error 317;
// - a null command or one over kShellemulMaxCommand characters (not counting
//   a final line feed): error 319, nothing sent;
// - the write fails: "sysproc write: <reason>" and the command on the error
//   stream, error 319;
// - the read fails (an interrupted read is retried): "parent read: <reason>"
//   on the error stream;
// - an answer that does not begin with an integer (blanks and a sign first).
// A command without a final line feed is sent with one added.
int shellemul_command(const char* command);

// Sends "shellemul_quit", then closes the connection (also an unconnected
// one, passing its negative descriptor); the pipe is unconnected afterwards.
void shellemul_quit();

// Called after each command is sent; does nothing.
void shellemul_sent_hook();

// Tests: the pipe uses the descriptor (the caller keeps owning it); -1 leaves
// it unconnected.
void shellemul_set_descriptor(int descriptor);
// Tests: the pipe unconnected.
void shellemul_reset();
