(function () {
  var root = document.getElementById('ov-root');
  function post(message) {
    message.ov = 'ov-mail-body';
    parent.postMessage(message, '*');
  }
  function height() {
    post({ kind: 'height', px: Math.ceil(root.getBoundingClientRect().height) });
  }
  function parse(text) {
    var m = /^rgba?\((.*)\)$/.exec(String(text || '').trim());
    if (!m) return null;
    var parts = m[1].split(/[\s,\/]+/).filter(Boolean);
    if (parts.length < 3) return null;
    var a = 1;
    if (parts.length > 3) {
      a = parts[3].charAt(parts[3].length - 1) === '%' ? parseFloat(parts[3]) / 100 : parseFloat(parts[3]);
      if (!isFinite(a)) a = 1;
    }
    return { r: +parts[0], g: +parts[1], b: +parts[2], a: a };
  }
  function channel(v) {
    v = v / 255;
    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  }
  function lum(c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  }
  function contrast(a, b) {
    var x = lum(a), y = lum(b);
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  }
  function hsl(c) {
    var r = c.r / 255, g = c.g / 255, b = c.b / 255;
    var max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2, h = 0, s = 0;
    if (max !== min) {
      var d = max - min;
      s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
      if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
      else if (max === g) h = (b - r) / d + 2;
      else h = (r - g) / d + 4;
      h /= 6;
    }
    return { h: h, s: s, l: l };
  }
  function rgb(h, s, l, a) {
    function f(p, q, t) {
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1 / 6) return p + (q - p) * 6 * t;
      if (t < 1 / 2) return q;
      if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
      return p;
    }
    var r, g, b;
    if (s === 0) r = g = b = l;
    else {
      var q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
      r = f(p, q, h + 1 / 3);
      g = f(p, q, h);
      b = f(p, q, h - 1 / 3);
    }
    return { r: Math.round(r * 255), g: Math.round(g * 255), b: Math.round(b * 255), a: a };
  }
  function css(c) {
    return 'rgba(' + c.r + ', ' + c.g + ', ' + c.b + ', ' + c.a + ')';
  }
  function darkAdapter(doc, baseColour) {
    var skip = { SCRIPT: 1, STYLE: 1, HEAD: 1, META: 1, TITLE: 1, LINK: 1, BASE: 1, IMG: 1, PICTURE: 1, VIDEO: 1, BR: 1 };
    var base = baseColour || parse(getComputedStyle(doc.documentElement).backgroundColor);
    if (!base || base.a < 1) base = { r: 24, g: 26, b: 31, a: 1 };
    var around = new Map();
    var changes = [];
    var all = doc.getElementsByTagName('*');
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (skip[el.tagName] || el instanceof SVGElement) continue;
      var style = getComputedStyle(el);
      var surround = (el.parentElement && around.get(el.parentElement)) || base;
      var bg = parse(style.backgroundColor);
      var change = {};
      if (bg && bg.a > 0) {
        if (lum(bg) > 0.35) {
          var x = hsl(bg);
          if (x.s < 0.15 && x.l > 0.93) change.bg = 'transparent';
          else {
            var dark = rgb(x.h, x.s * 0.6, 0.1 + (1 - x.l) * 0.75, bg.a);
            change.bg = css(dark);
            if (bg.a >= 0.5) surround = dark;
          }
        } else if (bg.a >= 0.5) surround = bg;
      }
      var fg = parse(style.color);
      if (fg && lum(surround) < 0.2 && contrast(fg, surround) < 4.5) {
        var y = hsl(fg);
        var next = rgb(y.h, y.s, Math.min(0.9, Math.max(0.65, 1 - y.l)), fg.a);
        if (contrast(next, surround) < 4.5) next = rgb(y.h, Math.min(0.5, y.s), 0.85, fg.a);
        change.fg = css(next);
      }
      around.set(el, surround);
      if (change.bg || change.fg) changes.push([el, change]);
    }
    for (var j = 0; j < changes.length; j++) {
      if (changes[j][1].bg) changes[j][0].style.setProperty('background-color', changes[j][1].bg, 'important');
      if (changes[j][1].fg) changes[j][0].style.setProperty('color', changes[j][1].fg, 'important');
    }
  }
  if (document.documentElement.classList.contains('ov-dark')) {
    try {
      darkAdapter(document);
    } catch (e) {}
  }
  // The reports at start and on load wait for the next frame: read at once,
  // the height lays the document out while it is being parsed (before the
  // frame even has its size) and again inside its load event, which the pane
  // and the first paint both wait for; in the frame's first rendering the
  // layout is done anyway.
  function soon() {
    if (window.requestAnimationFrame) window.requestAnimationFrame(height);
    else height();
  }
  soon();
  window.addEventListener('load', soon);
  if (window.ResizeObserver) new ResizeObserver(height).observe(root);
  document.addEventListener('click', function (e) {
    var t = e.target;
    var link = t && t.closest ? t.closest('a') : null;
    if (link) {
      e.preventDefault();
      post({ kind: 'link', href: link.getAttribute('href') || '' });
      return;
    }
    var img = t && t.closest ? t.closest('img') : null;
    if (img && img.currentSrc && img.naturalWidth >= 32 && img.naturalHeight >= 32) {
      e.preventDefault();
      post({ kind: 'image', src: img.currentSrc });
    }
  }, true);
  document.addEventListener('submit', function (e) {
    e.preventDefault();
  }, true);
})();
