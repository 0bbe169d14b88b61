#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/canvas.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/input.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/water_footprint.h"
#include "platform/engine/world.h"
#include "platform/physics/trajectory_preview.h"
#include "render/effects.h"
#include "render/font.h"
#include "render/gl.h"
#include "render/ground_marks.h"
#include "render/portraits.h"
#include "render/pose.h"
#include "render/shapes.h"
#include "render/viewport.h"

namespace render {

using platform::MeshShape;
using platform::Node;
using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

namespace {

constexpr float kNear = 0.1f;
constexpr float kFar = 1500.0f;
constexpr float kDefaultWaterY = -2.5f;
// Radii on screen, in pixels, below which a round mesh is drawn at medium and at low detail.
constexpr float kMediumDetailPixels = 8.0f;
constexpr float kLowDetailPixels = 4.0f;

// --- shaders ---

// Shared by the sky pass and the meshes, so that the water drawn by the sea planes and the
// open water painted behind them are the same colour at every point.
const char* kCommon = R"(
uniform vec3 u_camPos;
uniform vec3 u_sun;
uniform float u_time;
const vec3 kHorizon = vec3(0.78, 0.87, 0.95);
const vec3 kZenith = vec3(0.29, 0.55, 0.86);
const vec3 kSea = vec3(0.13, 0.42, 0.62);

// pow(x, 1.5) as x sqrt(x), and below pow(g, 60) as products of squares: on a software
// renderer a pow is a log and an exp on every pixel of the sea.
float fogAmount(float d) {
  float x = d / 280.0;
  return 1.0 - exp(-x * sqrt(x));
}

// Three waves: height 0.12 sin(dot(p, k0) + 1.1 t) + 0.08 sin(dot(p, k1) + 1.6 t)
// + 0.05 sin(dot(p, k2) + 2.3 t).
const vec3 kWaveK0 = vec3(0.23, -0.15, 0.43);  // x of each wave's k
const vec3 kWaveK1 = vec3(0.11, 0.29, -0.31);  // z of each wave's k
const vec3 kWaveAmp = vec3(0.12, 0.08, 0.05);
const vec3 kWaveSpeed = vec3(1.1, 1.6, 2.3);
const float kCell = 2.2;
// A lattice step of one cell along x or z turns each wave's phase by k * kCell: its sine and
// cosine, so that a facet's three corners cost one sine and one cosine a wave, not three sines.
const vec3 kStepXCos = cos(kWaveK0 * kCell), kStepXSin = sin(kWaveK0 * kCell);
const vec3 kStepZCos = cos(kWaveK1 * kCell), kStepZSin = sin(kWaveK1 * kCell);

// sin(2 pi t) for t in [-0.5, 0.5], within about 0.001: a parabola through the zeros and the
// peaks, bent once towards the sine.
vec3 sineOfTurn(vec3 t) {
  vec3 y = 8.0 * t - 16.0 * t * abs(t);
  return y + 0.225 * (y * abs(y) - y);
}

// Both at once and far cheaper than the built-in sin and cos, which a software renderer works
// out to full precision on every pixel of the sea; the facets' normals differ by a thousandth.
void sinCos(vec3 x, out vec3 s, out vec3 c) {
  vec3 t = x * 0.15915494;  // turns
  vec3 ct = t + 0.25;       // cos x = sin(x + a quarter turn)
  s = sineOfTurn(t - floor(t + 0.5));
  c = sineOfTurn(ct - floor(ct + 0.5));
}

// Facets on a fixed world lattice: planes that overlap show the same triangles. The corner a
// and its neighbours one cell along x (b) and along z (d), or back along them in the upper half.
vec3 waterNormal(vec2 xz) {
  vec2 g = xz / kCell;
  vec2 c = floor(g);
  vec2 f = g - c;
  bool upper = f.x + f.y >= 1.0;
  vec2 a = upper ? c + vec2(1.0) : c;
  float s = upper ? -1.0 : 1.0;  // which way the neighbours lie
  vec3 phase = kWaveK0 * (a.x * kCell) + kWaveK1 * (a.y * kCell) + kWaveSpeed * u_time;
  vec3 sa, ca;
  sinCos(phase, sa, ca);
  vec3 sb = sa * kStepXCos + s * ca * kStepXSin;  // sin(phase + s kx kCell)
  vec3 sd = sa * kStepZCos + s * ca * kStepZSin;
  float ha = dot(kWaveAmp, sa);
  // The upward normal of (b - a) = (s kCell, hb - ha, 0) and (d - a) = (0, hd - ha, s kCell).
  float dxh = dot(kWaveAmp, sb) - ha, dzh = dot(kWaveAmp, sd) - ha;
  return normalize(vec3(-s * dxh, kCell, -s * dzh));
}

vec3 shadeWater(vec3 p, vec3 toEye) {
  vec3 n = waterNormal(p.xz);
  float diff = max(dot(n, u_sun), 0.0);
  vec3 h = normalize(u_sun + toEye);
  float g = max(dot(n, h), 0.0);
  float g4 = g * g;
  g4 *= g4;
  float g8 = g4 * g4, g16 = g8 * g8;
  float glint = g16 * g16 * g16 * g8 * g4;  // g^60
  float rim = 1.0 - max(dot(n, toEye), 0.0);
  rim *= rim;
  float fresnel = rim * rim;
  vec3 c = kSea * (0.55 + 0.55 * diff) + vec3(1.0, 0.97, 0.9) * glint * 0.35;
  return mix(c, kHorizon, fresnel * 0.35);
}

vec3 fog(vec3 c, float d) { return mix(c, kHorizon, fogAmount(d)); }
)";

const char* kSkyVertex = R"(#version 330 core
out vec2 v_ndc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);  // the far plane: behind everything drawn before it
}
)";

const char* kSkyFragment = R"(
in vec2 v_ndc;
uniform mat4 u_invViewProj;
uniform float u_waterY;
out vec4 o_colour;
void main() {
  vec4 far = u_invViewProj * vec4(v_ndc, 1.0, 1.0);
  vec3 d = normalize(far.xyz / far.w - u_camPos);
  vec3 c;
  if (d.y < -1e-4 && u_camPos.y > u_waterY) {
    float t = (u_waterY - u_camPos.y) / d.y;
    vec3 p = u_camPos + d * t;
    c = fog(shadeWater(p, -d), t);
  } else {
    float up = clamp(d.y, 0.0, 1.0);
    c = mix(kHorizon, kZenith, pow(up, 0.6));
    float s = max(dot(d, u_sun), 0.0);
    c += vec3(1.0, 0.9, 0.7) * (pow(s, 48.0) * 0.35 + smoothstep(0.9994, 0.9997, s));
  }
  o_colour = vec4(c, 1.0);
}
)";

// Figures are many small meshes: a software renderer (llvmpipe, SwiftShader) pays for every
// instance of an instanced draw as for a draw of its own. So each shape's buffer holds
// kInstanceBatch copies of it, each vertex names its copy, and one plain draw covers that many
// meshes, their placements read from a uniform block.
constexpr int kInstanceBatch = 128;
constexpr int kInstanceVec4s = 6;  // the model matrix's four columns, the colour, the stretch

const std::string kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in float a_side;
layout(location = 2) in float a_copy;
layout(std140) uniform Instances {
  vec4 u_instances[)" + std::to_string(kInstanceBatch * kInstanceVec4s) +
                                R"(];
};
uniform mat4 u_viewProj;
out vec3 v_world;
flat out vec4 v_colour;  // one per mesh: nothing to interpolate
void main() {
  int i = int(a_copy + 0.5) * 6;
  vec3 p = a_pos;
  p.y += a_side * u_instances[i + 5].x;
  mat4 model = mat4(u_instances[i], u_instances[i + 1], u_instances[i + 2], u_instances[i + 3]);
  vec4 w = model * vec4(p, 1.0);
  v_world = w.xyz;
  v_colour = u_instances[i + 4];
  gl_Position = u_viewProj * w;
}
)";

// Built twice: with SEA defined it shades water, without it solid meshes. Two programs and not
// one with a uniform switch: a software renderer may run both sides of a branch on every pixel.
const char* kMeshFragment = R"(
in vec3 v_world;
flat in vec4 v_colour;
out vec4 o_colour;
void main() {
  vec3 toEye = u_camPos - v_world;
  float dist = length(toEye);
  toEye /= max(dist, 1e-4);
#ifdef SEA
  vec3 c = shadeWater(v_world, toEye);
#else
  // One normal per triangle, from the screen-space slope: the flat low-poly look.
  vec3 n = normalize(cross(dFdx(v_world), dFdy(v_world)));
  if (dot(n, toEye) < 0.0) n = -n;
  float diff = max(dot(n, u_sun), 0.0);
  float sky = 0.5 + 0.5 * n.y;
  vec3 c = v_colour.rgb * (mix(0.32, 0.5, sky) + 0.62 * diff);
#endif
  o_colour = vec4(fog(c, dist), v_colour.w);
}
)";

const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in float a_shape;
uniform mat4 u_viewProj;
out vec2 v_uv;
out vec4 v_colour;
out float v_shape;
out vec3 v_world;
void main() {
  v_uv = a_uv;
  v_colour = a_colour;
  v_shape = a_shape;
  v_world = a_pos;
  gl_Position = u_viewProj * vec4(a_pos, 1.0);
}
)";

// Colours arrive premultiplied, with alpha lowered for the additive part (fire, flashes).
const char* kParticleFragment = R"(
in vec2 v_uv;
in vec4 v_colour;
in float v_shape;
in vec3 v_world;
uniform float u_dim;
out vec4 o_colour;
void main() {
  float a = 1.0;
  if (v_shape < 0.5) {  // a soft round puff
    float r = length(v_uv * 2.0 - 1.0);
    a = 1.0 - smoothstep(0.55, 1.0, r);
  } else if (v_shape > 2.5) {  // the ring where the aiming line ends: a bright rim, a faint inside
    float r = length(v_uv * 2.0 - 1.0);
    a = smoothstep(0.5, 0.6, r) * (1.0 - smoothstep(0.9, 1.0, r)) + 0.2 * (1.0 - step(0.55, r));
  } else if (v_shape > 1.5) {  // the aiming line: dashes along its length, soft edges
    float across = abs(v_uv.y * 2.0 - 1.0);
    a = (1.0 - smoothstep(0.6, 1.0, across)) * (fract(v_uv.x) < 0.62 ? 1.0 : 0.25);
  }
  float f = 1.0 - fogAmount(length(u_camPos - v_world)) * 0.8;
  o_colour = v_colour * a * f * u_dim;
}
)";

// The scene drawn at a fraction of the play area, stretched over it with linear filtering.
const char* kStretchVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kStretchFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 o_colour;
void main() { o_colour = vec4(texture(u_tex, v_uv).rgb, 1.0); }
)";

const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec4 a_params;
uniform vec2 u_canvas;
out vec2 v_uv;
out vec4 v_colour;
out vec2 v_local;
flat out vec4 v_params;
void main() {
  v_uv = a_uv;
  v_colour = a_colour;
  v_local = a_local;
  v_params = a_params;
  gl_Position = vec4(a_pos / u_canvas * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Modes: 0 a rounded rect, 1 a sprite, 2 text from the distance-field atlas.
const char* kUiFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_colour;
in vec2 v_local;
flat in vec4 v_params;
uniform sampler2D u_tex;
out vec4 o_colour;
void main() {
  int mode = int(v_params.x + 0.5);
  if (mode == 2) {
    float d = texture(u_tex, v_uv).r;
    float w = max(fwidth(d) * 0.75, 1e-3);
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    float edge = 0.5 - v_params.y;
    float outline = smoothstep(edge - w, edge + w, d);
    vec3 rgb = mix(vec3(0.04, 0.06, 0.12), v_colour.rgb, fill);
    o_colour = vec4(rgb, v_colour.w * max(fill, outline * 0.85));
    return;
  }
  vec4 c = v_colour;
  if (mode == 1) c *= texture(u_tex, v_uv);
  vec2 half_ = v_params.yz;
  float r = v_params.w;
  vec2 q = abs(v_local) - half_ + r;
  float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  float aa = max(fwidth(dist), 1e-3);
  c.w *= 1.0 - smoothstep(-aa * 0.5, aa * 0.5, dist);
  o_colour = c;
}
)";

std::string fragmentSource(const char* body, const char* defines = "") {
  return std::string("#version 330 core\n") + defines + kCommon + body;
}

// --- per-frame data ---

// As the mesh shader's uniform block reads it (std140: six vec4s).
struct Instance {
  glm::mat4 model;
  Vec4 colour;
  float stretch;
  float pad[3];
};
static_assert(sizeof(Instance) == kInstanceVec4s * sizeof(Vec4));

struct TransparentItem {
  Instance instance;
  MeshShape shape;
  bool sea;
  float distance;
};

struct ParticleVertex {
  Vec3 pos;
  Vec2 uv;
  Vec4 colour;
  float shape;
};

struct UiVertex {
  Vec2 pos;
  Vec2 uv;
  Vec4 colour;
  Vec2 local;
  Vec4 params;
};

struct UiBatch {
  GLuint texture;
  GLsizei first;
  GLsizei count;
};

// One shape at one detail, kInstanceBatch copies of it; count is the indices of one copy.
struct GpuShape {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei count = 0;
};

struct BatchVertex {
  ShapeVertex shape;
  float copy;
};

// The six planes of a view-projection's frustum, each pointing inwards with a unit normal.
using Frustum = std::array<Vec4, 6>;

Frustum frustumOf(const glm::mat4& viewProj) {
  const glm::mat4 t = glm::transpose(viewProj);
  Frustum f{t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (Vec4& p : f) p /= std::max(glm::length(Vec3(p)), 1e-12f);
  return f;
}

// Whether any of an instance can be in view: its unit shape's bounding sphere, grown by the
// largest scale of its matrix. A software renderer spends most of a battle frame on the
// vertices of figures, and a third of them stand outside the picture.
bool mayBeInView(const Frustum& frustum, MeshShape shape, const glm::mat4& m, float stretch) {
  float radius = 0.5f;  // sphere
  switch (shape) {
    case MeshShape::Box:
      radius = 0.8661f;
      break;
    case MeshShape::Capsule:
      radius = 1.0f + stretch;
      break;
    case MeshShape::Cylinder:
    case MeshShape::Plane:
      radius = 0.7072f;
      break;
    case MeshShape::Sphere:
      break;
  }
  const float scale =
      std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                          glm::dot(Vec3(m[2]), Vec3(m[2]))}));
  const Vec3 centre(m[3]);
  for (const Vec4& p : frustum)
    if (glm::dot(Vec3(p), centre) + p.w < -radius * scale) return false;
  return true;
}

constexpr std::array<MeshShape, 5> kShapes{MeshShape::Box, MeshShape::Sphere, MeshShape::Capsule,
                                           MeshShape::Cylinder, MeshShape::Plane};

glm::mat4 localMatrix(const Node& n) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), n.localPosition());
  m *= glm::mat4_cast(n.localRotation());
  return glm::scale(m, n.localScale());
}

glm::mat4 viewMatrix(const platform::CameraState& c) {
  // Left-handed world to right-handed eye space: undo the camera, then mirror z so that the
  // camera's +z forward becomes OpenGL's -z.
  const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  return mirror * glm::mat4_cast(glm::conjugate(c.rotation)) *
         glm::translate(glm::mat4(1.0f), -c.position);
}

glm::mat4 projectionMatrix(const platform::CameraState& c, float aspect) {
  const float fov = std::clamp(c.fieldOfView, 1.0f, 170.0f);
  return glm::perspective(glm::radians(fov), aspect, kNear, kFar);
}

}  // namespace

platform::CameraState cameraOf(const platform::World& world) {
  if (const auto* rig = world.findService<platform::CameraRig>()) return rig->state();
  return {};
}

std::optional<Vec2> projectToPicture(const platform::CameraState& camera, const Vec3& point,
                                     int width, int height) {
  const PixelRect area = playArea(width, height);
  const float aspect = static_cast<float>(area.width) / static_cast<float>(area.height);
  const glm::vec4 clip =
      projectionMatrix(camera, aspect) * viewMatrix(camera) * glm::vec4(point, 1);
  if (clip.w <= kNear) return std::nullopt;
  const Vec2 ndc = Vec2(clip) / clip.w;
  const float x =
      static_cast<float>(area.x) + (ndc.x * 0.5f + 0.5f) * static_cast<float>(area.width);
  const float yUp =
      static_cast<float>(area.y) + (ndc.y * 0.5f + 0.5f) * static_cast<float>(area.height);
  return Vec2(x, static_cast<float>(height) - yUp);
}

struct Renderer::Impl {
  GLuint skyProgram = 0, meshProgram = 0, seaProgram = 0, particleProgram = 0, uiProgram = 0;
  GLuint stretchProgram = 0;
  GLuint emptyVao = 0;
  // The scene's own target when it is drawn below the window's size.
  GLuint sceneFbo = 0, sceneColour = 0, sceneDepth = 0;
  int sceneWidth = 0, sceneHeight = 0;
  // Each shape at each detail (shapes.h); boxes and planes are alike at every detail.
  std::array<std::array<GpuShape, kShapeDetails>, 5> shapes;
  GLuint instanceUbo = 0;
  GLuint particleVao = 0, particleVbo = 0;
  GLuint uiVao = 0, uiVbo = 0;
  GLuint fontTexture = 0, whiteTexture = 0;
  std::unique_ptr<Font> font;
  struct CachedTexture {
    GLuint id;
    std::shared_ptr<const platform::Texture> keep;  // holds the address, so it is never reused
  };
  std::unordered_map<const platform::Texture*, CachedTexture> textures;
  Portraits portraits;

  // Reused every frame: drawing allocates nothing once these have grown.
  std::array<std::vector<Instance>, 5> opaque;
  std::array<std::vector<Instance>, 5> opaqueSea;
  std::vector<TransparentItem> transparent;
  std::vector<Instance> ordered;
  std::array<std::vector<Instance>, kShapeDetails> inView;
  std::vector<std::pair<float, uint32_t>> byDepth;
  std::vector<Instance> sorted;
  Frustum frustum{};
  glm::mat4 viewProj{1.0f};
  float pixelsPerUnit = 1.0f;  // pixels a unit spans at unit depth
  ShapeDetail detailFor(MeshShape shape, const glm::mat4& m) const;
  std::vector<std::pair<const platform::ParticleEffect*, glm::mat4>> effects;
  std::vector<const platform::TrajectoryPreview*> previews;
  // Ground marks: shadows and wakes collected this frame; the wakes' trails last across frames.
  struct Footprint {
    const platform::WaterFootprint* footprint;
    glm::mat4 world;
  };
  std::vector<Footprint> footprints;
  std::vector<FlatMark> marks;
  Wakes wakes;
  std::vector<const Node*> canvases;
  std::vector<ParticleVertex> particles;
  std::vector<Particle> sprites;
  std::vector<UiVertex> ui;
  std::vector<UiBatch> batches;
  std::vector<GlyphQuad> glyphs;

  platform::CameraState camera;
  float waterY = kDefaultWaterY;
  bool waterSeen = false;
  const platform::PointerInput* pointer = nullptr;
  bool checkErrors = false;
  std::optional<GlFault> fault;

  Impl();
  ~Impl();
  // With checks on, keeps the first error of the frame and the pass it came from; glGetError
  // clears the flag, so later errors of the same frame are dropped.
  void checkpoint(const char* pass) {
    if (!checkErrors) return;
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR && !fault) fault = GlFault{e, pass};
  }
  void collect(const Node& n, const glm::mat4& parent);
  void addMesh(const platform::MeshRenderer& mr, const glm::mat4& world);
  void drawInstances(MeshShape shape, const Instance* data, size_t count, bool nearFirst);
  void drawEffects(const glm::mat4& viewProj);
  void collectGroundMarks(double now);
  void pushFlat(const FlatMark& m);
  void buildUi(const Node& n, Vec2 offset, bool parentButton, float parentSink);
  void pushKey(const platform::Rect& r, const Vec4& c, bool down);
  void pushQuad(const platform::Rect& r, const Vec4& top, const Vec4& bottom, float mode,
                float radius, GLuint texture, Vec2 uv0 = Vec2(0.0f), Vec2 uv1 = Vec2(1.0f),
                float extra = 0.0f);
  void pushText(const std::string& text, const platform::Rect& r, float size, const Vec4& colour,
                platform::Label::Align align);
  void drawHand(const platform::Rect& r, const Vec4& colour);
  GLuint textureFor(const std::shared_ptr<const platform::Texture>& tex);
  void flushUi(const PixelRect& area);
  void releaseScene();
  /// Binds the scene's own target of that size, made anew when the size changed; false (and
  /// nothing bound) when the driver cannot make it.
  bool bindScene(int width, int height);
};

Renderer::Impl::Impl() {
  std::string error;
  font = Font::load(defaultFontPath(), &error);
  if (!font) throw std::runtime_error(error);

  skyProgram = gl::program("sky", kSkyVertex, fragmentSource(kSkyFragment));
  meshProgram = gl::program("mesh", kMeshVertex, fragmentSource(kMeshFragment));
  seaProgram = gl::program("sea", kMeshVertex, fragmentSource(kMeshFragment, "#define SEA\n"));
  particleProgram = gl::program("particles", kParticleVertex, fragmentSource(kParticleFragment));
  uiProgram = gl::program("ui", kUiVertex, kUiFragment);
  stretchProgram = gl::program("stretch", kStretchVertex, kStretchFragment);
  glGenVertexArrays(1, &emptyVao);

  glGenBuffers(1, &instanceUbo);
  for (GLuint p : {meshProgram, seaProgram})
    glUniformBlockBinding(p, glGetUniformBlockIndex(p, "Instances"), 0);
  std::vector<BatchVertex> vertices;
  std::vector<uint16_t> indices;
  for (size_t i = 0; i < kShapes.size(); ++i)
    for (int d = 0; d < kShapeDetails; ++d) {
      const ShapeMesh mesh = makeShape(kShapes[i], static_cast<ShapeDetail>(d));
      if (mesh.vertices.size() * kInstanceBatch > 65536)
        throw std::runtime_error("a shape has too many vertices for its batch");
      vertices.clear();
      indices.clear();
      for (int c = 0; c < kInstanceBatch; ++c) {
        const auto base = static_cast<uint16_t>(vertices.size());
        for (const ShapeVertex& v : mesh.vertices) vertices.push_back({v, static_cast<float>(c)});
        for (uint16_t k : mesh.indices) indices.push_back(static_cast<uint16_t>(base + k));
      }
      GpuShape& s = shapes[i][static_cast<size_t>(d)];
      glGenVertexArrays(1, &s.vao);
      glBindVertexArray(s.vao);
      glGenBuffers(1, &s.vbo);
      glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(BatchVertex)),
                   vertices.data(), GL_STATIC_DRAW);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), nullptr);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(BatchVertex),
                            reinterpret_cast<void*>(offsetof(ShapeVertex, side)));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(BatchVertex),
                            reinterpret_cast<void*>(offsetof(BatchVertex, copy)));
      glGenBuffers(1, &s.ebo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ebo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                   indices.data(), GL_STATIC_DRAW);
      s.count = static_cast<GLsizei>(mesh.indices.size());
    }

  glGenVertexArrays(1, &particleVao);
  glBindVertexArray(particleVao);
  glGenBuffers(1, &particleVbo);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  const auto pv = [](GLuint loc, GLint n, size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                          reinterpret_cast<void*>(offset));
  };
  pv(0, 3, offsetof(ParticleVertex, pos));
  pv(1, 2, offsetof(ParticleVertex, uv));
  pv(2, 4, offsetof(ParticleVertex, colour));
  pv(3, 1, offsetof(ParticleVertex, shape));

  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  const auto uv = [](GLuint loc, GLint n, size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offset));
  };
  uv(0, 2, offsetof(UiVertex, pos));
  uv(1, 2, offsetof(UiVertex, uv));
  uv(2, 4, offsetof(UiVertex, colour));
  uv(3, 2, offsetof(UiVertex, local));
  uv(4, 4, offsetof(UiVertex, params));
  glBindVertexArray(0);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  fontTexture =
      gl::texture2D(GL_R8, font->atlasWidth(), font->atlasHeight(), GL_RED, font->atlas().data());
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

Renderer::Impl::~Impl() {
  for (auto& details : shapes)
    for (GpuShape& s : details) {
      glDeleteVertexArrays(1, &s.vao);
      glDeleteBuffers(1, &s.vbo);
      glDeleteBuffers(1, &s.ebo);
    }
  for (auto& [key, t] : textures) glDeleteTextures(1, &t.id);
  const GLuint tex[] = {fontTexture, whiteTexture};
  glDeleteTextures(2, tex);
  const GLuint buffers[] = {instanceUbo, particleVbo, uiVbo};
  glDeleteBuffers(3, buffers);
  const GLuint vaos[] = {emptyVao, particleVao, uiVao};
  glDeleteVertexArrays(3, vaos);
  for (GLuint p : {skyProgram, meshProgram, seaProgram, particleProgram, uiProgram, stretchProgram})
    glDeleteProgram(p);
  releaseScene();
}

void Renderer::Impl::releaseScene() {
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneColour) glDeleteTextures(1, &sceneColour);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  sceneFbo = sceneColour = sceneDepth = 0;
  sceneWidth = sceneHeight = 0;
}

bool Renderer::Impl::bindScene(int width, int height) {
  if (!sceneFbo || width != sceneWidth || height != sceneHeight) {
    releaseScene();
    sceneColour = gl::texture2D(GL_RGBA8, width, height, GL_RGBA, nullptr);
    glGenRenderbuffers(1, &sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    sceneWidth = width;
    sceneHeight = height;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      releaseScene();
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  return true;
}

void Renderer::Impl::addMesh(const platform::MeshRenderer& mr, const glm::mat4& world) {
  const Vec3 size = mr.size();
  glm::mat4 m = glm::translate(world, mr.offset());
  float stretch = 0.0f;
  switch (mr.shape()) {
    case MeshShape::Capsule: {
      // Radius-1 halves scaled to the capsule's radius, pushed apart to make up its height.
      const float r = std::max(1e-4f, std::min(size.x, size.z) * 0.5f);
      m = glm::scale(m, Vec3(size.x * 0.5f, r, size.z * 0.5f));
      stretch = std::max(0.0f, size.y * 0.5f - r) / r;
      break;
    }
    case MeshShape::Plane:
      m = glm::scale(m, Vec3(size.x, 1.0f, size.z));
      break;
    default:
      m = glm::scale(m, size);
      break;
  }
  const Vec4 colour = mr.material() ? mr.material()->colour : Vec4(1.0f, 0.0f, 1.0f, 1.0f);
  const bool sea = mr.material() && mr.material()->sea;
  if (sea && !waterSeen) {
    waterY = m[3].y;
    waterSeen = true;
  }
  const Instance inst{m, colour, stretch, {0, 0, 0}};
  if (colour.w < 0.999f) {
    if (colour.w <= 0.0f) return;
    transparent.push_back({inst, mr.shape(), sea, platform::distance(Vec3(m[3]), camera.position)});
  } else {
    (sea ? opaqueSea : opaque)[static_cast<size_t>(mr.shape())].push_back(inst);
  }
}

void Renderer::Impl::collect(const Node& n, const glm::mat4& parent) {
  if (!n.activeSelf() || n.destroyed()) return;
  if (n.getComponent<platform::Canvas>()) {
    canvases.push_back(&n);
    return;
  }
  const glm::mat4 world = parent * localMatrix(n);
  const platform::Animator* animator = nullptr;
  const platform::FigureRig* rig = nullptr;
  for (const auto& c : n.components()) {
    const platform::Component* raw = c.get();
    if (const auto* mr = dynamic_cast<const platform::MeshRenderer*>(raw)) {
      addMesh(*mr, world);
    } else if (const auto* fx = dynamic_cast<const platform::ParticleEffect*>(raw)) {
      if (fx->isPlaying()) effects.emplace_back(fx, world);
    } else if (const auto* tp = dynamic_cast<const platform::TrajectoryPreview*>(raw)) {
      if (tp->visible() && tp->path().size() >= 2) previews.push_back(tp);
    } else if (const auto* an = dynamic_cast<const platform::Animator*>(raw)) {
      animator = an;
    } else if (const auto* fr = dynamic_cast<const platform::FigureRig*>(raw)) {
      rig = fr;
    } else if (const auto* wf = dynamic_cast<const platform::WaterFootprint*>(raw)) {
      footprints.push_back({wf, world});
    }
  }
  if (!animator || !rig || !rig->armR || !rig->torso) {
    for (const Node* child : n.children()) collect(*child, world);
    return;
  }

  // A figure: its shadow at its feet, and its parts turned about their joints as the animator's
  // state says.
  marks.push_back(
      blobShadow(Vec3(world[3]), world[3].y, Vec3(world[0]) * 0.32f, Vec3(world[2]) * 0.26f));
  const FigurePose pose = figurePose(rig->motions.get(), animator->currentState(), animator->time(),
                                     currentClip(*animator));
  const auto pivotOf = [](const Node& part, bool shoulder) {
    const auto* mr = part.getComponent<platform::MeshRenderer>();
    const Vec3 size = mr ? mr->size() : Vec3(0.0f);
    const float up = shoulder ? size.y * 0.5f - size.x * 0.5f : size.y * 0.5f;
    return part.localPosition() + Vec3(0.0f, up, 0.0f);
  };
  const auto about = [](const Vec3& pivot, const platform::Quat& q) {
    return glm::translate(glm::mat4(1.0f), pivot) * glm::mat4_cast(q) *
           glm::translate(glm::mat4(1.0f), -pivot);
  };
  const glm::mat4 body = world * pose.body;
  const glm::mat4 rightArm = body * about(pivotOf(*rig->armR, true), pose.armR);
  for (const Node* child : n.children()) {
    if (child == rig->armL)
      collect(*child, body * about(pivotOf(*child, true), pose.armL));
    else if (child == rig->armR || child == rig->sword)
      collect(*child, rightArm);
    else if (child == rig->legs)
      collect(*child, body * about(pivotOf(*child, false), pose.legs));
    else
      collect(*child, body);
  }
}

// A round mesh is drawn with as many segments as its size on screen needs: a soldier's arm far
// off spans a few pixels, where ten segments and eight rings are only work for the vertex stage
// of a software renderer. The steps lie where a facet is still narrower than about two pixels,
// so a figure walking across one changes nothing a player can see.
ShapeDetail Renderer::Impl::detailFor(MeshShape shape, const glm::mat4& m) const {
  float radius = 0.0f;  // of the round cross-section, in the shape's own units
  switch (shape) {
    case MeshShape::Sphere:
      radius = 0.5f * std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])),
                                          glm::dot(Vec3(m[1]), Vec3(m[1])),
                                          glm::dot(Vec3(m[2]), Vec3(m[2]))}));
      break;
    case MeshShape::Capsule:
    case MeshShape::Cylinder:
      radius =
          (shape == MeshShape::Capsule ? 1.0f : 0.5f) *
          std::sqrt(std::max(glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[2]), Vec3(m[2]))));
      break;
    case MeshShape::Box:
    case MeshShape::Plane:
      return ShapeDetail::Full;
  }
  const glm::vec4 row(viewProj[0][3], viewProj[1][3], viewProj[2][3], viewProj[3][3]);
  const float depth = glm::dot(row, glm::vec4(Vec3(m[3]), 1.0f));
  if (depth <= kNear) return ShapeDetail::Full;
  const float pixels = radius * pixelsPerUnit / depth;
  if (pixels < kLowDetailPixels) return ShapeDetail::Low;
  if (pixels < kMediumDetailPixels) return ShapeDetail::Medium;
  return ShapeDetail::Full;
}

void Renderer::Impl::drawInstances(MeshShape shape, const Instance* all, size_t total,
                                   bool nearFirst) {
  for (auto& v : inView) v.clear();
  for (size_t i = 0; i < total; ++i)
    if (mayBeInView(frustum, shape, all[i].model, all[i].stretch))
      inView[static_cast<size_t>(detailFor(shape, all[i].model))].push_back(all[i]);
  const glm::vec4 depthRow(viewProj[0][3], viewProj[1][3], viewProj[2][3], viewProj[3][3]);
  for (int d = 0; d < kShapeDetails; ++d) {
    std::vector<Instance>& list = inView[static_cast<size_t>(d)];
    const size_t count = list.size();
    if (count == 0) continue;
    if (nearFirst) {
      // Opaque meshes near to far: what stands behind a crowd fails the depth test before it
      // is shaded.
      byDepth.clear();
      for (size_t i = 0; i < count; ++i)
        byDepth.emplace_back(glm::dot(depthRow, list[i].model[3]), static_cast<uint32_t>(i));
      std::sort(byDepth.begin(), byDepth.end());
      sorted.clear();
      for (const auto& [depth, i] : byDepth) sorted.push_back(list[i]);
      list.swap(sorted);
    }
    // The block is read kInstanceBatch at a time: the last batch is padded to its full size.
    const size_t batches = (count + kInstanceBatch - 1) / kInstanceBatch;
    list.resize(batches * kInstanceBatch);
    const GpuShape& s = shapes[static_cast<size_t>(shape)][static_cast<size_t>(d)];
    glBindVertexArray(s.vao);
    glBindBuffer(GL_UNIFORM_BUFFER, instanceUbo);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)),
                 list.data(), GL_STREAM_DRAW);
    constexpr GLsizeiptr kBatchBytes = kInstanceBatch * sizeof(Instance);
    for (size_t b = 0; b < batches; ++b) {
      glBindBufferRange(GL_UNIFORM_BUFFER, 0, instanceUbo, static_cast<GLintptr>(b) * kBatchBytes,
                        kBatchBytes);
      const size_t n = std::min<size_t>(kInstanceBatch, count - b * kInstanceBatch);
      glDrawElements(GL_TRIANGLES, s.count * static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, nullptr);
    }
  }
}

void Renderer::Impl::collectGroundMarks(double now) {
  wakes.begin(now);
  for (const auto& [fp, world] : footprints) {
    const Vec3 centre(world * glm::vec4(fp->centre, 1.0f));
    const Vec3 halfX = Vec3(world[0]) * fp->halfSize.x;
    const Vec3 halfZ = Vec3(world[2]) * fp->halfSize.y;
    marks.push_back(blobShadow(centre, waterY, halfX, halfZ));
    const Vec3 stern = centre - halfZ;
    wakes.track(fp->node().sequence(), Vec3(stern.x, waterY, stern.z), Vec3(halfX.x, 0, halfX.z));
  }
  wakes.end();
  marks.insert(marks.end(), wakes.marks().begin(), wakes.marks().end());
}

void Renderer::Impl::pushFlat(const FlatMark& m) {
  const Vec3 a = m.centre - m.halfX - m.halfZ, b = m.centre + m.halfX - m.halfZ;
  const Vec3 c = m.centre + m.halfX + m.halfZ, d = m.centre - m.halfX + m.halfZ;
  const ParticleVertex v[4] = {{a, {0, 0}, m.colour, m.shape},
                               {b, {1, 0}, m.colour, m.shape},
                               {c, {1, 1}, m.colour, m.shape},
                               {d, {0, 1}, m.colour, m.shape}};
  particles.insert(particles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
}

void Renderer::Impl::drawEffects(const glm::mat4& viewProj) {
  particles.clear();
  // Shadows and wakes first: everything else of this pass lies over them.
  for (const FlatMark& m : marks) pushFlat(m);
  const Vec3 right = camera.rotation * Vec3(1, 0, 0);
  const Vec3 up = camera.rotation * Vec3(0, 1, 0);
  for (const auto& [fx, world] : effects) {
    const EffectPlacement at{Vec3(world[3]), glm::normalize(Vec3(world[2])),
                             static_cast<uint32_t>(fx->node().sequence())};
    emitParticles(fx->description(), fx->age(), at, sprites);
    for (const Particle& p : sprites) {
      // A quad facing the camera, turned by the particle's spin.
      const float c = std::cos(p.spin), s = std::sin(p.spin);
      const Vec3 rx = (right * c + up * s) * p.size * 0.5f;
      const Vec3 ry = (up * c - right * s) * p.size * 0.5f;
      const Vec4 col{Vec3(p.colour) * p.colour.w, p.colour.w * (1.0f - p.additive)};
      const float shape = p.square ? 1.0f : 0.0f;
      const ParticleVertex v[4] = {{p.position - rx - ry, {0, 0}, col, shape},
                                   {p.position + rx - ry, {1, 0}, col, shape},
                                   {p.position + rx + ry, {1, 1}, col, shape},
                                   {p.position - rx + ry, {0, 1}, col, shape}};
      particles.insert(particles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
  }
  // The aiming line: a ribbon turned towards the camera, dashed every half metre, and a ring
  // where it ends.
  const size_t lineFirst = particles.size();
  for (const platform::TrajectoryPreview* tp : previews) {
    if (const auto ring = landingRing(tp->path())) pushFlat(*ring);
    const auto& path = tp->path();
    const float half = std::max(tp->lineWidth(), 0.01f) * 0.5f;
    const Vec4 col{0.95f, 0.95f, 0.95f, 0.9f};
    float along = 0.0f;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      const Vec3 a = path[i], b = path[i + 1];
      const Vec3 d = b - a;
      const float len = glm::length(d);
      if (len < 1e-5f) continue;
      Vec3 side = glm::cross(d, camera.position - (a + b) * 0.5f);
      const float sl = glm::length(side);
      if (sl < 1e-6f) continue;
      side *= half / sl;
      const float u0 = along / 0.5f, u1 = (along + len) / 0.5f;
      along += len;
      const ParticleVertex v[4] = {{a - side, {u0, 0}, col, 2.0f},
                                   {b - side, {u1, 0}, col, 2.0f},
                                   {b + side, {u1, 1}, col, 2.0f},
                                   {a + side, {u0, 1}, col, 2.0f}};
      particles.insert(particles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
  }
  if (particles.empty()) return;
  glUseProgram(particleProgram);
  glUniformMatrix4fv(glGetUniformLocation(particleProgram, "u_viewProj"), 1, GL_FALSE,
                     &viewProj[0][0]);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particles.size() * sizeof(ParticleVertex)),
               particles.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  const GLint dim = glGetUniformLocation(particleProgram, "u_dim");
  glUniform1f(dim, 1.0f);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particles.size()));
  // Where a figure, a sail or a hull stands in front of the line, it shows through, fainter:
  // the player never loses his aim behind the captain.
  if (particles.size() > lineFirst) {
    glDepthFunc(GL_GREATER);
    glUniform1f(dim, 0.6f);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(lineFirst),
                 static_cast<GLsizei>(particles.size() - lineFirst));
    glDepthFunc(GL_LEQUAL);
  }
  glDepthMask(GL_TRUE);
}

GLuint Renderer::Impl::textureFor(const std::shared_ptr<const platform::Texture>& tex) {
  if (!tex || tex->width <= 0 || tex->height <= 0 ||
      tex->rgba.size() != static_cast<size_t>(tex->width * tex->height * 4))
    return whiteTexture;
  if (const auto it = textures.find(tex.get()); it != textures.end()) return it->second.id;
  const GLuint id = gl::texture2D(GL_RGBA8, tex->width, tex->height, GL_RGBA, tex->rgba.data());
  textures.emplace(tex.get(), CachedTexture{id, tex});
  return id;
}

void Renderer::Impl::pushQuad(const platform::Rect& r, const Vec4& top, const Vec4& bottom,
                              float mode, float radius, GLuint texture, Vec2 uv0, Vec2 uv1,
                              float extra) {
  const Vec2 size = r.size();
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  const Vec2 half = size * 0.5f;
  const Vec4 params{mode, mode == 2.0f ? extra : half.x, half.y,
                    std::min(radius, std::min(half.x, half.y))};
  // uv0 is the top-left texel corner (rows run top first), uv1 the bottom-right.
  const UiVertex v[4] = {{{r.min.x, r.min.y}, {uv0.x, uv1.y}, bottom, -half, params},
                         {{r.max.x, r.min.y}, {uv1.x, uv1.y}, bottom, {half.x, -half.y}, params},
                         {{r.max.x, r.max.y}, {uv1.x, uv0.y}, top, half, params},
                         {{r.min.x, r.max.y}, {uv0.x, uv0.y}, top, {-half.x, half.y}, params}};
  if (batches.empty() || batches.back().texture != texture)
    batches.push_back({texture, static_cast<GLsizei>(ui.size()), 0});
  ui.insert(ui.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
  batches.back().count += 6;
}

void Renderer::Impl::pushText(const std::string& text, const platform::Rect& r, float size,
                              const Vec4& colour, platform::Label::Align align) {
  if (text.empty() || size <= 0.0f) return;
  // Lines split at '\n'; a line wider than its rect shrinks the whole label to fit.
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (true) {
    const size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest = rest.substr(nl + 1);
  }
  float widest = 0.0f;
  for (std::string_view l : lines) widest = std::max(widest, font->width(l, size));
  const float room = r.size().x * 0.96f;
  if (widest > room && widest > 0.0f) size *= room / widest;
  const float lineHeight = size * 1.15f;
  const float capCentre = size * 0.36f;  // about half a capital's height above the baseline
  const float blockTop = r.center().y + lineHeight * static_cast<float>(lines.size() - 1) * 0.5f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const float w = font->width(lines[i], size);
    float x = r.center().x - w * 0.5f;
    if (align == platform::Label::Align::Left) x = r.min.x;
    if (align == platform::Label::Align::Right) x = r.max.x - w;
    const float baseline = blockTop - lineHeight * static_cast<float>(i) - capCentre;
    font->layout(lines[i], size, glyphs);
    for (const GlyphQuad& g : glyphs)
      pushQuad({{x + g.x0, baseline + g.y0}, {x + g.x1, baseline + g.y1}}, colour, colour, 2.0f,
               0.0f, fontTexture, {g.u0, g.v0}, {g.u1, g.v1}, 0.16f);
  }
}

void Renderer::Impl::drawHand(const platform::Rect& r, const Vec4& colour) {
  // A pointing hand: a palm with a raised index finger, outlined so it reads on any background.
  const Vec2 s = r.size();
  const auto sub = [&](float x0, float y0, float x1, float y1) {
    return platform::Rect{{r.min.x + s.x * x0, r.min.y + s.y * y0},
                          {r.min.x + s.x * x1, r.min.y + s.y * y1}};
  };
  const Vec4 ink{0.15f, 0.1f, 0.08f, colour.w};
  const float pad = s.x * 0.03f;
  const auto outlined = [&](const platform::Rect& p, float radius) {
    pushQuad({p.min - pad, p.max + pad}, ink, ink, 0.0f, radius + pad, whiteTexture);
  };
  const platform::Rect palm = sub(0.22f, 0.0f, 0.86f, 0.52f);
  const platform::Rect finger = sub(0.34f, 0.3f, 0.54f, 1.0f);
  const platform::Rect thumb = sub(0.08f, 0.2f, 0.36f, 0.42f);
  outlined(palm, s.x * 0.14f);
  outlined(finger, s.x * 0.1f);
  outlined(thumb, s.x * 0.1f);
  pushQuad(palm, colour, colour * Vec4(0.92f, 0.9f, 0.88f, 1.0f), 0.0f, s.x * 0.14f, whiteTexture);
  pushQuad(finger, colour, colour, 0.0f, s.x * 0.1f, whiteTexture);
  pushQuad(thumb, colour, colour, 0.0f, s.x * 0.1f, whiteTexture);
}

// A raised key: a darker lip below the face; pressed, the face sinks onto it.
void Renderer::Impl::pushKey(const platform::Rect& r, const Vec4& c, bool down) {
  const Vec2 size = r.size();
  const float lip = std::min(14.0f, size.y * 0.09f);
  const float radius = std::min(30.0f, std::min(size.x, size.y) * 0.22f);
  const Vec4 dark{Vec3(c) * 0.58f, c.w};
  const Vec4 light{glm::min(Vec3(c) * 1.18f + 0.04f, Vec3(1.0f)), c.w};
  const Vec4 shade{Vec3(c) * 0.9f, c.w};
  platform::Rect face = r;
  face.min.y += lip;
  const float sink = down ? lip * 0.7f : 0.0f;
  pushQuad({{r.min.x, r.min.y}, {r.max.x, r.max.y - lip}}, dark, dark, 0.0f, radius, whiteTexture);
  pushQuad({face.min - Vec2(0.0f, sink), face.max - Vec2(0.0f, sink)}, light, shade, 0.0f, radius,
           whiteTexture);
}

// parentSink: how far a pressed button above moved this node down with its face (0 when not
// pressed).
void Renderer::Impl::buildUi(const Node& n, Vec2 offset, bool parentButton, float parentSink) {
  if (!n.activeSelf() || n.destroyed()) return;
  const auto* element = n.getComponent<platform::RectElement>();
  std::optional<platform::Rect> rect;
  if (element)
    rect = element->canvasRect();
  else if (const auto* canvas = n.getComponent<platform::Canvas>())
    rect = canvas->rect();
  if (rect) {
    rect->min += offset;
    rect->max += offset;
  }
  const auto* button = n.getComponent<platform::Button>();
  bool pressed = false;
  if (button && button->interactable && rect && pointer && pointer->isDown())
    pressed = rect->contains(pointer->position() - offset);

  if (const auto* image = n.getComponent<platform::Image>(); image && rect) {
    const Vec4 c = image->color;
    const Vec2 size = rect->size();
    if (image->sprite && image->sprite->texture) {
      const platform::Sprite& sp = *image->sprite;
      const Vec2 texSize(static_cast<float>(sp.texture->width),
                         static_cast<float>(sp.texture->height));
      pushQuad(*rect, c, c, 1.0f, 0.0f, textureFor(sp.texture), sp.rectMin / texSize,
               (sp.rectMin + sp.rectSize) / texSize);
    } else {
      switch (image->look) {
        case platform::ImageLook::Hand:
          drawHand(*rect, c);
          break;
        case platform::ImageLook::Key:
          if (button || !parentButton) {
            pushKey(*rect, c, pressed);
          } else {
            // Its parent's key face: the lip stays where the button is, the face sinks with it.
            const Vec2 back(0.0f, parentSink);
            pushKey({rect->min + back, rect->max + back}, c, parentSink > 0.0f);
          }
          break;
        case platform::ImageLook::Flat:
          pushQuad(*rect, c, c, 0.0f, 0.0f, whiteTexture);
          break;
        case platform::ImageLook::Panel:
          pushQuad(*rect, c, c, 0.0f, std::min(26.0f, std::min(size.x, size.y) * 0.2f),
                   whiteTexture);
          break;
      }
      // A portrait stands on its look, in its own colours.
      if (const GLuint picture = image->portrait ? portraits.textureOf(*image->portrait) : 0)
        pushQuad(*rect, Vec4(1.0f), Vec4(1.0f), 1.0f, 0.0f, picture, Vec2(0.0f, 1.0f),
                 Vec2(1.0f, 0.0f));
    }
  }
  if (const auto* label = n.getComponent<platform::Label>(); label && rect) {
    pushText(label->text(), *rect, label->fontSize(), label->color(), label->alignment());
  }
  // Children of a pressed button sink with its face.
  const float sink = pressed ? std::min(14.0f, rect->size().y * 0.09f) * 0.7f : 0.0f;
  for (const Node* child : n.children())
    buildUi(*child, offset - Vec2(0.0f, sink), button != nullptr, sink);
}

void Renderer::Impl::flushUi(const PixelRect& area) {
  if (ui.empty()) return;
  glViewport(area.x, area.y, area.width, area.height);
  glUseProgram(uiProgram);
  glUniform2f(glGetUniformLocation(uiProgram, "u_canvas"), kCanvasWidth, kCanvasHeight);
  glUniform1i(glGetUniformLocation(uiProgram, "u_tex"), 0);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.size() * sizeof(UiVertex)), ui.data(),
               GL_STREAM_DRAW);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  for (const UiBatch& b : batches) {
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glDrawArrays(GL_TRIANGLES, b.first, b.count);
  }
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::draw(const platform::World& world, int width, int height,
                    const DrawOptions& options) {
  Impl& r = *impl_;
  const bool picture = options.pictureCamera != nullptr;
  if (!picture) r.portraits.prepare(world, *this);
  r.fault.reset();
  const PixelRect area = picture ? PixelRect{0, 0, width, height} : playArea(width, height);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, picture ? 0.0f : 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (area.width <= 0 || area.height <= 0) return;

  r.camera = picture ? *options.pictureCamera : cameraOf(world);
  r.pointer = world.findService<platform::PointerInput>();
  for (auto& v : r.opaque) v.clear();
  for (auto& v : r.opaqueSea) v.clear();
  r.transparent.clear();
  r.effects.clear();
  r.previews.clear();
  r.footprints.clear();
  r.marks.clear();
  r.canvases.clear();
  r.waterSeen = false;
  r.waterY = kDefaultWaterY;
  for (const Node* root : world.roots()) r.collect(*root, glm::mat4(1.0f));
  r.collectGroundMarks(world.time().unscaledTime);

  const float aspect = static_cast<float>(area.width) / static_cast<float>(area.height);
  const glm::mat4 view = viewMatrix(r.camera);
  const glm::mat4 proj = projectionMatrix(r.camera, aspect);
  const glm::mat4 viewProj = proj * view;
  r.frustum = frustumOf(viewProj);
  r.viewProj = viewProj;
  r.pixelsPerUnit = proj[1][1] * static_cast<float>(area.height) * 0.5f;
  const Vec3 sun = glm::normalize(Vec3(0.45f, 0.8f, -0.4f));
  const float time = static_cast<float>(std::fmod(world.time().unscaledTime, 3600.0));

  // Below full size the scene goes into a target of its own, stretched over the play area before
  // the canvas, which stays at the window's size so that its text stays sharp.
  PixelRect sceneArea = area;
  GLint target = 0;
  bool scaled = false;
  if (!picture && options.sceneScale > 0.0f && options.sceneScale < 1.0f) {
    const auto scaledSide = [&](int side) {
      return std::max(1,
                      static_cast<int>(std::lround(static_cast<float>(side) * options.sceneScale)));
    };
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (r.bindScene(scaledSide(area.width), scaledSide(area.height))) {
      scaled = true;
      sceneArea = PixelRect{0, 0, r.sceneWidth, r.sceneHeight};
      glViewport(0, 0, sceneArea.width, sceneArea.height);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    }
  }
  glViewport(sceneArea.x, sceneArea.y, sceneArea.width, sceneArea.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(sceneArea.x, sceneArea.y, sceneArea.width, sceneArea.height);

  const auto common = [&](GLuint program) {
    glUseProgram(program);
    glUniform3fv(glGetUniformLocation(program, "u_camPos"), 1, &r.camera.position[0]);
    glUniform3fv(glGetUniformLocation(program, "u_sun"), 1, &sun[0]);
    glUniform1f(glGetUniformLocation(program, "u_time"), time);
  };

  glDisable(GL_BLEND);
  // Opaque meshes. The z mirror turns outward counter-clockwise faces clockwise on screen.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  const auto meshes = [&](bool sea) {
    const GLuint program = sea ? r.seaProgram : r.meshProgram;
    common(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_viewProj"), 1, GL_FALSE, &viewProj[0][0]);
  };
  r.checkpoint("before the meshes");
  meshes(false);
  for (MeshShape shape : kShapes) {
    const auto& list = r.opaque[static_cast<size_t>(shape)];
    r.drawInstances(shape, list.data(), list.size(), true);
  }
  // The sea after the solid meshes, so that the depth test spares the water's shading wherever
  // a hull or the land already stands in front of it.
  meshes(true);
  for (MeshShape shape : kShapes) {
    const auto& list = r.opaqueSea[static_cast<size_t>(shape)];
    r.drawInstances(shape, list.data(), list.size(), true);
  }
  r.checkpoint("the opaque meshes");

  // Sky and the open water beyond the sea planes, last of the opaque passes: drawn at the far
  // plane, it shades only the pixels nothing else has covered.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  if (!picture) {
    common(r.skyProgram);
    const glm::mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(glGetUniformLocation(r.skyProgram, "u_invViewProj"), 1, GL_FALSE,
                       &inv[0][0]);
    glUniform1f(glGetUniformLocation(r.skyProgram, "u_waterY"), r.waterY);
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  r.checkpoint("the sky");

  // See-through meshes, far to near, in runs of one shape, blended over the sky.
  if (!r.transparent.empty()) {
    std::sort(
        r.transparent.begin(), r.transparent.end(),
        [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (size_t i = 0; i < r.transparent.size();) {
      const MeshShape shape = r.transparent[i].shape;
      const bool sea = r.transparent[i].sea;
      if (i == 0 || sea != r.transparent[i - 1].sea) meshes(sea);
      r.ordered.clear();
      for (; i < r.transparent.size() && r.transparent[i].shape == shape &&
             r.transparent[i].sea == sea;
           ++i)
        r.ordered.push_back(r.transparent[i].instance);
      r.drawInstances(shape, r.ordered.data(), r.ordered.size(), false);
    }
    glDepthMask(GL_TRUE);
    r.checkpoint("the see-through meshes");
  }

  common(r.particleProgram);
  r.drawEffects(viewProj);
  r.checkpoint("the particles and the aiming line");

  if (scaled) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(area.x, area.y, area.width, area.height);
    glScissor(area.x, area.y, area.width, area.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(r.stretchProgram);
    glUniform1i(glGetUniformLocation(r.stretchProgram, "u_tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.sceneColour);
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    r.checkpoint("the scene's stretch");
  }

  // The canvas over everything, in the play area.
  r.ui.clear();
  r.batches.clear();
  for (const Node* canvas : r.canvases) r.buildUi(*canvas, Vec2(0.0f), false, 0.0f);
  if (options.pausedOverlay) {
    const platform::Rect all{Vec2(0.0f), Vec2(kCanvasWidth, kCanvasHeight)};
    const Vec4 dim{0.0f, 0.0f, 0.0f, 0.55f};
    r.pushQuad(all, dim, dim, 0.0f, 0.0f, r.whiteTexture);
    r.pushText("Paused", {{0.0f, 900.0f}, {kCanvasWidth, 1100.0f}}, 150.0f, Vec4(1.0f),
               platform::Label::Align::Center);
    r.pushText("Esc resumes", {{0.0f, 780.0f}, {kCanvasWidth, 880.0f}}, 56.0f,
               Vec4(0.85f, 0.9f, 1.0f, 1.0f), platform::Label::Align::Center);
  }
  r.flushUi(area);
  r.checkpoint("the canvas");

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::setErrorChecks(bool on) { impl_->checkErrors = on; }

std::optional<GlFault> Renderer::lastFault() const { return impl_->fault; }

}  // namespace render
