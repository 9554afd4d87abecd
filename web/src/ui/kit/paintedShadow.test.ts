import { borderImageStyle, minimumBox, parseBoxShadow, shadowGeometry } from './paintedShadow';

// The theme's large shadow as the engine computes it.
const LG = 'rgba(0, 0, 0, 0.1) 0px 10px 15px -3px, rgba(0, 0, 0, 0.1) 0px 4px 6px -4px';

describe('a painted shadow', () => {
  it.each([
    ['the engine\u2019s computed form', LG, [
      { x: 0, y: 10, blur: 15, spread: -3, color: 'rgba(0, 0, 0, 0.1)' },
      { x: 0, y: 4, blur: 6, spread: -4, color: 'rgba(0, 0, 0, 0.1)' },
    ]],
    ['the colour last, lengths without blur or spread', '2px -1px rgb(0 0 0 / 0.5)', [{ x: 2, y: -1, blur: 0, spread: 0, color: 'rgb(0 0 0 / 0.5)' }]],
    ['no shadow', 'none', null],
    ['an inner shadow', 'rgba(0, 0, 0, 0.1) 0px 1px 2px 0px inset', null],
    ['lengths not in px', 'rgba(0, 0, 0, 0.1) 0 1em 2em', null],
    ['a negative blur', 'rgba(0, 0, 0, 0.1) 0px 1px -2px', null],
  ])('reads %s', (_, css, layers) => {
    expect(parseBoxShadow(css)).toEqual(layers);
  });

  it('reaches as far as the blur around the grown and moved shape, and lays the bitmap\u2019s parts to match', () => {
    const geometry = shadowGeometry(parseBoxShadow(LG)!, 12);
    // Down by the offset: further below than above; inside, the corners' blur reaches deeper at the top.
    expect(geometry).toEqual({ outset: { top: 10, right: 20, bottom: 30, left: 20 }, inset: { top: 45, right: 35, bottom: 25, left: 35 } });
    expect(minimumBox(geometry)).toEqual({ width: 71, height: 71 });
    const style = borderImageStyle({ url: 'data:image/png;base64,x', geometry, scale: 2 });
    expect(style).toMatchObject({
      borderImageSlice: '110 110 110 110',
      borderImageWidth: '55px 55px 55px 55px',
      borderImageOutset: '10px 20px 30px 20px',
    });
  });
});
