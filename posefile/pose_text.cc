#include "posefile/pose_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

#include "swim/rounding.h"

namespace {

constexpr std::string_view kHeader =
    "{\r\n\r\nversion\r\n\t{\r\n\tnumber 4.01\r\n\t}\r\n\r\nthighLength 0.213434\r\n\r\n";
constexpr std::string_view kActorOpenFront = "actor ";
constexpr std::string_view kActorOpenBack = ":1\r\n\t{\r\n\tchannels\r\n\t\t{\r\n";
constexpr std::string_view kChannelOpenBack = "\r\n\t\t\t{\r\n\t\t\tkeys\r\n\t\t\t\t{\r\n";
constexpr std::string_view kRestKey = "\t\t\t\tk  0  ";
constexpr std::string_view kKeyFront = "\t\t\t\tk  ";
constexpr std::string_view kKeyMiddle = "  ";
constexpr std::string_view kKeyBack = "\r\n\t\t\t\tsl  1\r\n\t\t\t\tlin\r\n\t\t\t\tsm\r\n";
// A rest channel ends like a keyed one: its bare key line's end, then the two closing braces.
constexpr std::string_view kChannelClose = "\r\n\t\t\t\t}\r\n\t\t\t}\r\n";
constexpr std::string_view kActorClose = "\t\t}\r\n\t}\r\n\r\n";
constexpr std::string_view kTrailer = "figure \r\n\t{\r\n\t}\r\n}\r\n";

// The longest key entry: both numbers as long as "-2147483648".
constexpr size_t kMaxIntChars = 11;
constexpr size_t kMaxKeyBytes =
    kKeyFront.size() + kMaxIntChars + kKeyMiddle.size() + kMaxIntChars + kKeyBack.size();

// Key entries are formatted into the buffer with at least this much room ahead of them (bytes).
constexpr size_t kKeyBlockSize = 4096;

// After a refusal nothing more is kept: the bytes have nowhere to go.
void Put(PoseTextWriter* w, std::string_view bytes) {
  if (!w->out.failed) w->out.buf.append(bytes);
}

char* Copy(char* to, std::string_view bytes) {
  std::memcpy(to, bytes.data(), bytes.size());
  return to + bytes.size();
}

void PutInt(PoseTextWriter* w, int32_t v) {
  if (w->out.failed) return;
  char digits[12];  // "-2147483648"
  w->out.buf.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

// Hands the first n bytes of the buffer to the sink, leaving the buffer as it is; a refusal is
// kept in w.
void HandOn(PoseTextWriter* w, size_t n) {
  SinkBuffer& out = w->out;
  if (out.failed || n == 0) return;
  if (SinkWrite(out.sink, out.buf.data(), n)) {
    out.handed += n;
  } else {
    out.failed = true;
  }
}

// Hands the buffer to the sink; after a refusal the bytes are dropped so memory stays flat.
void Flush(PoseTextWriter* w) {
  HandOn(w, w->out.buf.size());
  w->out.buf.clear();
}

// Called after every piece: streams the buffer once it has grown to a block.
void MaybeFlush(PoseTextWriter* w) {
  if (w->out.buf.size() >= w->out.block) Flush(w);
}

// The end of a key entry after its frame, "  ANGLE" and the three fixed lines, depends on the angle
// alone, and a track's angles take only a few values (a thigh three, a fin two).  So a channel
// keeps the ends it has met, each formatted once, and copies one with a single fixed-size memcpy
// per key; only the frame is formatted per key.  The copy always moves kTailCopy bytes, so the
// space it is copied into needs that much room whatever the end's length.
constexpr size_t kMaxTailBytes = kKeyMiddle.size() + kMaxIntChars + kKeyBack.size();
constexpr size_t kTailCopy = 48;
static_assert(kTailCopy >= kMaxTailBytes);

struct KeyTails {
  static constexpr int kMax = 6;  // as many angles as a recipe names
  int n = 0;
  int32_t angle[kMax];
  uint8_t size[kMax];
  char text[kMax][kTailCopy];
};

// Writes "  ANGLE" and the three fixed lines at p; returns their end.
char* PutTail(char* p, int32_t angle) {
  p = Copy(p, kKeyMiddle);
  p = std::to_chars(p, p + kMaxIntChars, angle).ptr;
  return Copy(p, kKeyBack);
}

// Writes one key entry at p, which has room for kMaxKeyBytes; returns the end of the entry.
char* PutKeyEntry(char* p, Key key) {
  p = Copy(p, kKeyFront);
  return PutTail(std::to_chars(p, p + kMaxIntChars, key.frame).ptr, key.angle);
}

// Keeps the end for an angle not met before and returns its index; -1 when all places are taken.
[[gnu::noinline]] int AddTail(KeyTails* t, int32_t angle) {
  if (t->n == KeyTails::kMax) return -1;
  const int i = t->n++;
  t->angle[i] = angle;
  t->size[i] = static_cast<uint8_t>(PutTail(t->text[i], angle) - t->text[i]);
  return i;
}

// Writes the end of a key entry with this angle at p, which has room for kTailCopy bytes; returns
// the end of the entry.
inline char* PutKeyTail(KeyTails* t, char* p, int32_t angle) {
  int i = 0;
  while (i < t->n && t->angle[i] != angle) ++i;
  if (i == t->n && (i = AddTail(t, angle)) < 0) return PutTail(p, angle);
  std::memcpy(p, t->text[i], kTailCopy);
  return p + t->size[i];
}

// "00" to "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// A channel's frames mostly rise by a few frames a key, so their digits but the last two change
// only every hundred frames.  Those leading digits are kept, formatted when they change, and copied
// with one fixed-size memcpy; the last two come from a table of digit pairs.
struct FrameHundreds {
  int32_t hundreds = -1;  // frame / 100 of the kept digits; -1: none kept yet
  uint8_t size = 0;
  char text[8] = {};  // the digits of hundreds: at most 8, as INT32_MAX / 100 has
};

// Formats and keeps the digits of hundreds (>= 1).
[[gnu::noinline]] void KeepHundreds(FrameHundreds* h, int32_t hundreds) {
  h->hundreds = hundreds;
  h->size = static_cast<uint8_t>(std::to_chars(h->text, h->text + sizeof h->text, hundreds).ptr -
                                 h->text);
}

// Writes a frame at p, which has room for kMaxIntChars bytes, as "%d" renders it; returns its end.
// The copy of the kept digits moves 8 bytes whatever their number; the pair and the rest of the
// entry then overwrite what lies past them.
inline char* PutFrame(FrameHundreds* h, char* p, int32_t frame) {
  // the first few, and negatives
  if (frame < 100) return std::to_chars(p, p + kMaxIntChars, frame).ptr;
  const int32_t hundreds = frame / 100;
  if (hundreds != h->hundreds) KeepHundreds(h, hundreds);
  std::memcpy(p, h->text, 8);
  p += h->size;
  std::memcpy(p, &kDigitPairs[2 * static_cast<size_t>(frame - 100 * hundreds)], 2);
  return p + 2;
}

// A long animation is almost all key entries.  They are formatted straight into the buffer: it is
// lengthened a block at a time to give them room, written into through a pointer, and cut back to
// the bytes written at the end.  It is not shortened when a block is handed on, so within a channel
// each byte of the reserve is zeroed by the lengthening at most once.  for_each(put) calls put(Key)
// for each key in order, stopping when put answers false: once the sink has refused.
template <typename ForEach>
void WriteKeys(PoseTextWriter* w, ForEach&& for_each) {
  if (w->out.failed) return;
  std::string& buf = w->out.buf;
  // Room for the longest entry, the tail copy reaching past its end included.
  constexpr size_t kRoom = kKeyFront.size() + kMaxIntChars + kTailCopy;
  char* p = nullptr;
  char* full = nullptr;  // an entry starting past this may not fit
  auto make_room = [&buf, &p, &full](size_t used) {
    buf.resize(std::max(buf.size(), used + kKeyBlockSize));
    p = buf.data() + used;
    full = buf.data() + buf.size() - kRoom;
  };
  make_room(buf.size());
  KeyTails tails;
  FrameHundreds hundreds;
  bool dropped = false;  // a write failed: the rest is not formatted
  // Inlined at each of the producer's calls: a call per key would cost about as much as the entry.
  // Its answer false stops the producer at the sink's refusal.
  for_each([&](Key key) __attribute__((always_inline)) {
    if (dropped) return false;
    p = PutKeyTail(&tails, PutFrame(&hundreds, Copy(p, kKeyFront), key.frame), key.angle);
    if (p > full) {
      size_t used = static_cast<size_t>(p - buf.data());
      if (used >= w->out.block) {
        HandOn(w, used);
        used = 0;
        dropped = w->out.failed;
      }
      make_room(used);
    }
    return !dropped;
  });
  buf.resize(dropped ? 0 : static_cast<size_t>(p - buf.data()));
  MaybeFlush(w);
}

// The table is looked up by the channel's number.
constexpr bool TableInChannelOrder() {
  for (size_t i = 0; i < std::size(ChannelTable); ++i) {
    if (ChannelTable[i].channel != static_cast<Channel>(i)) return false;
  }
  return true;
}
static_assert(TableInChannelOrder());

const ChannelNames& Names(Channel c) { return ChannelTable[static_cast<size_t>(c)]; }

}  // namespace

void OpenPoseFile(PoseTextWriter* w, Sink sink) {
  w->out = SinkBuffer{};
  w->out.sink = sink;
  w->out.block = kPoseFlushSize;
  // Room for one block and the longest piece that can push past it without a reallocation.
  w->out.buf.reserve(kPoseFlushSize + kKeyBlockSize);
}

void WriteHeader(PoseTextWriter* w) {
  Put(w, kHeader);
  MaybeFlush(w);
}

void OpenActor(PoseTextWriter* w, std::string_view actor) {
  Put(w, kActorOpenFront);
  Put(w, actor);
  Put(w, kActorOpenBack);
  MaybeFlush(w);
}

void WriteKeyedChannelOpening(PoseTextWriter* w, Channel channel) {
  const ChannelNames& n = Names(channel);
  Put(w, "\t\t");
  Put(w, n.name);
  Put(w, " ");
  Put(w, n.internal);
  Put(w, kChannelOpenBack);
  MaybeFlush(w);
}

void WriteRestChannel(PoseTextWriter* w, Channel channel, int32_t rest) {
  WriteKeyedChannelOpening(w, channel);
  Put(w, kRestKey);
  PutInt(w, rest);
  Put(w, kChannelClose);
  MaybeFlush(w);
}

void WriteKey(PoseTextWriter* w, Key key) {
  if (w->out.failed) return;
  char entry[kMaxKeyBytes];
  w->out.buf.append(entry, static_cast<size_t>(PutKeyEntry(entry, key) - entry));
  MaybeFlush(w);
}

void WriteDecimalKey(PoseTextWriter* w, int32_t frame, int64_t v) {
  if (w->out.failed) return;
  Put(w, kKeyFront);
  PutInt(w, frame);
  Put(w, kKeyMiddle);
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (v < 0) Put(w, "-");
  char digits[24];
  w->out.buf.append(digits, std::to_chars(digits, digits + sizeof digits, mag / 1000000).ptr);
  uint64_t frac = mag % 1000000;
  if (frac != 0) {
    int places = 6;
    while (frac % 10 == 0) {
      frac /= 10;
      --places;
    }
    char text[8] = {'.'};
    for (int i = places; i > 0; --i, frac /= 10) text[i] = static_cast<char>('0' + frac % 10);
    w->out.buf.append(text, static_cast<size_t>(places) + 1);
  }
  Put(w, kKeyBack);
  MaybeFlush(w);
}

uint64_t DecimalKeyBytes(int32_t frame, int64_t v) {
  auto digits = [](uint64_t n) {
    uint64_t d = 1;
    while (n >= 10) {
      n /= 10;
      ++d;
    }
    return d;
  };
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint64_t bytes =
      kKeyFront.size() + kKeyMiddle.size() + kKeyBack.size() + (v < 0 ? 1u : 0u) +
      (frame < 0 ? 1u : 0u) +
      digits(frame < 0 ? 0 - static_cast<uint64_t>(int64_t{frame}) : static_cast<uint64_t>(frame)) +
      digits(mag / 1000000);
  uint64_t frac = mag % 1000000;
  if (frac != 0) {
    uint64_t places = 6;
    for (; frac % 10 == 0; frac /= 10) --places;
    bytes += places + 1;
  }
  return bytes;
}

void WriteKeyedChannelClosing(PoseTextWriter* w) {
  Put(w, kChannelClose);
  MaybeFlush(w);
}

void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const KeyTrack& track) {
  WriteKeyedChannelOpening(w, channel);
  WriteKeys(w, [&track](auto&& put) {
    for (const Key& key : track) {
      if (!put(key)) break;
    }
  });
  WriteKeyedChannelClosing(w);
}

void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const SwimSettings& s,
                       const CycleMarks& c, const TrackRecipe& recipe) {
  WriteKeyedChannelOpening(w, channel);
  WriteKeys(w, [&](auto&& put) { ProduceKeys(s, c, recipe, put); });
  WriteKeyedChannelClosing(w);
}

void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const SwimSettings& s,
                       const CycleMarks& c, const ChannelPlay& play) {
  WriteKeyedChannelOpening(w, channel);
  WriteKeys(w, [&](auto&& put) { ProduceChannelKeys(s, c, play, put); });
  WriteKeyedChannelClosing(w);
}

void CloseActor(PoseTextWriter* w) {
  Put(w, kActorClose);
  MaybeFlush(w);
}

void WriteTrailer(PoseTextWriter* w) {
  Put(w, kTrailer);
  MaybeFlush(w);
}

namespace {

// The characters "%d" gives v.
uint64_t IntChars(int64_t v) {
  uint64_t n = v < 0 ? 2 : 1;
  for (uint64_t m = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v); m >= 10; m /= 10)
    ++n;
  return n;
}

// The characters of the count values a, a + d, ..., a + (count - 1) d, each as "%d" renders it.
uint64_t ProgressionChars(int64_t a, int64_t d, int64_t count) {
  if (count <= 0) return 0;
  if (d < 0) {  // the same values, rising
    a += (count - 1) * d;
    d = -d;
  }
  // The first neg values are negative; each value has 1 character (2 with the sign) and one more
  // for every power of ten, 10 to 10^10, that its magnitude reaches.
  const int64_t neg = a >= 0 ? 0 : d == 0 ? count : std::min(count, CeilDiv(-a, d));
  uint64_t chars = static_cast<uint64_t>(count) + static_cast<uint64_t>(neg);
  for (int64_t t = 10; t <= int64_t{10000000000}; t *= 10) {
    // Negative values: magnitude -a - i d >= t while i <= (-a - t) / d.
    if (neg > 0 && -a >= t)
      chars += static_cast<uint64_t>(d == 0 ? neg : std::min(neg, (-a - t) / d + 1));
    // The others: a + i d >= t from i = ceil((t - a) / d) on.
    if (d == 0) {
      if (a >= t) chars += static_cast<uint64_t>(count - neg);
    } else {
      const int64_t from = std::max(neg, a >= t ? 0 : CeilDiv(t - a, d));
      if (from < count) chars += static_cast<uint64_t>(count - from);
    }
  }
  return chars;
}

}  // namespace

namespace {

// Adds the bytes of a run of key entries to the Count at ctx.
struct Count {
  int64_t w;
  uint64_t bytes = 0;
};

void AddRun(void* ctx, int64_t first_frame, int64_t count, int32_t angle) {
  Count* n = static_cast<Count*>(ctx);
  const uint64_t fixed = kKeyFront.size() + kKeyMiddle.size() + kKeyBack.size();
  n->bytes += static_cast<uint64_t>(count) * (fixed + IntChars(angle)) +
              ProgressionChars(first_frame, n->w, count);
}

}  // namespace

uint64_t KeyEntriesBytes(const SwimSettings& s, const CycleMarks& c, const TrackRecipe& r) {
  Count total{s.wavelength};
  ForEachKeyRun(s, c, r, AddRun, &total);
  return total.bytes;
}

uint64_t KeyEntriesBytes(const SwimSettings& s, const CycleMarks& c, const ChannelPlay& play) {
  Count total{s.wavelength};
  ForEachChannelKeyRun(s, c, play, AddRun, &total);
  return total.bytes;
}

char RotationAxis(Channel channel) {
  switch (channel) {
    case Channel::kRotateX:
      return 'X';
    case Channel::kRotateY:
      return 'Y';
    case Channel::kRotateZ:
      return 'Z';
    default:
      return 0;
  }
}

SwimSettings KeylessSettings(const SwimSettings& s) {
  SwimSettings none = s;
  none.ncycles = -1;
  none.endomit = 0;  // whatever was given: the marks of this run must not overflow
  return none;
}

bool ClosePoseFile(PoseTextWriter* w) {
  Flush(w);
  return !w->out.failed;
}
