// The focus ring of the focused element as the browser draws it, against what surrounds it: the
// contrast of the outline's colour with the background it is drawn on (that of the nearest
// ancestor with one, and the element's own where the ring lies on it), all from computed styles.
// Where the browser does not match :focus-visible (headless Firefox, its window never focused),
// the style is that of the page's last :focus-visible rule that matches the element.
//
//   ringContrast(page, selector) -> { ratio, how }: ratio 0 when the focus is elsewhere or the
//                                   ring is no solid line of 2 px or more.
export function ringContrast(page, target) {
  return page.evaluate((t) => {
    const rgba = (css) => {
      const probe = document.createElement('span');
      probe.style.color = css;
      document.body.appendChild(probe);
      const v = getComputedStyle(probe).color.match(/[\d.]+/g).map(Number);
      probe.remove();
      return { rgb: v.slice(0, 3), alpha: v.length > 3 ? v[3] : 1 };
    };
    const luminance = ([r, g, b]) => {
      const lin = (v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const contrast = (a, b) => {
      const [x, y] = [luminance(a), luminance(b)];
      return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
    };
    const e = document.activeElement;
    if (!e.matches(t)) return { ratio: 0, how: `the focus on ${e.tagName} ${e.id || e.name}` };
    let style = getComputedStyle(e);
    let how = 'shown';
    if (!e.matches(':focus-visible')) {
      const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules])
          .filter((r) => r.selectorText && r.selectorText.split(',').some((s) => {
            const base = s.trim().replace(/:focus-visible$/, '');
            return s.trim().endsWith(':focus-visible') && e.matches(base || '*');
          }));
      if (!rules.length) return { ratio: 0, how: 'no :focus-visible rule' };
      style = rules[rules.length - 1].style;
      how = 'the :focus-visible rule';
    }
    if (style.outlineStyle !== 'solid' || parseFloat(style.outlineWidth) < 2) {
      return { ratio: 0, how: `${how}: ${style.outlineStyle} ${style.outlineWidth}` };
    }
    const ring = rgba(style.outlineColor).rgb;
    const behind = [];
    for (let a = e.parentElement; a; a = a.parentElement) {
      const bg = rgba(getComputedStyle(a).backgroundColor);
      if (bg.alpha === 1) {
        behind.push(bg.rgb);
        break;
      }
    }
    if (!behind.length) behind.push([255, 255, 255]);
    // A ring drawn over the element's own edge is seen against its background too.
    const own = rgba(getComputedStyle(e).backgroundColor);
    if (parseFloat(style.outlineOffset || '0') < 0 && own.alpha === 1) behind.push(own.rgb);
    return { ratio: Math.min(...behind.map((b) => contrast(ring, b))), how };
  }, target);
}
