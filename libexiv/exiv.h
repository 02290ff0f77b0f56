/* libexiv.so: photo metadata of one current image, as a small C interface.
 *
 * Every function takes machine-word arguments and returns a machine-word
 * status: 0 on success, one of the EXIV_STATUS_* codes otherwise. The library
 * keeps one current image: open_image_exifdata replaces it (a failed open
 * leaves none), the read functions read it, close_image_exifdata drops it.
 * Calls are serialised by the library, so any thread may call.
 *
 * Paths are zero-terminated UTF-16; bytes of a file name that are not valid
 * UTF-8 travel as the lone surrogates U+DC80-U+DCFF.
 *
 * HEIF-family files are read as ISO media files, and through libheif for
 * their size and for an EXIF block the ISO reader does not find. Files that
 * are videos to libexiv2 (QuickTime, RIFF, Matroska, ASF) are not read: a
 * damaged one can keep its readers busy for minutes.
 */
#ifndef VL_LIBEXIV_EXIV_H
#define VL_LIBEXIV_EXIV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIV_EXPORT __attribute__((visibility("default")))

enum {
  EXIV_STATUS_OK = 0,
  EXIV_STATUS_BAD_ARGUMENT = 1,   /* a null address */
  EXIV_STATUS_NO_IMAGE = 2,       /* no current image */
  EXIV_STATUS_CANNOT_READ = 3,    /* the file is missing, unreadable or not a known image */
  EXIV_STATUS_NO_VALUE = 4,       /* the image holds no such value */
  EXIV_STATUS_INTERNAL = 5        /* an unexpected failure inside the library */
};

/* Opens the image at `path` and reads its metadata; `flags` must be 0. */
EXIV_EXPORT intptr_t open_image_exifdata(const uint16_t* path, intptr_t flags);

/* Drops the current image. */
EXIV_EXPORT intptr_t close_image_exifdata(void);

/* The capture date-time as EXIF writes it ("YYYY:MM:DD HH:MM:SS"): the
 * first valid one of EXIF's DateTimeOriginal and DateTimeDigitized; XMP's
 * exif:DateTimeOriginal, photoshop:DateCreated and xmp:CreateDate; IPTC's
 * DateCreated with TimeCreated; and only then the image's DateTime (the
 * last change, not the capture). Valid is a real date and time of day; XMP
 * and IPTC times are taken as written (wall-clock, as EXIF's are): a zone
 * is dropped, and a date without a time is that day at 00:00:00. On entry
 * *length is the buffer's size in UTF-16 units; at most that many are
 * written, without a terminator, and *length is set to the number written.
 * An image without a valid one is a success with *length 0. */
EXIV_EXPORT intptr_t exifdata_get_image_photodatetime(uint16_t* buffer, uint32_t* length);

/* Pixel width and height, and the EXIF orientation code (0 when absent).
 * A HEIF-family file (HEIC, HEIF, AVIF) gives its primary image's size as
 * it is shown, its own rotation applied; its EXIF orientation is reported
 * as stored (the converter turns such a file by its rotation, not by it). */
EXIV_EXPORT intptr_t exifdata_get_image_imagesize(uint32_t* width, uint32_t* height,
                                                  uint32_t* orientation);

/* Pixel width and height of the largest embedded preview, and the image's
 * orientation code; EXIV_STATUS_NO_VALUE when there is no preview. */
EXIV_EXPORT intptr_t exifdata_get_thumbnail_imagesize(uint32_t* width, uint32_t* height,
                                                      uint32_t* orientation);

/* GPS position in millionths of a degree, signed (south and west negative),
 * truncated toward zero: EXIF's GPS tags, else XMP's exif:GPSLatitude and
 * exif:GPSLongitude. *valid is 1 when both latitude and longitude are
 * present and well formed, else 0 with both values 0 (still a success). */
EXIV_EXPORT intptr_t exifdata_get_image_location(int32_t* valid, int32_t* latitude,
                                                 int32_t* longitude);

/* What the camera recorded, as read by exifdata_read_camera. Texts are the
 * image's bytes (not checked for UTF-8), zero-terminated, cut to at most
 * EXIV_TEXT_BYTES - 1 bytes (before a UTF-8 continuation byte, where the
 * text has one there). A rational is numerator and denominator as stored
 * (the denominator may be 0: the caller decides what that means). A value
 * counts only when its EXIV_HAS_* bit is set in `present`. */
#define EXIV_TEXT_BYTES 256

enum {
  EXIV_HAS_MAKE = 1u << 0,
  EXIV_HAS_MODEL = 1u << 1,
  EXIV_HAS_LENS = 1u << 2,
  EXIV_HAS_EXPOSURE = 1u << 3,
  EXIV_HAS_FNUMBER = 1u << 4,
  EXIV_HAS_ISO = 1u << 5,
  EXIV_HAS_FOCAL = 1u << 6,
  EXIV_HAS_SIZE = 1u << 7,
  EXIV_HAS_ORIENTATION = 1u << 8,
  EXIV_HAS_POSITION = 1u << 9
};

struct exiv_camera {
  uint32_t size;    /* set by the caller to sizeof(struct exiv_camera) */
  uint32_t present; /* EXIV_HAS_* bits */
  char make[EXIV_TEXT_BYTES];
  char model[EXIV_TEXT_BYTES];
  char lens[EXIV_TEXT_BYTES];
  int64_t exposure_num, exposure_den; /* exposure time in seconds */
  int64_t fnumber_num, fnumber_den;   /* the f-number */
  int64_t focal_num, focal_den;       /* focal length in millimetres */
  uint32_t iso;                       /* ISO speed */
  uint32_t width, height;             /* pixels */
  uint32_t orientation;               /* EXIF orientation code */
  int32_t latitude, longitude;        /* as exifdata_get_image_location */
};

/* Reads what the camera recorded of the image at `path` into *out, whose
 * `size` the caller has set. The image is read on its own: the current image
 * is neither used nor replaced, so this may run beside the other calls. An
 * image without EXIF is a success with only its pixel size present. */
EXIV_EXPORT intptr_t exifdata_read_camera(const uint16_t* path, struct exiv_camera* out);

#ifdef __cplusplus
}
#endif

#endif
