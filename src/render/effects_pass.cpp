// The effects pass: ground marks (shadows, wakes, the aiming line's ring), particles and the
// aiming line, blended over the scene in one buffer of camera-facing quads.
#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/water_footprint.h"
#include "platform/physics/trajectory_preview.h"
#include "render/effects.h"
#include "render/renderer_state.h"

namespace render {

using platform::Vec3;
using platform::Vec4;

// Sets up one buffer of interleaved ParticleVertex records. The buffer must be bound before the
// attributes are declared, because the vertex array records whichever buffer is bound at that
// moment. No storage is made here, since drawEffects() refills the buffer each time it draws.
void Renderer::Impl::makeParticleBuffers() {
  glGenVertexArrays(1, &particleVao);
  glBindVertexArray(particleVao);
  glGenBuffers(1, &particleVbo);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  const auto pv = [](GLuint loc, GLint n, size_t offset) {
    gl::floatAttribute(loc, n, sizeof(ParticleVertex), offset);
  };
  pv(0, 3, offsetof(ParticleVertex, pos));
  pv(1, 2, offsetof(ParticleVertex, uv));
  pv(2, 4, offsetof(ParticleVertex, colour));
  pv(3, 1, offsetof(ParticleVertex, shape));
}

// Appends this frame's shadows and wakes to marks, which drawEffects() later turns into quads; it
// does not clear marks itself. Tracking happens between wakes.begin() and wakes.end(), and the
// wakes' marks are read after that.
void Renderer::Impl::collectGroundMarks(double now) {
  wakes.begin(now);
  for (const auto& [fp, world] : footprints) {
    const Vec3 centre(world * glm::vec4(fp->centre, 1.0f));
    // The matrix columns carry the hull's rotation and scale, so these are half extents in world
    // space; halfSize.y runs along the hull's z axis.
    const Vec3 halfX = Vec3(world[0]) * fp->halfSize.x;
    const Vec3 halfZ = Vec3(world[2]) * fp->halfSize.y;
    // A hull sunk under the surface leaves no shadow on it.
    if (const auto shadow = hullShadow(centre, waterY, halfX, halfZ)) marks.push_back(*shadow);
    // The stern is the middle of the hull's -z edge. Its height is replaced by waterY and the
    // sideways vector loses its y, so the wake stays flat on the water while the hull rolls or
    // pitches.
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
  // The draw uses plain triangles without an index buffer, so corners a and c are repeated: abc,
  // then acd.
  particles.insert(particles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
}

void Renderer::Impl::drawEffects() {
  useSceneProgram(particleProgram);
  particles.clear();
  // Shadows and wakes first: everything else of this pass lies over them.
  for (const FlatMark& m : marks) pushFlat(m);
  const Vec3 right = camera.rotation * Vec3(1, 0, 0);
  const Vec3 up = camera.rotation * Vec3(0, 1, 0);
  for (const auto& [fx, world] : effects) {
    // The z axis is normalised because the matrix may carry scale. The node's sequence number is
    // the seed, so two effects of one kind look different while each keeps its own look from frame
    // to frame.
    const EffectPlacement at{Vec3(world[3]), glm::normalize(Vec3(world[2])),
                             static_cast<uint32_t>(fx->node().sequence())};
    emitParticles(fx->description(), fx->age(), at, sprites);
    for (const Particle& p : sprites) {
      // A quad facing the camera, turned by the particle's spin.
      const float c = std::cos(p.spin), s = std::sin(p.spin);
      // The size is the full edge, hence the half. With spin 0 and size 2, rx is right and ry is
      // up, so the corners lie one unit out each way; a quarter turn makes rx up and ry minus
      // right.
      const Vec3 rx = (right * c + up * s) * p.size * 0.5f;
      const Vec3 ry = (up * c - right * s) * p.size * 0.5f;
      // Premultiplied for the blend function below. At alpha 0.5, additive 0 writes alpha 0.5 and
      // covers half the scene, while additive 1 writes alpha 0, so the scene is kept whole and the
      // colour is added to it.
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
    // Written as i + 1 < size so that an empty path does not wrap the unsigned size.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      const Vec3 a = path[i], b = path[i + 1];
      const Vec3 d = b - a;
      const float len = glm::length(d);
      if (len < 1e-5f) continue;
      // The cross product is perpendicular to both the segment and the ray to the camera, so the
      // ribbon shows its full width. It vanishes when the segment points at the camera, and such a
      // segment is skipped before the division.
      Vec3 side = glm::cross(d, camera.position - (a + b) * 0.5f);
      const float sl = glm::length(side);
      if (sl < 1e-6f) continue;
      side *= half / sl;
      // One unit of u is half a metre, and along carries over the bends so the dashes do not
      // restart. A 0.4 m segment starting at 1.2 m runs from u 2.4 to 3.2.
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
  // Quads are tested against the scene's depth but leave none of their own, so overlapping ones
  // blend instead of cutting each other out.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  const GLint dim = glGetUniformLocation(particleProgram, "u_dim");
  glUniform1f(dim, 1.0f);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particles.size()));
  counted(static_cast<GLsizei>(particles.size()));
  // Where a figure, a sail or a hull stands in front of the line, it shows through, fainter:
  // the player never loses his aim behind the captain.
  if (particles.size() > lineFirst) {
    // The depth buffer is unchanged by the first draw, so this passes only fragments behind the
    // scene's surfaces. The landing rings were pushed after lineFirst and show through as well.
    glDepthFunc(GL_GREATER);
    glUniform1f(dim, 0.6f);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(lineFirst),
                 static_cast<GLsizei>(particles.size() - lineFirst));
    counted(static_cast<GLsizei>(particles.size() - lineFirst));
    glDepthFunc(GL_LEQUAL);
  }
  // Depth writes must be back on before the next depth clear, which obeys this mask too.
  glDepthMask(GL_TRUE);
}

}  // namespace render
