// Helpers shared by the pose file tests: pose pieces rebuilt from their templates, independently of
// the writer, and the runs the tests write.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "swim/marks.h"
#include "swim/settings.h"
#include "swim/tracks.h"

namespace posetest {

// A template written with \n for a line end, with every line end made CR LF.
inline std::string Crlf(const std::string& lf) {
  std::string out;
  for (char ch : lf) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// The pieces by their templates, rendered through printf's %d.
inline std::string Fmt(const char* tmpl, const char* a, const char* b = "") {
  char buf[256];
  std::snprintf(buf, sizeof buf, tmpl, a, b);
  return buf;
}
inline std::string ExpectedKeyedOpening(const char* channel, const char* internal) {
  return Crlf(Fmt("\t\t%s %s\n\t\t\t{\n\t\t\tkeys\n\t\t\t\t{\n", channel, internal));
}
inline std::string ExpectedRestChannel(const char* channel, const char* internal, int rest) {
  char line[64];
  std::snprintf(line, sizeof line, "\t\t\t\tk  0  %d\n\t\t\t\t}\n\t\t\t}\n", rest);
  return ExpectedKeyedOpening(channel, internal) + Crlf(line);
}
inline std::string ExpectedKey(int frame, int angle) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "\t\t\t\tk  %d  %d\n\t\t\t\tsl  1\n\t\t\t\tlin\n\t\t\t\tsm\n",
                frame, angle);
  return Crlf(buf);
}
inline std::string ExpectedKeyedClosing() { return Crlf("\n\t\t\t\t}\n\t\t\t}\n"); }

// The settings of a run, and its marks.
struct SwimRun {
  SwimSettings s;
  CycleMarks c;
};
inline SwimRun MakeRun(const SwimSettings& s) { return {s, MakeCycleMarks(s)}; }
inline SwimRun EmptyTracksRun() {
  SwimSettings s;
  s.ncycles = -1;  // no pass at all: every track empty
  return MakeRun(s);
}

}  // namespace posetest
