// Colours arrive premultiplied, with alpha lowered for the additive part (fire, flashes).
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
