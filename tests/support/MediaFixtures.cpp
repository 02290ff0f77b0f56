/*
 * Makes sample media in two ways: external programs are started through Run and judged by their
 * exit status, or bytes are assembled in a string and stored with WriteFile. The byte-level makers
 * share the little-endian writers Put16 and Put32, and the tagged clips and sounds share one
 * ffmpeg command line. MakeAviWithDate builds on MakeTaggedVideo and patches its result. The
 * script writers at the end leave their state in files inside a folder, which ToolCount and
 * ToolRuns read back, so the counts span separate processes.
 */
#include "support/MediaFixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

#include "support/HeifFixture.h"
#include "support/TestUtil.h"

namespace testutil {
namespace {

// Low byte first, as a TIFF file that starts with "II" and the chunk sizes of an AVI both require:
// 0x0102 becomes 02 01.
void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One TIFF directory entry; `value` holds the value itself when it fits in
// four bytes, else its offset.
struct Entry {
  uint16_t tag;
  uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG
  uint32_t count;
  uint32_t value;
};

// Yields 2 + 12 * n + 4 bytes for n entries, the same sum MakeDng uses to work out offsets
// beforehand, so the two must change together. Entries are written in the order given, and TIFF
// wants them ascending by tag.
std::string Directory(const std::vector<Entry>& entries, uint32_t next) {
  std::string out;
  Put16(&out, static_cast<uint16_t>(entries.size()));
  for (const Entry& e : entries) {
    Put16(&out, e.tag);
    Put16(&out, e.type);
    Put32(&out, e.count);
    // A lone SHORT sits at the start of the four-byte value field, with the rest zero. Shorter
    // lists that fit, such as two SHORTs or four BYTEs, must come already packed in `value`.
    if (e.type == 3 && e.count == 1) {
      Put16(&out, static_cast<uint16_t>(e.value));
      Put16(&out, 0);
    } else {
      Put32(&out, e.value);
    }
  }
  Put32(&out, next);
  return out;
}

}  // namespace

bool MakeJpeg(const std::string& path, int width, int height) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  return Run({kConvert, "-size", size, "gradient:blue-yellow", path}).exit_code == 0;
}

// The canvas starts red, so only three boxes are painted. A drawn rectangle includes both its
// corners, hence the -1 terms: at 64x48 the lime box runs from 32,0 to 63,23.
bool MakeQuadrantJpeg(const std::string& path, int width, int height) {
  auto box = [](int x0, int y0, int x1, int y1) {
    return "rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
           std::to_string(y1);
  };
  const int w2 = width / 2, h2 = height / 2;
  return Run({kConvert, "-size", std::to_string(width) + "x" + std::to_string(height), "xc:red", "-fill", "lime",
              "-draw", box(w2, 0, width - 1, h2 - 1), "-fill", "blue", "-draw", box(0, h2, w2 - 1, height - 1),
              "-fill", "yellow", "-draw", box(w2, h2, width - 1, height - 1), "-quality", "95", path})
             .exit_code == 0;
}

std::vector<std::string> Quadrants(const std::string& path) {
  // The "!" forces exactly 2x2 whatever the aspect ratio, so raw RGB output is 4 pixels of 3
  // bytes; a length other than 12 counts as unreadable.
  const RunResult r = Run({kConvert, path, "-scale", "2x2!", "-depth", "8", "rgb:-"});
  if (r.exit_code != 0 || r.out.size() != 12) return {};
  std::vector<std::string> out;
  for (int q = 0; q < 4; ++q) {
    std::string rgb;
    for (int c = 0; c < 3; ++c) {
      const int v = static_cast<unsigned char>(r.out[3 * q + c]);
      // Rounds to the nearest multiple of 64, so small JPEG losses vanish: 31 gives 0, 32 gives
      // 64, and 255 gives 256, not 255.
      rgb += (c ? "," : "") + std::to_string((v + 32) / 64 * 64);
    }
    out.push_back(rgb);
  }
  return out;
}

bool SetExif(const std::string& path, const std::vector<std::string>& commands) {
  std::vector<std::string> argv = {kExiv2};
  // The option and its command form one argument, so spaces inside the command do not split it.
  for (const auto& c : commands) argv.push_back("-M" + c);
  argv.push_back(path);
  return Run(argv).exit_code == 0;
}

bool MakeVideo(const std::string& path, double seconds, int width, int height) {
  std::string src = "testsrc=duration=" + std::to_string(seconds) + ":size=" +
                    std::to_string(width) + "x" + std::to_string(height) + ":rate=10";
  return Run({kFfmpeg, "-y", "-v", "error", "-f", "lavfi", "-i", src, "-c:v", "mpeg4", path})
             .exit_code == 0;
}

namespace {

// The size test comes first because the subtraction after it would wrap around for a string
// shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The codec and metadata options must stand between the input and `path`, since ffmpeg applies
// options to the file that follows them. An empty codec leaves the choice to ffmpeg, which goes by
// the extension.
bool RunFfmpeg(const std::string& source, const std::string& codec, const std::vector<std::string>& metadata,
               const std::string& path) {
  std::vector<std::string> argv = {kFfmpeg, "-y", "-v", "error", "-f", "lavfi", "-i", source};
  if (!codec.empty()) argv.insert(argv.end(), {"-c:v", codec});
  for (const std::string& m : metadata) argv.insert(argv.end(), {"-metadata", m});
  argv.push_back(path);
  return Run(argv).exit_code == 0;
}

}  // namespace

bool MakeTaggedVideo(const std::string& path, const std::vector<std::string>& metadata) {
  // The comparison is case-sensitive, so only lower-case extensions select the first two codecs.
  const std::string codec = EndsWith(path, ".webm") ? "libvpx" : EndsWith(path, ".wmv") ? "wmv2" : "mpeg4";
  return RunFfmpeg("testsrc=duration=1:size=64x48:rate=5", codec, metadata, path);
}

bool MakeTaggedSound(const std::string& path, const std::vector<std::string>& metadata) {
  return RunFfmpeg("sine=duration=1", "", metadata, path);
}

bool SetQuickTimeTags(const std::string& path, const std::vector<std::string>& assignments) {
  std::vector<std::string> argv = {kExiftool, "-q", "-overwrite_original"};
  argv.insert(argv.end(), assignments.begin(), assignments.end());
  argv.push_back(path);
  return Run(argv).exit_code == 0;
}

// Overwrites the first JUNK chunk in place and keeps the file length the same, so the sizes of
// enclosing lists and the positions of later chunks stay valid. Returns false when there is no
// such chunk or it is too small.
bool MakeAviWithDate(const std::string& path, const std::string& date) {
  if (!MakeTaggedVideo(path, {})) return false;
  std::string avi = ReadFile(path);
  const size_t junk = avi.find("JUNK");
  if (junk == std::string::npos || junk + 8 > avi.size()) return false;
  uint32_t size = 0;
  // The cast to unsigned char stops bytes from 0x80 up being sign-extended and setting the higher
  // bits of the size.
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(avi[junk + 4 + i])) << (8 * i);
  std::string text = date + "\n";
  text.push_back('\0');
  // Chunk data in a RIFF file is aligned to two bytes. A 24-character date plus newline and NUL
  // makes 26, which needs no extra byte.
  if (text.size() % 2 != 0) text.push_back('\0');
  // IDIT chunk, then what is left of the padding as a shorter JUNK chunk.
  if (size < text.size() + 8) return false;
  std::string chunks = "IDIT";
  Put32(&chunks, static_cast<uint32_t>(text.size()));
  chunks += text + "JUNK";
  // The second chunk header costs 8 bytes. With size 1000 and 26 bytes of text the rest is 966,
  // and 8 + 26 + 8 + 966 equals the 8 + 1000 bytes replaced.
  const uint32_t rest = size - static_cast<uint32_t>(text.size()) - 8;
  Put32(&chunks, rest);
  chunks += std::string(rest, '\0');
  avi.replace(junk, 8 + size, chunks);
  WriteFile(path, avi);
  return true;
}

// Every offset is computed before a byte is written, because the directories come first and point
// forward. The output must then be appended in exactly the order of the offsets below.
bool MakeDng(const std::string& path, const std::string& preview_jpeg, int orientation) {
  std::string jpeg = ReadFile(preview_jpeg);
  if (jpeg.empty()) return false;
  const uint32_t kRawSide = 128;
  const uint32_t raw_bytes = kRawSide * kRawSide * 2;
  const char kMake[] = "VLTest";              // 7 bytes with the terminator
  const char kModel[] = "MiniDNG";            // 8 bytes
  const char kUnique[] = "VLTest MiniDNG";    // 15 bytes

  // Layout: header, IFD0 (preview), raw IFD, then the out-of-line values,
  // the preview and the raw data.
  const size_t n0 = 16, n1 = 12;
  uint32_t ifd0 = 8;
  // With 16 and 12 entries this gives ifd1 = 206 and extra = 356; the strings then start at 362,
  // 369 and 377, and the preview at 392.
  uint32_t ifd1 = ifd0 + 2 + 12 * n0 + 4;
  uint32_t extra = ifd1 + 2 + 12 * n1 + 4;
  uint32_t bps3 = extra;                 // three SHORTs: 8, 8, 8
  uint32_t make = bps3 + 6;
  uint32_t model = make + sizeof kMake;
  uint32_t unique = model + sizeof kModel;
  uint32_t preview = unique + sizeof kUnique;
  preview += preview & 1;
  uint32_t raw = preview + static_cast<uint32_t>(jpeg.size());
  // Rounded up to an even offset: a 1001-byte preview ends at 1393, so the raw data starts at
  // 1394.
  raw += raw & 1;

  std::vector<Entry> e0 = {
      {254, 4, 1, 1},                      // NewSubFileType: reduced-size preview
      {256, 4, 1, 64},       {257, 4, 1, 48},
      {258, 3, 3, bps3},     {259, 3, 1, 7},  // JPEG
      {262, 3, 1, 6},                      // YCbCr
      {271, 2, sizeof kMake, make},       {272, 2, sizeof kModel, model},
      {273, 4, 1, preview},  {274, 3, 1, static_cast<uint32_t>(orientation)},
      {277, 3, 1, 3},        {278, 4, 1, 48},
      {279, 4, 1, static_cast<uint32_t>(jpeg.size())},
      {330, 4, 1, ifd1},                   // SubIFDs: the raw image
      {50706, 1, 4, 0x00000401},           // DNGVersion 1.4.0.0
      {50708, 2, sizeof kUnique, unique},
  };
  // The packed values come out low byte first: 0x00020002 is the SHORTs 2, 2 and 0x02010100 is the
  // bytes 0, 1, 1, 2.
  std::vector<Entry> e1 = {
      {254, 4, 1, 0},        {256, 4, 1, kRawSide}, {257, 4, 1, kRawSide},
      {258, 3, 1, 16},       {259, 3, 1, 1},        {262, 3, 1, 32803},  // CFA
      {273, 4, 1, raw},      {277, 3, 1, 1},        {278, 4, 1, kRawSide},
      {279, 4, 1, raw_bytes},
      {33421, 3, 2, 0x00020002},           // CFARepeatPatternDim 2x2
      {33422, 1, 4, 0x02010100},           // CFAPattern RGGB
  };
  // The offsets rest on n0 and n1, so an entry added without raising its constant would shift
  // everything behind it; this stops such a file being written.
  if (e0.size() != n0 || e1.size() != n1) return false;

  std::string out = "II*";
  out.push_back('\0');
  Put32(&out, ifd0);
  out += Directory(e0, 0);
  // Both directories end their chain with 0: the raw image is reached through tag 330 only, not as
  // a second page.
  out += Directory(e1, 0);
  Put16(&out, 8), Put16(&out, 8), Put16(&out, 8);
  out.append(kMake, sizeof kMake);
  out.append(kModel, sizeof kModel);
  out.append(kUnique, sizeof kUnique);
  out.resize(preview, '\0');
  out += jpeg;
  out.resize(raw, '\0');
  // A repeating ramp of 12-bit samples in 16-bit words: i = 110 gives 4070 and i = 111 wraps to
  // 11. The loop writes exactly raw_bytes bytes.
  for (uint32_t i = 0; i < kRawSide * kRawSide; ++i) Put16(&out, static_cast<uint16_t>((i * 37) & 0xFFF));
  WriteFile(path, out);
  return true;
}

bool MakeMarkedPicture(const std::string& path, int width, int height, const std::string& turn) {
  // Corners are inclusive, so 64x48 gets a block from 0,0 to 15,11.
  const std::string block = "rectangle 0,0 " + std::to_string(width / 4 - 1) + "," + std::to_string(height / 4 - 1);
  std::vector<std::string> argv = {kConvert, "-size", std::to_string(width) + "x" + std::to_string(height),
                                   "xc:blue", "-fill", "red", "-draw", block};
  // The converter works through its arguments in order, so the turn has to follow the drawing for
  // the block to move with the picture.
  if (!turn.empty()) argv.insert(argv.end(), {"-rotate", turn});
  argv.push_back(path);
  return Run(argv).exit_code == 0;
}

bool MakeHeicWithRotation(const std::string& source, const std::string& path, int quarterTurns) {
  const std::string plain = path + ".plain.heic";
  if (Run({kConvert, source, plain}).exit_code != 0) return false;
  HeifEdit edit;
  edit.quarterTurns = quarterTurns;
  const bool ok = EditHeif(plain, path, edit);
  // The intermediate file goes whether or not the edit worked, which is why the result is kept in
  // `ok` first.
  std::remove(plain.c_str());
  return ok;
}

// Needs 24 bytes: the 8-byte signature, the chunk length and type, then width and height. On false
// the outputs are left untouched.
bool PngSize(const std::string& path, uint32_t* width, uint32_t* height) {
  std::string s = ReadFile(path);
  static const char kMagic[] = "\x89PNG\r\n\x1a\n";
  if (s.size() < 24 || s.compare(0, 8, kMagic, 8) != 0 || s.compare(12, 4, "IHDR") != 0) return false;
  // PNG numbers are big-endian: 00 00 01 40 reads as 320. Going through uint8_t avoids sign
  // extension.
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

// The braces send the whole record through one append redirection. `label` and `log` are placed
// inside single quotes in the script, so neither may contain one.
void WriteRecordingTool(const std::string& path, const std::string& label, const std::string& log) {
  WriteFile(path, "#!/bin/sh\n"
                  "{ echo '" + label + "'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >> '" +
                      log + "'\n");
  chmod(path.c_str(), 0755);
}

std::string WriteCountingTool(const std::string& dir, const std::string& tag, const std::string& seconds,
                              const std::string& real) {
  // Only missing counters are created, so adding a second tool to the folder keeps the counts the
  // first has gathered.
  for (const std::string& name : {std::string("now"), std::string("max"), "now-" + tag, "max-" + tag}) {
    if (!Exists(dir + "/" + name)) WriteFile(dir + "/" + name, "0\n");
  }
  const std::string path = dir + "/" + tag;
  // The lock makes each read, add and write one step among concurrent tools; without it two starts
  // could both store the same number. The inner script is in single quotes, so the folder and tag
  // reach it as $1 and $2, with "sh" filling $0. If "now" is 1 and "max" is 1, a new start leaves
  // both at 2.
  const std::string count =
      "flock \"$d/lock\" sh -c 'd=$1; t=$2; "
      "n=$(($(cat $d/now)+1)); echo $n > $d/now; [ $n -gt $(cat $d/max) ] && echo $n > $d/max; "
      "m=$(($(cat $d/now-$t)+1)); echo $m > $d/now-$t; [ $m -gt $(cat $d/max-$t) ] && echo $m > $d/max-$t; "
      "echo x >> $d/runs' sh \"$d\" " + tag + "\n";
  // Lowers the running counts under the same lock and leaves the "max" files as they are, so the
  // peak survives.
  const std::string uncount =
      "flock \"$d/lock\" sh -c 'd=$1; t=$2; echo $(($(cat $d/now)-1)) > $d/now; "
      "echo $(($(cat $d/now-$t)-1)) > $d/now-$t' sh \"$d\" " + tag + "\n";
  // The pause between the halves leaves an incomplete output visible for `seconds`. With `real`,
  // its status is saved at once, because the uncounting commands would overwrite $?.
  const std::string work = real.empty() ? "printf 'first half,' > \"$out\"\nsleep " + seconds +
                                               "\nprintf 'second half' >> \"$out\"\n"
                                         : (seconds == "0" ? "" : "sleep " + seconds + "\n") + real + " \"$@\"\nrc=$?\n";
  // The loop over the arguments leaves the last one in `out`, the file the writing variant fills.
  WriteFile(path, "#!/bin/sh\nd='" + dir + "'\nfor a; do out=$a; done\n" + count + work + uncount +
                      (real.empty() ? "" : "exit $rc\n"));
  chmod(path.c_str(), 0755);
  return path;
}

// Reads without taking the lock. An empty file, as when a tool has just truncated it, counts as 0;
// stoi stops at the newline.
int ToolCount(const std::string& dir, const std::string& name) {
  const std::string text = Exists(dir + "/" + name) ? ReadFile(dir + "/" + name) : std::string();
  return text.empty() ? 0 : std::stoi(text);
}

int ToolRuns(const std::string& dir) {
  const std::string text = Exists(dir + "/runs") ? ReadFile(dir + "/runs") : std::string();
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string MaskToolTempNames(const std::string& text) {
  // The slash is part of the match, so only names that begin a path component change:
  // "/t/.thumb-812-3.png" becomes "/t/.thumb-N.png".
  static const std::regex kTemp("/\\.thumb-[0-9]+-[0-9]+");
  return std::regex_replace(text, kTemp, "/.thumb-N");
}

}  // namespace testutil
