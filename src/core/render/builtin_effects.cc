/*
 * Supplies the shader texts of four built-in effects and enters them in an effect table. Each
 * effect has a Direct3D assembly form and an ARB form doing the same arithmetic, and two also get
 * ARB copies with an NVIDIA option line. Fixed texts are constants, while the sampled selection
 * programs and the option copies are built once at first use. Parameter maps tie names to the
 * register numbers written inside the texts, so a map and its texts must change together.
 */
#include "core/render/builtin_effects.h"

#include <cstdio>
#include <string>

namespace tesselo {
namespace {

// ---- VerticalGradient: grey 0.06 + 0.1 v, opaque, times gAlpha.

constexpr const char kGradientVs20[] =
    "vs_2_0\n"
    "dcl_position v0\n"
    "dcl_texcoord v1\n"
    "def c0, 0, 0, 0, 1\n"
    "mov oPos.xyz, v0\n"
    "mov oPos.w, c0.w\n"
    "mov oT0, v1\n";

// c0 is left for gAlpha and c1 holds the fixed numbers. The last multiply covers colour and alpha
// alike, so the output is premultiplied: at v = 1 the grey is 0.16, and gAlpha 0.5 turns it into
// 0.08 with alpha 0.5.
constexpr const char kGradientPs20[] =
    "ps_2_0\n"
    "def c1, 0.1, 0.06, 1, 0\n"
    "dcl t0.xy\n"
    "mad r0.rgb, t0.y, c1.x, c1.y\n"
    "mov r0.a, c1.z\n"
    "mul r0, r0, c0.x\n"
    "mov oC0, r0\n";

// No matrix is applied and w is forced to 1, so vertices must already be in clip space.
constexpr const char kGradientArbVp[] =
    "!!ARBvp1.0\n"
    "PARAM one = {0.0, 0.0, 0.0, 1.0};\n"
    "MOV result.position.xyz, vertex.position;\n"
    "MOV result.position.w, one.w;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";

// program.local[0] stands where the Direct3D text has c0, which lets both share one parameter map.
constexpr const char kGradientArbFp[] =
    "!!ARBfp1.0\n"
    "PARAM alpha = program.local[0];\n"
    "PARAM ramp = {0.1, 0.06, 1.0, 0.0};\n"
    "TEMP c;\n"
    "MAD c.rgb, fragment.texcoord[0].y, ramp.x, ramp.y;\n"
    "MOV c.a, ramp.z;\n"
    "MUL result.color, c, alpha.x;\n"
    "END\n";

// ---- WallBg: a dark blue field with a soft horizontal glow and slow bands,
// both turning with gRotateAngle about the point the view looks from. Sine
// and cosine of the wrapped angle are odd and even Taylor polynomials.

constexpr const char kBackgroundVs2x[] =
    "vs_2_x\n"
    "dcl_position v0\n"
    "def c9, 0.15915494, 6.2831853, 0.5, 0.001\n"
    "def c10, -0.16666667, 0.0083333333, -0.00019841270, 1\n"
    "def c11, -0.5, 0.041666667, -0.0013888889, 0\n"
    "dp4 oPos.x, c4, v0\n"
    "dp4 oPos.y, c5, v0\n"
    "dp4 oPos.z, c6, v0\n"
    "dp4 oPos.w, c7, v0\n"
    "mul r0.x, c8.x, c9.x\n"
    "frc r0.x, r0.x\n"
    "add r0.x, r0.x, -c9.z\n"
    "mul r0.x, r0.x, c9.y\n"
    "mul r1.x, r0.x, r0.x\n"
    "mad r2.x, r1.x, c10.z, c10.y\n"
    "mad r2.x, r2.x, r1.x, c10.x\n"
    "mad r2.x, r2.x, r1.x, c10.w\n"
    "mul r2.x, r2.x, r0.x\n"
    "mad r2.y, r1.x, c11.z, c11.y\n"
    "mad r2.y, r2.y, r1.x, c11.x\n"
    "mad r2.y, r2.y, r1.x, c10.w\n"
    "mov r3.x, c0.w\n"
    "mov r3.y, c1.w\n"
    "add r3.xy, v0, -r3\n"
    "mul r3.xy, r3, c9.w\n"
    "mul r4.x, r3.x, r2.y\n"
    "mad oT0.x, r3.y, r2.x, r4.x\n"
    "mul r4.y, r3.y, r2.y\n"
    "mad oT0.y, -r3.x, r2.x, r4.y\n"
    "mov oT1, r2\n";

// The glow is 1 - min(y * y, 1): full at y = 0, 0.75 at y = 0.5 and gone from y = 1 outwards. The
// band is 4f(1 - f), with f the fraction of x / 4. It repeats every 4 units, which is 4000 units
// of vertex position after the vertex program's 0.001 scale, and is 0 at the ends and 1 midway.
// Together they peak at red 0.12, green 0.15 and blue 0.23 before gAlpha.
constexpr const char kBackgroundPs2x[] =
    "ps_2_x\n"
    "def c1, 0.04, 0.05, 0.08, 1\n"
    "def c2, 0.05, 0.06, 0.09, 0\n"
    "def c3, 0.03, 0.04, 0.06, 4\n"
    "def c4, 0.25, 1, 0, 0\n"
    "dcl t0.xy\n"
    "mul r0.x, t0.y, t0.y\n"
    "min r0.x, r0.x, c4.y\n"
    "add r0.x, c4.y, -r0.x\n"
    "mul r1.x, t0.x, c4.x\n"
    "frc r1.x, r1.x\n"
    "add r1.y, c4.y, -r1.x\n"
    "mul r1.x, r1.x, r1.y\n"
    "mul r1.x, r1.x, c3.w\n"
    "mad r2.rgb, c2, r0.x, c1\n"
    "mad r2.rgb, c3, r1.x, r2\n"
    "mov r2.a, c1.w\n"
    "mul r2, r2, c0.x\n"
    "mov oC0, r2\n";

// Dividing by 2 pi, taking the fraction and subtracting 0.5 brings the angle into -pi..pi for the
// short polynomials, but half a turn off: 0 becomes -pi. The pattern hides this, since glow and
// bands are the same at (x, y) and (-x, -y). The eye position is the fourth element of the first
// two gViewInverse rows; the offset from it is scaled by 0.001 and then turned.
constexpr const char kBackgroundArbVp[] =
    "!!ARBvp1.0\n"
    "PARAM viewInverse[4] = { program.local[0..3] };\n"
    "PARAM project[4] = { program.local[4..7] };\n"
    "PARAM angle = program.local[8];\n"
    "PARAM wrap = {0.15915494, 6.2831853, 0.5, 0.001};\n"
    "PARAM sine = {-0.16666667, 0.0083333333, -0.00019841270, 1.0};\n"
    "PARAM cosine = {-0.5, 0.041666667, -0.0013888889, 0.0};\n"
    "TEMP a, a2, sc, eye, d, t;\n"
    "DP4 result.position.x, project[0], vertex.position;\n"
    "DP4 result.position.y, project[1], vertex.position;\n"
    "DP4 result.position.z, project[2], vertex.position;\n"
    "DP4 result.position.w, project[3], vertex.position;\n"
    "MUL a.x, angle.x, wrap.x;\n"
    "FRC a.x, a.x;\n"
    "SUB a.x, a.x, wrap.z;\n"
    "MUL a.x, a.x, wrap.y;\n"
    "MUL a2.x, a.x, a.x;\n"
    "MAD sc.x, a2.x, sine.z, sine.y;\n"
    "MAD sc.x, sc.x, a2.x, sine.x;\n"
    "MAD sc.x, sc.x, a2.x, sine.w;\n"
    "MUL sc.x, sc.x, a.x;\n"
    "MAD sc.y, a2.x, cosine.z, cosine.y;\n"
    "MAD sc.y, sc.y, a2.x, cosine.x;\n"
    "MAD sc.y, sc.y, a2.x, sine.w;\n"
    "MOV eye.x, viewInverse[0].w;\n"
    "MOV eye.y, viewInverse[1].w;\n"
    "SUB d.xy, vertex.position, eye;\n"
    "MUL d.xy, d, wrap.w;\n"
    "MUL t.x, d.x, sc.y;\n"
    "MAD result.texcoord[0].x, d.y, sc.x, t.x;\n"
    "MUL t.y, d.y, sc.y;\n"
    "MAD result.texcoord[0].y, -d.x, sc.x, t.y;\n"
    "MOV result.texcoord[0].zw, cosine.w;\n"
    "MOV result.texcoord[1], sc;\n"
    "END\n";

// bands.w is a factor, not a colour: f(1 - f) peaks at 0.25, and the 4 lifts that to 1. The colour
// lines write rgb alone, so alpha is set separately before the final multiply.
constexpr const char kBackgroundArbFp[] =
    "!!ARBfp1.0\n"
    "PARAM alpha = program.local[0];\n"
    "PARAM base = {0.04, 0.05, 0.08, 1.0};\n"
    "PARAM glow = {0.05, 0.06, 0.09, 0.0};\n"
    "PARAM bands = {0.03, 0.04, 0.06, 4.0};\n"
    "PARAM k = {0.25, 1.0, 0.0, 0.0};\n"
    "TEMP g, b, c;\n"
    "MUL g.x, fragment.texcoord[0].y, fragment.texcoord[0].y;\n"
    "MIN g.x, g.x, k.y;\n"
    "SUB g.x, k.y, g.x;\n"
    "MUL b.x, fragment.texcoord[0].x, k.x;\n"
    "FRC b.x, b.x;\n"
    "SUB b.y, k.y, b.x;\n"
    "MUL b.x, b.x, b.y;\n"
    "MUL b.x, b.x, bands.w;\n"
    "MAD c.rgb, glow, g.x, base;\n"
    "MAD c.rgb, bands, b.x, c;\n"
    "MOV c.a, base.w;\n"
    "MUL result.color, c, alpha.x;\n"
    "END\n";

// ---- WallMotionBlur: the vertex program gives one and two texels sideways
// (texcoord 1) and three and four (texcoord 2); the fragment program scales
// them by gWallSpeed and sums nine samples.

constexpr const char kBlurVs20[] =
    "vs_2_0\n"
    "dcl_position v0\n"
    "dcl_texcoord v1\n"
    "def c1, 1, 0, 2, 0\n"
    "def c2, 3, 0, 4, 0\n"
    "mov oPos, v0\n"
    "mov oT0, v1\n"
    "rcp r0.x, c0.x\n"
    "mul oT1, r0.x, c1\n"
    "mul oT2, r0.x, c2\n";

// Weights are stored outermost first: c1.w belongs to one texel, c1.z to two, c1.y to three and
// c1.x to four, with c2.x for the centre. The centre plus twice the other four comes to 1, so a
// flat area keeps its brightness; changing one weight means rescaling the rest. At speed 0 the
// nine samples coincide and the image is unchanged.
constexpr const char kBlurPs20[] =
    "ps_2_0\n"
    "def c1, 0.022421524, 0.040358745, 0.12331839, 0.20179372\n"
    "def c2, 0.22421524, 0, 0, 0\n"
    "dcl t0.xy\n"
    "dcl t1\n"
    "dcl t2\n"
    "dcl_2d s0\n"
    "mul r0, t1, c0.x\n"
    "mul r1, t2, c0.x\n"
    "texld r2, t0, s0\n"
    "mul r3, r2, c2.x\n"
    "add r4.xy, t0, r0\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.w, r3\n"
    "add r4.xy, t0, -r0\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.w, r3\n"
    "add r4.xy, t0, r0.zwzw\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.z, r3\n"
    "add r4.xy, t0, -r0.zwzw\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.z, r3\n"
    "add r4.xy, t0, r1\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.y, r3\n"
    "add r4.xy, t0, -r1\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.y, r3\n"
    "add r4.xy, t0, r1.zwzw\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.x, r3\n"
    "add r4.xy, t0, -r1.zwzw\n"
    "texld r2, r4, s0\n"
    "mad r3, r2, c1.x, r3\n"
    "mov oC0, r3\n";

// size.x alone is used, and the zeros in near and far keep the steps horizontal. With a width of
// 1000, texcoord 1 is (0.001, 0, 0.002, 0) and texcoord 2 is (0.003, 0, 0.004, 0).
constexpr const char kBlurArbVp[] =
    "!!ARBvp1.0\n"
    "PARAM size = program.local[0];\n"
    "PARAM near = {1.0, 0.0, 2.0, 0.0};\n"
    "PARAM far = {3.0, 0.0, 4.0, 0.0};\n"
    "TEMP texel;\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "RCP texel.x, size.x;\n"
    "MUL result.texcoord[1], texel.x, near;\n"
    "MUL result.texcoord[2], texel.x, far;\n"
    "END\n";

// Each step is added and then subtracted with the same weight, which keeps the blur symmetric.
// Speed stretches the steps without adding samples: at speed 2 and width 1000 the outermost ones
// lie 0.008 from the centre.
constexpr const char kBlurArbFp[] =
    "!!ARBfp1.0\n"
    "PARAM speed = program.local[0];\n"
    "PARAM w = {0.022421524, 0.040358745, 0.12331839, 0.20179372};\n"
    "PARAM centre = {0.22421524, 0.0, 0.0, 0.0};\n"
    "TEMP near, far, tc, s, sum;\n"
    "MUL near, fragment.texcoord[1], speed.x;\n"
    "MUL far, fragment.texcoord[2], speed.x;\n"
    "TEX s, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL sum, s, centre.x;\n"
    "ADD tc.xy, fragment.texcoord[0], near;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.w, sum;\n"
    "SUB tc.xy, fragment.texcoord[0], near;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.w, sum;\n"
    "ADD tc.xy, fragment.texcoord[0], near.zwzw;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.z, sum;\n"
    "SUB tc.xy, fragment.texcoord[0], near.zwzw;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.z, sum;\n"
    "ADD tc.xy, fragment.texcoord[0], far;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.y, sum;\n"
    "SUB tc.xy, fragment.texcoord[0], far;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.y, sum;\n"
    "ADD tc.xy, fragment.texcoord[0], far.zwzw;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD sum, s, w.x, sum;\n"
    "SUB tc.xy, fragment.texcoord[0], far.zwzw;\n"
    "TEX s, tc, texture[0], 2D;\n"
    "MAD result.color, s, w.x, sum;\n"
    "END\n";

// ---- WallSelection: texcoord 0 is relative to gCenterPoint; 64 samples
// towards the centre, averaged, each channel to the power 1.5, colour
// doubled, times gAlpha.

constexpr int kSelectionSamples = 64;
// Sample i lies at 1 - i / 140 of the pixel's offset from the centre. The last, i = 63, is at
// 0.55, so the streak covers 45 percent of the way in. A larger span shortens the streak, and one
// below 63 would carry samples past the centre.
constexpr float kSelectionSpan = 140.0f;

// The centre is subtracted here and added back for each sample in the fragment program, so scaling
// the offset moves a sample along the line to the centre. Both stages therefore need the same
// gCenterPoint.
constexpr const char kSelectionVs2x[] =
    "vs_2_x\n"
    "dcl_position v0\n"
    "dcl_texcoord v1\n"
    "def c1, 0, 0, 0, 1\n"
    "mov oPos, v0\n"
    "add oT0.xy, v1, -c0\n"
    "mov oT0.zw, c1\n";

constexpr const char kSelectionArbVp[] =
    "!!ARBvp1.0\n"
    "PARAM centre = program.local[0];\n"
    "PARAM zw = {0.0, 0.0, 0.0, 1.0};\n"
    "MOV result.position, vertex.position;\n"
    "SUB result.texcoord[0].xy, vertex.texcoord[0], centre;\n"
    "MOV result.texcoord[0].zw, zw;\n"
    "END\n";

std::string SelectionPs2x() {
  std::string text =
      "ps_2_x\n"
      "def c2, 0, 1.5, 2, 0.015625\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "mov r1, c2.x\n";
  char line[96];
  for (int i = 0; i < kSelectionSamples; ++i) {
    std::snprintf(line, sizeof line, "def c%d, %.9f, 0, 0, 0\n", 10 + i,
                  1.0 - i / static_cast<double>(kSelectionSpan));
    text += line;
  }
  for (int i = 0; i < kSelectionSamples; ++i) {
    // Turns the scaled offset back into a texture coordinate: centre 0.5, offset 0.25 and factor
    // 0.55 give 0.6375.
    std::snprintf(line, sizeof line, "mad r0.xy, t0, c%d.x, c0\n", 10 + i);
    text += line;
    text += "texld r2, r0, s0\nadd r1, r1, r2\n";
  }
  // 0.015625 is 1/64, so it must change together with kSelectionSamples. log and exp are base 2
  // and take one component at a time; the multiply by 1.5 between them makes the power. An average
  // of 0.25 becomes 0.125 and doubles to 0.25, while 0.64 becomes 0.512 and is capped at 1. Alpha
  // gets the power but not the doubling.
  text +=
      "mul r1, r1, c2.w\n"
      "log r2.x, r1.x\nlog r2.y, r1.y\nlog r2.z, r1.z\nlog r2.w, r1.w\n"
      "mul r2, r2, c2.y\n"
      "exp r1.x, r2.x\nexp r1.y, r2.y\nexp r1.z, r2.z\nexp r1.w, r2.w\n"
      "mul_sat r1.rgb, r1, c2.z\n"
      "mul r1, r1, c1.x\n"
      "mov oC0, r1\n";
  return text;
}

std::string SelectionArbFp() {
  std::string text =
      "!!ARBfp1.0\n"
      "PARAM centre = program.local[0];\n"
      "PARAM alpha = program.local[1];\n"
      "PARAM k = {0.015625, 1.5, 2.0, 0.0};\n"
      "TEMP tc, s, sum;\n"
      "MOV sum, k.w;\n";
  char line[96];
  for (int i = 0; i < kSelectionSamples; ++i) {
    // The factor is a literal inside the instruction, so this form needs no constant per sample.
    std::snprintf(line, sizeof line, "MAD tc.xy, fragment.texcoord[0], %.9f, centre;\n",
                  1.0 - i / static_cast<double>(kSelectionSpan));
    text += line;
    text += "TEX s, tc, texture[0], 2D;\nADD sum, sum, s;\n";
  }
  // POW works on scalars, hence one line per channel. MUL_SAT writes xyz alone, which leaves alpha
  // undoubled.
  text +=
      "MUL sum, sum, k.x;\n"
      "POW s.x, sum.x, k.y;\n"
      "POW s.y, sum.y, k.y;\n"
      "POW s.z, sum.z, k.y;\n"
      "POW s.w, sum.w, k.y;\n"
      "MUL_SAT s.xyz, s, k.z;\n"
      "MUL result.color, s, alpha.x;\n"
      "END\n";
  return text;
}

// An ARB program with the NVIDIA option after its header line.
std::string WithOption(const char* program, const char* option) {
  // The option has to stand ahead of the program's other statements. The text must have a newline
  // after its header: without one, find gives npos, adding 1 wraps to 0 and the option would land
  // before the header.
  std::string text(program);
  const size_t header_end = text.find('\n') + 1;
  text.insert(header_end, std::string("OPTION ") + option + ";\n");
  return text;
}

// Program texts made at first use and kept for the process, as descriptions
// hold them unowned.
struct Texts {
  std::string selectionPs = SelectionPs2x();
  std::string selectionFp = SelectionArbFp();
  std::string selectionVp40 = WithOption(kSelectionArbVp, "NV_vertex_program3");
  // Members are initialised in declaration order, so selectionFp must stay above this line, which
  // reads it.
  std::string selectionFp40 = WithOption(selectionFp.c_str(), "NV_fragment_program2");
  std::string blurVp40 = WithOption(kBlurArbVp, "NV_vertex_program3");
  std::string blurFp40 = WithOption(kBlurArbFp, "NV_fragment_program2");
};

const Texts& GetTexts() {
  // Built once even if several threads call first, and never freed, so the c_str() pointers handed
  // to the table stay valid until the process ends.
  static const Texts* const texts = new Texts();
  return *texts;
}

GpuProgramDescription Program(const char* profile, const char* source,
                              GpuParameterMap parameters = {}) {
  return {profile, source, std::move(parameters)};
}

GpuEffectTechnique Technique(const char* profile, GpuProgramDescription vertex,
                             GpuProgramDescription fragment) {
  return {profile, {{std::move(vertex), std::move(fragment)}}};
}

}  // namespace

// A null table is left alone. Each technique list is assigned whole, replacing one already stored
// under that effect name.
void RegisterBuiltInEffects(GpuEffectTable* table) {
  if (!table) return;
  const Texts& texts = GetTexts();
  const GpuParameterMap alpha0 = {{"gAlpha", MakeParameterSlots(0)}};
  // Each matrix takes four slots, 0 to 3 and 4 to 7, which puts the angle at 8. The Direct3D text
  // keeps its own constants from c9 up, clear of these.
  const GpuParameterMap background_vertex = {{"gViewInverse", MakeParameterSlots(0)},
                                             {"gWorldViewProjection", MakeParameterSlots(4)},
                                             {"gRotateAngle", MakeParameterSlots(8)}};
  const GpuParameterMap viewport = {{"gViewportSize", MakeParameterSlots(0)}};
  const GpuParameterMap speed = {{"gWallSpeed", MakeParameterSlots(0)}};
  const GpuParameterMap centre = {{"gCenterPoint", MakeParameterSlots(0)}};
  // Slot 0 holds the centre in the selection fragment programs, so gAlpha moves to slot 1 and
  // alpha0 would not fit here.
  const GpuParameterMap centre_alpha = {{"gCenterPoint", MakeParameterSlots(0)},
                                        {"gAlpha", MakeParameterSlots(1)}};

  (*table)["VerticalGradient"].techniques = {
      Technique("Direct3D", Program("vs_2_0", kGradientVs20),
                Program("ps_2_0", kGradientPs20, alpha0)),
      Technique("OpenGL", Program("arbvp1", kGradientArbVp),
                Program("arbfp1", kGradientArbFp, alpha0)),
  };
  (*table)["WallBg"].techniques = {
      Technique("Direct3D", Program("vs_2_x", kBackgroundVs2x, background_vertex),
                Program("ps_2_x", kBackgroundPs2x, alpha0)),
      Technique("OpenGL", Program("arbvp1", kBackgroundArbVp, background_vertex),
                Program("arbfp1", kBackgroundArbFp, alpha0)),
  };
  (*table)["WallMotionBlur"].techniques = {
      Technique("Direct3D", Program("vs_2_0", kBlurVs20, viewport),
                Program("ps_2_0", kBlurPs20, speed)),
      Technique("OpenGL_Nvidia", Program("vp40", texts.blurVp40.c_str(), viewport),
                Program("fp40", texts.blurFp40.c_str(), speed)),
      Technique("OpenGL", Program("arbvp1", kBlurArbVp, viewport),
                Program("arbfp1", kBlurArbFp, speed)),
  };
  (*table)["WallSelection"].techniques = {
      Technique("Direct3D", Program("vs_2_x", kSelectionVs2x, centre),
                Program("ps_2_x", texts.selectionPs.c_str(), centre_alpha)),
      Technique("OpenGL_Nvidia", Program("vp40", texts.selectionVp40.c_str(), centre),
                Program("fp40", texts.selectionFp40.c_str(), centre_alpha)),
      Technique("OpenGL", Program("arbvp1", kSelectionArbVp, centre),
                Program("arbfp1", texts.selectionFp.c_str(), centre_alpha)),
  };
}

}  // namespace tesselo
