// The swim as one glTF 2.0 binary (.glb): the diver as one skinned mesh on the skeleton of the
// motion file, and one animation playing every frame of it.
//
// The skeleton is the motion file's joint table (names, rest offsets) in metres, Y up, facing +Z;
// each joint a node, the hip at its height above the floor.  The mesh is the diver's figure made
// here in whole numbers (micrometres and fractions of 2^30), so its bytes are the same on every
// platform: a suit of capsules, a hooded head with a mask, a tank on the back, gloves, and each
// fin two plates that bend at the blade joints; each part moves with the joint it hangs from.  The
// animation holds, for each joint the motion turns, one rotation a frame (the channels played as
// the motion file plays them, turned Z, then X, then Y), so a reader that interpolates quaternions
// still shows on every frame what the pose files show.  The frames are written one at a time from
// the key cursors, so the file streams whatever its length; its size is known before it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sink/sink.h"
#include "swim/marks.h"
#include "swim/motion.h"
#include "swim/settings.h"

/// The largest .glb: its header holds its length in 32 bits (bytes).
constexpr uint64_t kGltfMaxBytes = 0xFFFFFFFFu;

/// The most frames an animation holds: its times are singles, which stay strictly rising at 30
/// frames a second below 2^19 seconds (a single's step there is 2^-5 s at most).
constexpr int64_t kGltfMaxFrames = int64_t{30} << 19;

/// The nearest IEEE single to num / den (den > 0), ties to even, as its bits: the same on every
/// platform, whatever its floating point.
uint32_t GltfFloatBits(int64_t num, int64_t den);

/// The exact decimal value of the single with these bits ("-0.5", "0.0333333350718021392822265625",
/// "2"): read back as a double it is that single exactly.
std::string GltfFloatText(uint32_t bits);

/// sin and cos of num / den degrees (den > 0) in units of 2^-30, within a few units; worked in
/// whole numbers.
void GltfSinCos(int64_t num, int64_t den, int64_t* sin, int64_t* cos);

/// A joint's rotation for its three channel values (ten thousandths of a degree, the motion file's
/// Z, X and Y): the quaternion x, y, z, w of turning by Z, then X, then Y about the parent's axes
/// (Rz Rx Ry), in units of 2^-30.
void GltfJointRotation(int64_t z, int64_t x, int64_t y, int64_t q[4]);

/// The diver's figure in the zero pose (the skeleton's rest), by material.
struct GltfFigure {
  /// One vertex: place (micrometres from the floor under the hip, Y up, +Z ahead), unit normal
  /// (units of 2^-30) and the joint (BvhJointId) it moves with.
  struct Vertex {
    int64_t p[3];
    int64_t n[3];
    uint8_t joint;
  };
  /// One material's part of the mesh: its vertices and triangles (counter-clockwise seen from
  /// outside, indices into its own vertices).
  struct Part {
    const char* material;  ///< "suit", "glove", ...
    uint32_t rgb;          ///< its colour, 0xRRGGBB (sRGB)
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
  };
  std::vector<Part> parts;
};

/// The figure (the same every call).
GltfFigure MakeGltfFigure();

/// Writes the .glb for the normalised settings and motion settings to sink: the figure, the
/// skeleton and the animation named name (UTF-8) of BvhFrameCount frames at 30 a second, or of its
/// first frames_at_most (at least 1) when that is fewer.  False when the sink refused bytes
/// (nothing written after it; *why left empty), or the file would be larger than kGltfMaxBytes or
/// hold more than kGltfMaxFrames frames (nothing written; the reason in *why).
bool WriteGltf(const Sink& sink, const SwimSettings& s, const CycleMarks& c,
               const MotionSettings& m, std::string_view name, std::string* why,
               int64_t frames_at_most = INT64_MAX);

/// The exact size of that file (bytes), from the frame count and the joints the motion turns; the
/// frames are not played.  It may exceed kGltfMaxBytes (WriteGltf then writes nothing).
uint64_t GltfBytes(const SwimSettings& s, const CycleMarks& c, const MotionSettings& m,
                   std::string_view name, int64_t frames_at_most = INT64_MAX);
