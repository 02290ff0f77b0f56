/*
 * Turns bytes into a square matrix of dark and light modules with libqrencode, and draws that
 * matrix as an SVG image or as terminal text. Encode fills the QrMatrix that both renderers read.
 * The renderers add the quiet zone themselves, so the matrix holds only the symbol.
 */
#include "platform/qr/QrCode.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::qr {

namespace {

struct QrFree {
  void operator()(QRcode* c) const { QRcode_free(c); }
};

int ModulePx(int module_px) { return module_px < 8 ? 8 : module_px; }

}  // namespace

Error Encode(std::string_view text, QrMatrix* out) {
  *out = QrMatrix();
  if (text.empty()) return Error("nothing to encode as a QR code");
  // Cleared so that an ERANGE left by an earlier call is not taken for text that is too long.
  errno = 0;
  // Version 0 lets the library pick the smallest symbol that fits at error correction level M.
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
      static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!code) {
    if (errno == ERANGE) return Errorf("%zu bytes are too many for a QR code", text.size());
    return Errorf("cannot make a QR code: %s", std::strerror(errno ? errno : EINVAL));
  }
  out->size = code->width;
  out->dark.resize(static_cast<size_t>(code->width) * code->width);
  // Bit 0 of a module byte is its colour; the higher bits tell what part of the symbol it belongs
  // to.
  for (size_t i = 0; i < out->dark.size(); ++i) out->dark[i] = code->data[i] & 1;
  return Error();
}

int SvgSidePx(const QrMatrix& m, int module_px) { return (m.size + 2 * kQuietZone) * ModulePx(module_px); }

std::string RenderSvg(const QrMatrix& m, int module_px) {
  const int px = ModulePx(module_px);
  const int side = SvgSidePx(m, px);
  std::string out;
  out.reserve(200 + static_cast<size_t>(m.size) * m.size * 12);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(side) +
         "\" height=\"" + std::to_string(side) + "\" shape-rendering=\"crispEdges\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
         "\" fill=\"#ffffff\"/>\n<path fill=\"#000000\" d=\"";
  // One subpath per run of dark modules in a row.
  for (int y = 0; y < m.size; ++y) {
    for (int x = 0; x < m.size;) {
      if (!m.Dark(x, y)) {
        ++x;
        continue;
      }
      // The scan has no bound of its own: it ends at the right edge because Dark is false past the
      // last column.
      int run = 1;
      while (m.Dark(x + run, y)) ++run;
      // A run of 3 modules at 8 px becomes "h24v8h-24z": right, down, back left, and closed.
      out += 'M' + std::to_string((x + kQuietZone) * px) + ' ' + std::to_string((y + kQuietZone) * px) + 'h' +
             std::to_string(run * px) + 'v' + std::to_string(px) + 'h' + std::to_string(-run * px) + 'z';
      x += run;
    }
  }
  out += "\"/>\n</svg>\n";
  return out;
}

std::string RenderHalfBlocks(const QrMatrix& m, bool colour) {
  // In colour the foreground is black and the ground white, so a glyph's
  // drawn half is a dark module. Without colour the same holds on a
  // terminal that draws dark text on a light ground.
  static constexpr const char* kGlyph[4] = {" ", "\u2580", "\u2584", "\u2588"};  // none, top, bottom, both
  // Each text line covers two module rows. When the number of rows is odd, the last line has no
  // lower row and its bottom half counts as light.
  const int lo = -kQuietZone, hi = m.size + kQuietZone;
  std::string out;
  for (int y = lo; y < hi; y += 2) {
    if (colour) out += "\x1b[38;5;16;48;5;231m";
    for (int x = lo; x < hi; ++x) {
      const int top = m.Dark(x, y) ? 1 : 0;
      const int bottom = (y + 1 < hi && m.Dark(x, y + 1)) ? 2 : 0;
      out += kGlyph[top | bottom];
    }
    // Reset before the newline, so the white ground does not spill past the symbol.
    if (colour) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace platform::qr
