// The curve chart: an SVG picture of a run's key tracks, frames across and degrees up, each track
// drawn straight from key to key as Poser's linear interpolation plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sink/sink.h"
#include "swim/motion.h"
#include "swim/settings.h"
#include "swim/tracks.h"

/// One of the key tracks of a run, by the name the console shows it.
struct NamedTrack {
  const char* name;  ///< "rThigh", "lThigh", "left finblade1", ... "right finblade", "rShin", ...
  ChannelPlay play;  ///< its keys, for ProduceChannelKeys
  int32_t rest;      ///< the channel's rest value (a foot's), which the chart draws its track about
};

/// The tracks of a run (normalised settings): first the eight of the seven settings, in the order
/// of the pose files (rThigh, lThigh, then finblade1, finblade2 and finblade of the left fin and of
/// the right fin), then those the motion settings add, in the body pose's order: the right leg's
/// "rThigh rotateY", "rThigh rotateZ", "rShin", "rFoot", then the left leg's.
std::vector<NamedTrack> RunTracks(const SwimSettings& s,
                                  const MotionSettings& m = MotionSettings{});

/// The step between axis ticks for a span of whole units (frames or degrees, span >= 0): the
/// smallest of 1, 2, 5, 10, 20, 50, ... that cuts span into at most max_steps (>= 1) steps.
int64_t TickStep(int64_t span, int64_t max_steps);

/// v in decimal with at most decimals digits after the point, trailing zeros dropped, never "-0":
/// the numbers of the SVG pictures.
std::string Fixed(double v, int decimals);

/// v degrees as the pictures' captions write it: "25°".
std::string Degrees(int32_t v);

/// The chart of a run as SVG text; the settings must pass CheckSettings and be normalised.  One
/// polyline per distinct track (finblade1 and finblade2 are one), holding every key in production
/// order; a dot at each key and the quarter marks as faint lines, both left out, and said so, where
/// there are too many to tell apart.  Its size grows with the keys, never with the frames between
/// them.
std::string PlotSvg(const SwimSettings& s, const MotionSettings& m = MotionSettings{});

/// Writes the chart of a run (settings as for PlotSvg) into sink, handing it on as it is built, so
/// a long run holds no more than a buffer's worth.  False when the sink refused bytes (its owner
/// knows why): the chart ends there, built no further.  keys_put, when given, is set to the keys
/// put into the chart's text (the work done).
bool WritePlot(Sink sink, const SwimSettings& s, const MotionSettings& m = MotionSettings{},
               int64_t* keys_put = nullptr);

/// The size of the chart's file (bytes): for a run of up to 200,000 keys exact, counted as it is
/// built with none of it held; for a longer one a close upper bound from the number of keys alone,
/// found in a few divisions however many cycles the run has.
uint64_t PlotBytes(const SwimSettings& s, const MotionSettings& m = MotionSettings{});
