// The scene pass: walks the world for what it draws, poses the figures, culls and sorts the
// meshes, and draws them with the sky and the sea.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <stdexcept>

#include "platform/engine/animator.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/view.h"
#include "platform/engine/water_footprint.h"
#include "platform/engine/world.h"
#include "platform/physics/trajectory_preview.h"
#include "render/pose.h"
#include "render/renderer_state.h"

namespace render {

using platform::MeshShape;
using platform::Node;
using platform::Vec3;
using platform::Vec4;

namespace {

// Radii on screen, in pixels, below which a round mesh is drawn at medium and at low detail.
constexpr float kMediumDetailPixels = 8.0f;
constexpr float kLowDetailPixels = 4.0f;

struct BatchVertex {
  ShapeVertex shape;
  float copy;
};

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

glm::mat4 localMatrix(const Node& n) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), n.localPosition());
  m *= glm::mat4_cast(n.localRotation());
  return glm::scale(m, n.localScale());
}

}  // namespace

glm::mat4 viewMatrix(const platform::CameraState& c) {
  // Left-handed world to right-handed eye space: undo the camera, then mirror z so that the
  // camera's +z forward becomes OpenGL's -z.
  const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  return mirror * glm::mat4_cast(glm::conjugate(c.rotation)) *
         glm::translate(glm::mat4(1.0f), -c.position);
}

glm::mat4 projectionMatrix(const platform::CameraState& c, float aspect) {
  // A picture taller than 9:16 shows more above and below, never less to the sides.
  const float fov = platform::verticalFieldOfView(c.fieldOfView, aspect);
  return glm::perspective(glm::radians(fov), aspect, kNear, kFar);
}

void Renderer::Impl::makeShapes() {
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
      gl::floatAttribute(0, 3, sizeof(BatchVertex), 0);
      gl::floatAttribute(1, 1, sizeof(BatchVertex), offsetof(ShapeVertex, side));
      gl::floatAttribute(2, 1, sizeof(BatchVertex), offsetof(BatchVertex, copy));
      glGenBuffers(1, &s.ebo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ebo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                   indices.data(), GL_STATIC_DRAW);
      s.count = static_cast<GLsizei>(mesh.indices.size());
    }
}

void Renderer::Impl::collectScene(const platform::World& world) {
  for (auto& v : opaque) v.clear();
  for (auto& v : opaqueSea) v.clear();
  transparent.clear();
  effects.clear();
  previews.clear();
  footprints.clear();
  marks.clear();
  canvases.clear();
  waterSeen = false;
  waterY = kDefaultWaterY;
  for (const Node* root : world.roots()) collect(*root, glm::mat4(1.0f));
  collectGroundMarks(world.time().unscaledTime);
}

void Renderer::Impl::addMesh(const platform::MeshRenderer& mr, const glm::mat4& world,
                             float opacity) {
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
  Vec4 colour = mr.material() ? mr.material()->colour : Vec4(1.0f, 0.0f, 1.0f, 1.0f);
  colour.w *= opacity;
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

void Renderer::Impl::collect(const Node& n, const glm::mat4& parent, float opacity) {
  if (!n.activeSelf() || n.destroyed()) return;
  if (const auto* o = n.getComponent<platform::Opacity>()) {
    opacity *= std::clamp(o->value, 0.0f, 1.0f);
    if (opacity <= 0.0f) return;
  }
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
      addMesh(*mr, world, opacity);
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
    for (const Node* child : n.children()) collect(*child, world, opacity);
    return;
  }
  collectFigure(n, glm::translate(world, rig->stand), *animator, *rig, opacity);
}

// A figure: its shadow at its feet, and its parts turned about their joints as the animator's
// state says.
void Renderer::Impl::collectFigure(const Node& n, const glm::mat4& world,
                                   const platform::Animator& animator,
                                   const platform::FigureRig& rig, float opacity) {
  // A faded figure casts a shadow as faint as he is, so that it fades with him and never pops.
  FlatMark shadow =
      blobShadow(Vec3(world[3]), world[3].y, Vec3(world[0]) * 0.32f, Vec3(world[2]) * 0.26f);
  shadow.colour *= opacity;
  marks.push_back(shadow);
  const FigurePose pose = figurePose(rig.motions.get(), animator.currentState(), animator.time(),
                                     currentClip(animator));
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
  const glm::mat4 rightArm = body * about(pivotOf(*rig.armR, true), pose.armR);
  for (const Node* child : n.children()) {
    if (child == rig.armL)
      collect(*child, body * about(pivotOf(*child, true), pose.armL), opacity);
    else if (child == rig.armR || child == rig.sword)
      collect(*child, rightArm, opacity);
    else if (child == rig.legs)
      collect(*child, body * about(pivotOf(*child, false), pose.legs), opacity);
    else
      collect(*child, body, opacity);
  }
}

void Renderer::Impl::setView(const PixelRect& area, double unscaledTime) {
  const float aspect = static_cast<float>(area.width) / static_cast<float>(area.height);
  const glm::mat4 view = viewMatrix(camera);
  const glm::mat4 proj = projectionMatrix(camera, aspect);
  viewProj = proj * view;
  frustum = frustumOf(viewProj);
  pixelsPerUnit = proj[1][1] * static_cast<float>(area.height) * 0.5f;
  sun = glm::normalize(Vec3(0.45f, 0.8f, -0.4f));
  time = static_cast<float>(std::fmod(unscaledTime, 3600.0));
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
      counted(s.count * static_cast<GLsizei>(n));
    }
  }
}

void Renderer::Impl::useSceneProgram(GLuint program) {
  glUseProgram(program);
  glUniform3fv(glGetUniformLocation(program, "u_camPos"), 1, &camera.position[0]);
  glUniform3fv(glGetUniformLocation(program, "u_sun"), 1, &sun[0]);
  glUniform1f(glGetUniformLocation(program, "u_time"), time);
}

void Renderer::Impl::useMeshProgram(bool sea) {
  const GLuint program = sea ? seaProgram : meshProgram;
  useSceneProgram(program);
  glUniformMatrix4fv(glGetUniformLocation(program, "u_viewProj"), 1, GL_FALSE, &viewProj[0][0]);
}

void Renderer::Impl::drawScene(bool picture) {
  glDisable(GL_BLEND);
  // Opaque meshes. The z mirror turns outward counter-clockwise faces clockwise on screen.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  checkpoint("before the meshes");
  useMeshProgram(false);
  for (MeshShape shape : kShapes) {
    const auto& list = opaque[static_cast<size_t>(shape)];
    drawInstances(shape, list.data(), list.size(), true);
  }
  // The sea after the solid meshes, so that the depth test spares the water's shading wherever
  // a hull or the land already stands in front of it.
  useMeshProgram(true);
  for (MeshShape shape : kShapes) {
    const auto& list = opaqueSea[static_cast<size_t>(shape)];
    drawInstances(shape, list.data(), list.size(), true);
  }
  checkpoint("the opaque meshes");

  // Sky and the open water beyond the sea planes, last of the opaque passes: drawn at the far
  // plane, it shades only the pixels nothing else has covered.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  if (!picture) {
    useSceneProgram(skyProgram);
    const glm::mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(glGetUniformLocation(skyProgram, "u_invViewProj"), 1, GL_FALSE, &inv[0][0]);
    glUniform1f(glGetUniformLocation(skyProgram, "u_waterY"), waterY);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    counted(3);
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  checkpoint("the sky");

  // See-through meshes, far to near, in runs of one shape, blended over the sky.
  if (transparent.empty()) return;
  std::sort(
      transparent.begin(), transparent.end(),
      [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (size_t i = 0; i < transparent.size();) {
    const MeshShape shape = transparent[i].shape;
    const bool sea = transparent[i].sea;
    if (i == 0 || sea != transparent[i - 1].sea) useMeshProgram(sea);
    ordered.clear();
    for (; i < transparent.size() && transparent[i].shape == shape && transparent[i].sea == sea;
         ++i)
      ordered.push_back(transparent[i].instance);
    drawInstances(shape, ordered.data(), ordered.size(), false);
  }
  glDepthMask(GL_TRUE);
  checkpoint("the see-through meshes");
}

}  // namespace render
