// An outer box shadow drawn once into a bitmap and laid around its box as a nine-part border
// image. Without compositing, the engine blurs a box-shadow again at every repaint of the area
// it covers (a scrolling transcript beneath a floating panel: every new line); the bitmap costs
// a copy. The bitmap is drawn by the engine's own canvas with the same blur, so it looks the same.

export interface ShadowLayer {
  x: number;
  y: number;
  blur: number;
  spread: number;
  color: string;
}

export interface Sides {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface ShadowGeometry {
  /** How far the shadow reaches beyond the box on each side (CSS px). */
  outset: Sides;
  /** How far into the box, from each edge, the shadow still changes along that edge. */
  inset: Sides;
}

const LENGTH = /^-?\d*\.?\d+(?:e-?\d+)?px$|^0$/;

/**
 * The layers of a computed outer box-shadow ("rgba(0, 0, 0, 0.1) 0px 10px 15px -3px, ..."),
 * or null when there is none or one the bitmap cannot stand for (inset, or not in px).
 */
export function parseBoxShadow(computed: string): ShadowLayer[] | null {
  if (!computed || computed === 'none') return null;
  const layers: ShadowLayer[] = [];
  for (const part of splitTopLevel(computed, (c) => c === ',')) {
    const tokens = splitTopLevel(part, (c) => /\s/.test(c));
    const lengths = tokens.filter((t) => LENGTH.test(t)).map((t) => parseFloat(t));
    const colors = tokens.filter((t) => !LENGTH.test(t));
    // An inner shadow, or no colour of its own (currentColor as the engine would resolve it).
    if (colors.length !== 1 || colors[0] === 'inset' || lengths.length < 2 || lengths.length > 4) return null;
    const [x, y, blur = 0, spread = 0] = lengths;
    if (blur < 0) return null;
    layers.push({ x, y, blur, spread, color: colors[0] });
  }
  return layers.length ? layers : null;
}

/** The non-empty pieces of `list` between separators that stand outside parentheses. */
function splitTopLevel(list: string, isSeparator: (c: string) => boolean): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i <= list.length; i++) {
    const c = list[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (i === list.length || (depth === 0 && isSeparator(c))) {
      const piece = list.slice(start, i).trim();
      if (piece) parts.push(piece);
      start = i + 1;
    }
  }
  return parts;
}

// The engine's blur reaches three standard deviations; the CSS blur radius is two of them.
const reach = (blur: number) => 1.5 * blur;

/** Where the shadow of a box with corner radius `radius` reaches, outside and inside its edges. */
export function shadowGeometry(layers: readonly ShadowLayer[], radius: number): ShadowGeometry {
  const outset: Sides = { top: 0, right: 0, bottom: 0, left: 0 };
  const inset: Sides = { top: 0, right: 0, bottom: 0, left: 0 };
  for (const l of layers) {
    const r = Math.max(0, radius + l.spread);
    const b = reach(l.blur);
    // The shadow's shape is the box grown by the spread and moved by the offset; its corners
    // and the blur around them are where it varies along an edge.
    const sides: [keyof Sides, number][] = [
      ['top', -l.y],
      ['right', l.x],
      ['bottom', l.y],
      ['left', -l.x],
    ];
    for (const [side, towards] of sides) {
      outset[side] = Math.max(outset[side], Math.ceil(l.spread + towards + b));
      inset[side] = Math.max(inset[side], Math.ceil(-towards - l.spread + r + b));
    }
  }
  return { outset, inset };
}

/** The smallest box the nine parts fit: each edge's varying parts, and one pixel between. */
export function minimumBox({ inset }: ShadowGeometry): { width: number; height: number } {
  return { width: inset.left + inset.right + 1, height: inset.top + inset.bottom + 1 };
}

export interface PaintedShadowImage {
  url: string;
  geometry: ShadowGeometry;
  scale: number;
}

// Middle of the template box: the part of each edge that the border image stretches.
const MIDDLE = 2;
const cache = new Map<string, PaintedShadowImage | null>();

/**
 * The shadow of a box with `radius` drawn around a small template box at `scale` device pixels
 * per CSS pixel, as a PNG data URL; null when the page has no 2D canvas.
 */
export function paintShadow(layers: readonly ShadowLayer[], radius: number, scale: number): PaintedShadowImage | null {
  const key = JSON.stringify([layers, radius, scale]);
  if (cache.has(key)) return cache.get(key)!;
  const image = draw(layers, radius, scale);
  cache.set(key, image);
  return image;
}

function draw(layers: readonly ShadowLayer[], radius: number, scale: number): PaintedShadowImage | null {
  const geometry = shadowGeometry(layers, radius);
  const { outset, inset } = geometry;
  const boxW = inset.left + inset.right + MIDDLE;
  const boxH = inset.top + inset.bottom + MIDDLE;
  const canvas = document.createElement('canvas');
  canvas.width = Math.ceil((outset.left + boxW + outset.right) * scale);
  canvas.height = Math.ceil((outset.top + boxH + outset.bottom) * scale);
  const ctx = canvas.getContext('2d');
  if (!ctx || typeof ctx.roundRect !== 'function') return null;
  // Each shape is drawn far off the canvas and only its shadow moved onto it; shadows ignore
  // the transform, so everything is in device pixels. The first layer is on top, as in CSS.
  const away = canvas.width + 1000 * scale;
  for (const l of [...layers].reverse()) {
    ctx.shadowColor = l.color;
    ctx.shadowBlur = l.blur * scale;
    ctx.shadowOffsetX = away + l.x * scale;
    ctx.shadowOffsetY = l.y * scale;
    ctx.fillStyle = '#000';
    ctx.beginPath();
    ctx.roundRect((outset.left - l.spread) * scale - away, (outset.top - l.spread) * scale, (boxW + 2 * l.spread) * scale, (boxH + 2 * l.spread) * scale, Math.max(0, radius + l.spread) * scale);
    ctx.fill();
  }
  // As in CSS, an outer shadow is not drawn beneath its box.
  ctx.shadowColor = 'transparent';
  ctx.globalCompositeOperation = 'destination-out';
  ctx.beginPath();
  ctx.roundRect(outset.left * scale, outset.top * scale, boxW * scale, boxH * scale, radius * scale);
  ctx.fill();
  let url = '';
  try {
    url = canvas.toDataURL('image/png');
  } catch {
    return null;
  }
  return url.startsWith('data:image/png') ? { url, geometry, scale } : null;
}

/** The border-image style that lays `image` around a box (the middle is left to the box). */
export function borderImageStyle({ url, geometry, scale }: PaintedShadowImage): Record<string, string> {
  const { outset: o, inset: i } = geometry;
  const px = (f: (side: keyof Sides) => number) => `${f('top')}px ${f('right')}px ${f('bottom')}px ${f('left')}px`;
  const slice = (['top', 'right', 'bottom', 'left'] as const).map((side) => Math.round((o[side] + i[side]) * scale)).join(' ');
  return {
    borderImageSource: `url("${url}")`,
    borderImageSlice: slice,
    borderImageWidth: px((side) => o[side] + i[side]),
    borderImageOutset: px((side) => o[side]),
    borderImageRepeat: 'stretch',
    borderStyle: 'solid',
    borderColor: 'transparent',
    borderWidth: '0',
  };
}
