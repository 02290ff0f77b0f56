/* A stand-in for the raw-photo library's C interface that counts live handles
 * and fails on request, so tests can see that every handle is closed.
 * A source whose name contains "open-fails", "unpack-fails" or "write-fails"
 * fails at that step; otherwise the "raw photo" is itself the preview, and the
 * writer copies it. The writer, like the real one, creates its file first.
 * A source given as an open file ("/proc/self/fd/N") is known by the name of
 * the file it is. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct {
  char source[4096];
  char named[4096];
  int opened;
  int unpacked;
} handle_t;

static int g_live = 0;
static int g_init_null = 0;

EXPORT int fake_libraw_live_handles(void) { return g_live; }
EXPORT void fake_libraw_init_gives_null(int on) { g_init_null = on; }

EXPORT void* libraw_init(unsigned flags) {
  (void)flags;
  if (g_init_null) return NULL;
  handle_t* h = calloc(1, sizeof *h);
  if (h) ++g_live;
  return h;
}

EXPORT int libraw_open_file(void* p, const char* name) {
  handle_t* h = p;
  char named[4096];
  ssize_t n = readlink(name, named, sizeof named - 1);
  if (n < 0) n = snprintf(named, sizeof named, "%s", name) < 0 ? 0 : (ssize_t)strlen(named);
  named[n] = '\0';
  if (strstr(named, "open-fails")) return -1;
  snprintf(h->source, sizeof h->source, "%s", name);
  snprintf(h->named, sizeof h->named, "%s", named);
  h->opened = 1;
  return 0;
}

EXPORT int libraw_open_file_ex(void* p, const char* name, long long max) {
  (void)max;
  return libraw_open_file(p, name);
}

EXPORT int libraw_unpack_thumb(void* p) {
  handle_t* h = p;
  if (!h->opened) return -4;
  if (strstr(h->named, "unpack-fails")) return -2;
  h->unpacked = 1;
  return 0;
}

EXPORT int libraw_dcraw_thumb_writer(void* p, const char* out) {
  handle_t* h = p;
  FILE* o = fopen(out, "wb");
  if (!o) return 2;
  if (!h->unpacked) {
    fclose(o);
    return -4;
  }
  if (strstr(h->named, "write-fails")) {
    fputs("partial", o);
    fclose(o);
    return 28;
  }
  FILE* in = fopen(h->source, "rb");
  char buf[4096];
  size_t n;
  while (in && (n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, o);
  if (in) fclose(in);
  fclose(o);
  return 0;
}

EXPORT void libraw_close(void* p) {
  if (!p) return;
  free(p);
  --g_live;
}
