// The canvas: quads in canvas pixels (1080 x 1920, y up).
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
