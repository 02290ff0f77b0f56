// Real media files made by the tests, and checks on thumbnails.
//
// Pictures come from /usr/bin/convert, EXIF tags from the exiv2 program,
// videos from /usr/bin/ffmpeg (lavfi test source); a minimal DNG raw photo
// with an embedded JPEG preview is written here byte by byte. Each maker
// returns false when its tool failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// The real tools (never the stand-in that PATH may find first).
inline const char* kConvert = "/usr/bin/convert";
inline const char* kFfmpeg = "/usr/bin/ffmpeg";
inline const char* kFfprobe = "/usr/bin/ffprobe";
// The probe's limit in tests: a working probe at nice 10 beside busy cores
// can take several seconds; the limit itself is tested with a hung probe.
inline constexpr int64_t kProbeLimitMs = 120000;
inline const char* kExiv2 = "/usr/bin/exiv2";

// A JPEG of width x height pixels (a gradient, so it compresses like a photo).
bool MakeJpeg(const std::string& path, int width, int height);

// A JPEG of width x height pixels in four quadrants of distinct colours
// (red, lime / blue, yellow from the top left), so that each way of
// turning or mirroring it looks different.
bool MakeQuadrantJpeg(const std::string& path, int width, int height);

// The mean colour of each quadrant of the picture at `path` (top left, top
// right, bottom left, bottom right), as "r,g,b" rounded to steps of 64, so
// that two pictures compare coarsely; empty when it cannot be read.
std::vector<std::string> Quadrants(const std::string& path);

// Runs exiv2 with one -M command per entry, e.g.
// "set Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00".
bool SetExif(const std::string& path, const std::vector<std::string>& commands);

// A video of `seconds` seconds, width x height, from the lavfi test source.
bool MakeVideo(const std::string& path, double seconds, int width, int height);

// A one-second 64x48 clip in the container `path`'s extension names (WebM
// with VP8, WMV with its own codec, others with MPEG-4), each entry of
// `metadata` ("creation_time=2005-07-01T10:20:30Z") given to ffmpeg as
// "-metadata"; the same with `-f lavfi -i sine` for sounds (".m4a", ".mp3").
bool MakeTaggedVideo(const std::string& path, const std::vector<std::string>& metadata);
bool MakeTaggedSound(const std::string& path, const std::vector<std::string>& metadata);

// Writes QuickTime tags with exiftool, one assignment each, e.g.
// "-Keys:CreationDate=2019-07-04T18:22:11-07:00",
// "-Keys:GPSCoordinates=37.3324, -122.0297, 10".
inline const char* kExiftool = "/usr/bin/exiftool";
bool SetQuickTimeTags(const std::string& path, const std::vector<std::string>& assignments);

// An AVI clip whose header carries the capture date `date` in an IDIT chunk
// as cameras write it ("Fri Jul 01 12:00:00 2005"), in place of the start
// of the padding chunk ffmpeg leaves there.
bool MakeAviWithDate(const std::string& path, const std::string& date);

// A minimal DNG: a 128x128 CFA raw image and, in the first IFD, the JPEG file
// `preview_jpeg` as its embedded preview, with the EXIF orientation code
// `orientation`.
bool MakeDng(const std::string& path, const std::string& preview_jpeg, int orientation = 1);

// A picture to tell upright from turned: width x height pixels of blue with a
// red block in the top left corner (a quarter of each side), written by the
// converter in the format `path`'s extension names. With `turn` ("90",
// "-90", "180") the picture is stored turned that way (clockwise), as a
// camera stores it before a rotation tag turns it back.
bool MakeMarkedPicture(const std::string& path, int width, int height, const std::string& turn = "");

// A HEIC made by the converter from the picture `source`, then given a
// rotation box ("irot", by EditHeif) that turns it `quarterTurns` quarter
// turns anticlockwise for display, as phones store their photos.
bool MakeHeicWithRotation(const std::string& source, const std::string& path, int quarterTurns);

// True when `path` is a PNG file; its size from the header.
bool PngSize(const std::string& path, uint32_t* width, uint32_t* height);

// Writes an executable shell script at `path` that appends `label`, then each
// of its arguments on a line of its own, then "--" to the file `log`.
void WriteRecordingTool(const std::string& path, const std::string& label, const std::string& log);

// Writes an executable stand-in converter `dir`/`tag` and returns its path.
// Under flock in `dir` it counts the runs at once of every such tool there
// ("now", "max") and of those with its tag ("now-TAG", "max-TAG"), appends a
// line to "runs", then writes "first half," to its last argument, sleeps
// `seconds` and appends "second half" (22 bytes in all). With `real` (a
// program's path) it counts alike but sleeps `seconds` and then runs `real`
// with its own arguments in place of writing, ending with its status.
std::string WriteCountingTool(const std::string& dir, const std::string& tag, const std::string& seconds,
                              const std::string& real = "");

// A count the tool above keeps (0 when absent), and the lines of "runs".
int ToolCount(const std::string& dir, const std::string& name);
int ToolRuns(const std::string& dir);

// `text` with the temporary output names that the thumbnail maker gives its
// tools (".thumb-<pid>-<n>" before the extension) written as ".thumb-N".
std::string MaskToolTempNames(const std::string& text);

}  // namespace testutil
