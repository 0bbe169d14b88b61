// Shared by the sky and the meshes (and the particles' fog), so that the water the sea planes
// draw and the open water painted behind them are the same colour at every point.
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
