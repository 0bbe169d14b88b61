// Particles, ground marks and the aiming line: quads already placed in the world.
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
