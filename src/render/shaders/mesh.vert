// Many meshes in one plain draw: each vertex names its copy, whose placement is read from the
// uniform block (INSTANCE_VEC4S is defined before this source: six vec4s a copy).
layout(location = 0) in vec3 a_pos;
layout(location = 1) in float a_side;
layout(location = 2) in float a_copy;
layout(std140) uniform Instances {
  vec4 u_instances[INSTANCE_VEC4S];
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
