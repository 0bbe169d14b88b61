// The sky, and the open sea beyond the sea planes at their height.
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
