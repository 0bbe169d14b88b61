// Modes: 0 a rounded rect, 1 a sprite, 2 text from the distance-field atlas.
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
