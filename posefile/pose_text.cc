#include "posefile/pose_text.h"

#include <charconv>
#include <cstring>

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

// Key entries are gathered in blocks of this many bytes before they join the buffer.
constexpr size_t kKeyBlockSize = 4096;

// Room for one flush block and the longest piece that can push past it without a reallocation.
constexpr size_t kBufferReserve = kPoseFlushSize + kKeyBlockSize;

// After a failure nothing more is kept: the file is gone and the bytes have nowhere to go.
void Put(PoseTextWriter* w, std::string_view bytes) {
  if (!w->failed) w->buf.append(bytes);
}

char* Copy(char* to, std::string_view bytes) {
  std::memcpy(to, bytes.data(), bytes.size());
  return to + bytes.size();
}

void PutInt(PoseTextWriter* w, int32_t v) {
  if (w->failed) return;
  char digits[12];  // "-2147483648"
  w->buf.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

// Hands the buffer to the file; after a failure the bytes are dropped so memory stays flat.
void Flush(PoseTextWriter* w) {
  if (w->to_file && !w->failed && !w->buf.empty()) {
    if (!OutFileWrite(&w->file, w->buf.data(), w->buf.size(), &w->err)) {
      w->failed = true;
      OutFileAbort(&w->file);
    }
  }
  if (w->to_file) w->buf.clear();
}

// Called after every piece: streams the buffer once it has grown to a block.
void MaybeFlush(PoseTextWriter* w) {
  if (w->to_file && w->buf.size() >= kPoseFlushSize) Flush(w);
}

void Reset(PoseTextWriter* w) {
  OutFileAbort(&w->file);
  w->buf.clear();
  w->to_file = false;
  w->failed = false;
  w->err.clear();
}

// Writes one key entry at p, which has room for kMaxKeyBytes; returns the end of the entry.
char* PutKeyEntry(char* p, Key key) {
  p = Copy(p, kKeyFront);
  p = std::to_chars(p, p + kMaxIntChars, key.frame).ptr;
  p = Copy(p, kKeyMiddle);
  p = std::to_chars(p, p + kMaxIntChars, key.angle).ptr;
  return Copy(p, kKeyBack);
}

// A long animation is almost all key entries.  They are gathered in a block on the stack and appended
// a block at a time, which costs far less than an append per entry.  for_each(put) calls put(Key) for
// each key in order; once a write has failed, the keys are dropped unformatted.
template <typename ForEach>
void WriteKeys(PoseTextWriter* w, ForEach&& for_each) {
  if (w->failed) return;
  char block[kKeyBlockSize];
  char* p = block;
  auto append = [w, &block, &p] {
    w->buf.append(block, static_cast<size_t>(p - block));
    p = block;
    MaybeFlush(w);
  };
  for_each([&](Key key) {
    if (w->failed) return;
    if (static_cast<size_t>(block + sizeof block - p) < kMaxKeyBytes) append();
    p = PutKeyEntry(p, key);
  });
  if (!w->failed) append();
}

const ChannelNames& Names(Channel c) { return ChannelTable[static_cast<size_t>(c)]; }

}  // namespace

bool OpenPoseFile(PoseTextWriter* w, const std::string& path) {
  Reset(w);
  w->to_file = true;
  w->buf.reserve(kBufferReserve);
  if (!OutFileOpen(&w->file, path, &w->err)) w->failed = true;
  return !w->failed;
}

void OpenPoseMemory(PoseTextWriter* w) { Reset(w); }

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
  if (w->failed) return;
  char entry[kMaxKeyBytes];
  w->buf.append(entry, static_cast<size_t>(PutKeyEntry(entry, key) - entry));
  MaybeFlush(w);
}

void WriteKeyedChannelClosing(PoseTextWriter* w) {
  Put(w, kChannelClose);
  MaybeFlush(w);
}

void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const KeyTrack& track) {
  WriteKeyedChannelOpening(w, channel);
  WriteKeys(w, [&track](auto&& put) {
    for (const Key& key : track) put(key);
  });
  WriteKeyedChannelClosing(w);
}

void WriteKeyedChannel(PoseTextWriter* w, Channel channel, const SwimSettings& s, const CycleMarks& c,
                       const TrackRecipe& recipe) {
  WriteKeyedChannelOpening(w, channel);
  WriteKeys(w, [&](auto&& put) { ProduceKeys(s, c, recipe, put); });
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

bool ClosePoseFile(PoseTextWriter* w, std::string* err) {
  if (!w->to_file) return true;
  Flush(w);
  const bool ok = !w->failed && OutFileCommit(&w->file, &w->err);
  if (!ok && err) *err = w->err;
  Reset(w);
  return ok;
}
