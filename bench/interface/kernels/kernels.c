// The demo renderer's YUV row and gradient kernels written in C with WebAssembly SIMD intrinsics,
// taking the matrix, the width and the colour stops as parameters instead of having them emitted
// into the code: the candidate measured against the emitted kernels (kernel_bench.ts). Same
// arithmetic, step for step, as camera/yuv_simd.ts and stage/gradient_simd.ts.

#include <stdint.h>
#include <wasm_simd128.h>

#define EXPORT(name) __attribute__((export_name(name)))

/** libyuv's coefficients, as YuvMatrix: yg, yb, ub, ug, vg, vr. */
typedef struct {
  int32_t yg, yb, ub, ug, vg, vr;
} Matrix;

static inline v128_t clamp_shift(v128_t x) {
  x = wasm_i32x4_shr(x, 6);
  return wasm_i32x4_min(wasm_i32x4_max(x, wasm_i32x4_splat(0)), wasm_i32x4_splat(255));
}

#define YUV_GROUP(g, c0, c1)                                                                                         \
  do {                                                                                                               \
    v128_t yw = wasm_i8x16_shuffle(y, zero, 4 * g, 16, 16, 16, 4 * g + 1, 16, 16, 16, 4 * g + 2, 16, 16, 16,         \
                                   4 * g + 3, 16, 16, 16);                                                           \
    v128_t y1 = wasm_i32x4_add(wasm_u32x4_shr(wasm_i32x4_mul(yw, yg), 16), yb);                                      \
    v128_t ut = wasm_i32x4_sub(wasm_i8x16_shuffle(u, zero, c0, 16, 16, 16, c0, 16, 16, 16, c1, 16, 16, 16, c1, 16,   \
                                                  16, 16),                                                           \
                               c128);                                                                                \
    v128_t vt = wasm_i32x4_sub(wasm_i8x16_shuffle(v, zero, c0, 16, 16, 16, c0, 16, 16, 16, c1, 16, 16, 16, c1, 16,   \
                                                  16, 16),                                                           \
                               c128);                                                                                \
    v128_t r = clamp_shift(wasm_i32x4_add(y1, wasm_i32x4_mul(vt, vr)));                                              \
    v128_t gr = clamp_shift(wasm_i32x4_sub(y1, wasm_i32x4_add(wasm_i32x4_mul(ut, ug), wasm_i32x4_mul(vt, vg))));     \
    v128_t b = clamp_shift(wasm_i32x4_add(y1, wasm_i32x4_mul(ut, ub)));                                              \
    v128_t px = wasm_v128_or(wasm_v128_or(r, wasm_i32x4_shl(gr, 8)), wasm_i32x4_shl(b, 16));                         \
    wasm_v128_store(out + 16 * g, wasm_v128_or(px, alpha));                                                         \
  } while (0)

/** One row of `width` pixels (a multiple of 16): luma at `luma`, U at `chroma`, V `v_delta` further. */
EXPORT("yuv_row")
void yuv_row(const uint8_t *luma, uint8_t *out, const uint8_t *chroma, int32_t width, int32_t v_delta,
             const Matrix *m) {
  const v128_t zero = wasm_i32x4_splat(0), c128 = wasm_i32x4_splat(128);
  const v128_t alpha = wasm_i32x4_splat((int32_t)0xff000000);
  const v128_t yg = wasm_i32x4_splat(0x0101 * m->yg), yb = wasm_i32x4_splat(m->yb);
  const v128_t ub = wasm_i32x4_splat(m->ub), ug = wasm_i32x4_splat(m->ug);
  const v128_t vg = wasm_i32x4_splat(m->vg), vr = wasm_i32x4_splat(m->vr);
  for (const uint8_t *end = luma + width; luma < end; luma += 16, chroma += 8, out += 64) {
    v128_t y = wasm_v128_load(luma);
    v128_t u = wasm_v128_load64_zero(chroma);
    v128_t v = wasm_v128_load64_zero(chroma + v_delta);
    YUV_GROUP(0, 0, 1);
    YUV_GROUP(1, 2, 3);
    YUV_GROUP(2, 4, 5);
    YUV_GROUP(3, 6, 7);
  }
}

/** The parameter block of writeGradientParams: geometry, then the 8×8 dither table. */
typedef struct {
  float dx0[4];
  float cdx, cdy, dy0, r0dr, r0sq, a, inv_a, unused;
  float dither[64];
} GradientParams;

/** Colour stops as the ramp: offsets, the first stop's levels, and each segment's slope per channel
 *  (worked out in double precision by the caller, as the emitter does). */
typedef struct {
  int32_t count;
  float offsets[8];
  float base[3];
  float slopes[3][8];
} Stops;

static inline v128_t pack_store(v128_t r, v128_t g, v128_t b) {
  const v128_t magic = wasm_f32x4_splat(8388608.0f);
  v128_t red = wasm_v128_xor(wasm_f32x4_add(r, magic), wasm_i32x4_splat((int32_t)0xb4000000));
  v128_t green = wasm_i32x4_shl(wasm_f32x4_add(g, magic), 8);
  v128_t blue = wasm_i32x4_shl(wasm_f32x4_add(b, magic), 16);
  return wasm_v128_or(wasm_v128_or(red, green), blue);
}

// Inlined once per segment count (below), so that the segment loops unroll and their vectors stay
// in locals: C's best case with the stops as parameters.
static inline __attribute__((always_inline)) void gradient_with(uint8_t *dst, int32_t rows,
                                                                const GradientParams *p, int32_t width,
                                                                const Stops *stops, const int segments) {
  const v128_t cdx = wasm_f32x4_splat(p->cdx), cdy = wasm_f32x4_splat(p->cdy);
  const v128_t r0dr = wasm_f32x4_splat(p->r0dr), r0sq = wasm_f32x4_splat(p->r0sq);
  const v128_t a = wasm_f32x4_splat(p->a), inv_a = wasm_f32x4_splat(p->inv_a);
  const v128_t zero = wasm_f32x4_splat(0.0f), four = wasm_f32x4_splat(4.0f);
  v128_t lo[8], hi[8], slope[3][8], base[3];
  for (int k = 0; k < segments; k += 1) {
    lo[k] = wasm_f32x4_splat(stops->offsets[k]);
    hi[k] = wasm_f32x4_splat(stops->offsets[k + 1]);
    for (int c = 0; c < 3; c += 1) slope[c][k] = wasm_f32x4_splat(stops->slopes[c][k]);
  }
  for (int c = 0; c < 3; c += 1) base[c] = wasm_f32x4_splat(stops->base[c]);
  v128_t dy = wasm_f32x4_splat(p->dy0);
  int dither_row = 0;
  for (; rows > 0; rows -= 1) {
    uint8_t *row_end = dst + width * 4;
    v128_t dx = wasm_v128_load(p->dx0);
    v128_t b_row = wasm_f32x4_add(wasm_f32x4_mul(dy, cdy), r0dr);
    v128_t c_row = wasm_f32x4_sub(wasm_f32x4_mul(dy, dy), r0sq);
    v128_t dither[2] = {wasm_v128_load((const uint8_t *)p->dither + dither_row),
                        wasm_v128_load((const uint8_t *)p->dither + dither_row + 16)};
    for (; dst < row_end; dst += 32) {
      for (int group = 0; group < 2; group += 1) {
        v128_t b = wasm_f32x4_add(wasm_f32x4_mul(dx, cdx), b_row);
        v128_t c = wasm_f32x4_mul(a, wasm_f32x4_add(wasm_f32x4_mul(dx, dx), c_row));
        v128_t root = wasm_f32x4_sqrt(wasm_f32x4_pmax(wasm_f32x4_sub(wasm_f32x4_mul(b, b), c), zero));
        v128_t t = wasm_f32x4_mul(wasm_f32x4_sub(b, root), inv_a);
        v128_t share[8];
        for (int k = 0; k < segments; k += 1)
          share[k] = wasm_f32x4_sub(wasm_f32x4_min(wasm_f32x4_max(t, lo[k]), hi[k]), lo[k]);
        v128_t ch[3];
        for (int c = 0; c < 3; c += 1) {
          v128_t level = base[c];
          for (int k = 0; k < segments; k += 1) level = wasm_f32x4_add(level, wasm_f32x4_mul(share[k], slope[c][k]));
          ch[c] = wasm_f32x4_add(level, dither[group]);
        }
        wasm_v128_store(dst + group * 16, pack_store(ch[0], ch[1], ch[2]));
        dx = wasm_f32x4_add(dx, four);
      }
    }
    dy = wasm_f32x4_add(dy, wasm_f32x4_splat(1.0f));
    dither_row = (dither_row + 32) & 255;
  }
}

/** `rows` rows of `width` pixels (a multiple of 8) from `dst`, as run(dst, rows, params) paints them. */
EXPORT("gradient")
void gradient(uint8_t *dst, int32_t rows, const GradientParams *p, int32_t width, const Stops *stops) {
  switch (stops->count - 1) {
  case 1: gradient_with(dst, rows, p, width, stops, 1); break;
  case 2: gradient_with(dst, rows, p, width, stops, 2); break;
  case 3: gradient_with(dst, rows, p, width, stops, 3); break;
  case 4: gradient_with(dst, rows, p, width, stops, 4); break;
  case 5: gradient_with(dst, rows, p, width, stops, 5); break;
  case 6: gradient_with(dst, rows, p, width, stops, 6); break;
  default: gradient_with(dst, rows, p, width, stops, 7); break;
  }
}
