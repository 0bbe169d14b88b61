// Built twice: with SEA defined it shades water, without it solid meshes. Two programs and not
// one with a uniform switch: a software renderer may run both sides of a branch on every pixel.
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
