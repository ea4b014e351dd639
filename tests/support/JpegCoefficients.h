// A JPEG's quantized coefficients as libjpeg reads them, and what the
// camera's coefficients become when its picture is turned a quarter turn
// clockwise (and mirrored) without decoding: for checking saved files.
#pragma once

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <cstdio>

#include <jpeglib.h>

namespace JpegCoefficients {

// A JPEG's coefficients as libjpeg reads them, per component.
struct TComponent {
  int HSamp = 0, VSamp = 0, Columns = 0, Rows = 0;
  std::vector<std::uint16_t> Quant;  // natural order
  std::vector<short> Blocks;         // Rows x Columns blocks of 64, natural order
  const short* Block(int bx, int by) const { return Blocks.data() + (std::size_t(by) * Columns + bx) * 64; }
};
struct TCoefficients {
  int Width = 0, Height = 0;
  std::vector<TComponent> Components;
};

inline TCoefficients Read(const std::vector<std::uint8_t>& jpeg) {
  TCoefficients out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  out.Width = int(info.image_width);
  out.Height = int(info.image_height);
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& ci = info.comp_info[c];
    TComponent component;
    component.HSamp = ci.h_samp_factor;
    component.VSamp = ci.v_samp_factor;
    component.Columns = int(ci.width_in_blocks);
    component.Rows = int(ci.height_in_blocks);
    for (int k = 0; k < 64; ++k) component.Quant.push_back(ci.quant_table->quantval[k]);
    for (JDIMENSION by = 0; by < ci.height_in_blocks; ++by) {
      JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < ci.width_in_blocks; ++bx)
        component.Blocks.insert(component.Blocks.end(), row[0][bx], row[0][bx] + 64);
    }
    out.Components.push_back(std::move(component));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Coefficient (v, u) of the camera's block that lands on block (bx, by) of
// the turned picture, at (v, u) there: a transpose moves block (i, j) to
// (j, i) and coefficient (v, u) to (u, v); the quarter turn then mirrors the
// columns, which negates the odd horizontal frequencies.
inline short Turned(const TComponent& camera, int turnedColumns, bool mirror, int bx, int by, int v, int u) {
  const int column = mirror ? bx : turnedColumns - 1 - bx;
  const short value = camera.Block(by, column)[u * 8 + v];
  return !mirror && (u % 2) ? short(-value) : value;
}

// The blocks of a component whose pixels a mark touches on the shown picture.
inline std::set<std::pair<int, int>> MarkBlocks(const std::vector<QRect>& marks, int sx, int sy, int columns, int rows) {
  std::set<std::pair<int, int>> blocks;
  for (const QRect& mark : marks)
    for (int by = 0; by < rows; ++by)
      for (int bx = 0; bx < columns; ++bx) {
        const QRect area(bx * 8 * sx, by * 8 * sy, 8 * sx, 8 * sy);
        if (area.intersects(mark)) blocks.insert({bx, by});
      }
  return blocks;
}

// How a saved file's coefficients stand against the camera's turned ones.
struct TTurnCheck {
  bool SamplingTurned = true;  // every component's sampling factors swapped
  bool QuantTurned = true;     // every component's quantization table transposed
  int Kept = 0;                // blocks outside the marks equal to the camera's, turned
  int ChangedOutside = 0;      // blocks outside the marks that are not: none may be
  int ChangedUnder = 0;        // blocks under the marks encoded afresh
};

inline TTurnCheck CheckTurned(const TCoefficients& camera, const TCoefficients& saved, const std::vector<QRect>& marks,
                              bool mirror) {
  TTurnCheck check;
  if (camera.Components.size() != saved.Components.size()) {
    check.SamplingTurned = check.QuantTurned = false;
    return check;
  }
  int hMax = 1, vMax = 1;
  for (const TComponent& each : saved.Components) {
    hMax = std::max(hMax, each.HSamp);
    vMax = std::max(vMax, each.VSamp);
  }
  for (std::size_t c = 0; c < saved.Components.size(); ++c) {
    const TComponent& before = camera.Components[c];
    const TComponent& after = saved.Components[c];
    check.SamplingTurned = check.SamplingTurned && after.HSamp == before.VSamp && after.VSamp == before.HSamp;
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u)
        check.QuantTurned = check.QuantTurned && after.Quant[v * 8 + u] == before.Quant[u * 8 + v];
    if (!check.SamplingTurned || after.Rows > before.Columns || after.Columns > before.Rows) continue;
    const auto marked = MarkBlocks(marks, hMax / after.HSamp, vMax / after.VSamp, after.Columns, after.Rows);
    for (int by = 0; by < after.Rows; ++by)
      for (int bx = 0; bx < after.Columns; ++bx) {
        bool same = true;
        for (int v = 0; v < 8 && same; ++v)
          for (int u = 0; u < 8 && same; ++u)
            same = after.Block(bx, by)[v * 8 + u] == Turned(before, after.Columns, mirror, bx, by, v, u);
        if (marked.count({bx, by}))
          check.ChangedUnder += !same;
        else if (same)
          ++check.Kept;
        else
          ++check.ChangedOutside;
      }
  }
  return check;
}

}  // namespace JpegCoefficients
