// Draws the contacts CSV diagram (1600 × 795 WebP, light and dark) with Debian's chromium.
// Run by hand when the drawing changes; the pictures are committed under public/illustrations.
//   node scripts/csv-diagram.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const out = join(dirname(fileURLToPath(import.meta.url)), '../public/illustrations');
const themes = {
  light: { bg: '#f6f8fb', sheet: '#ffffff', grid: '#e1e5ec', head: '#eef2f7', fg: '#14161b', dim: '#6b7280', accent: '#1795cf', soft: '#e6f4fb', warn: '#c2690a' },
  dark: { bg: '#15171b', sheet: '#1d2026', grid: '#30343c', head: '#252931', fg: '#e4e6eb', dim: '#9aa0aa', accent: '#4fb4e6', soft: '#173041', warn: '#f0a44b' },
};
const rows = [
  ['name', 'email', 'audience'],
  ['Ada Lovelace', 'ada.lovelace@example.com', 'All subscribers'],
  ['"Hopper, Grace"', 'grace.hopper@example.com', 'Customers'],
  ['', 'alan.turing@example.com', ''],
];
const notes = ['optional', 'required', 'optional'];

function svg(t) {
  const x0 = 120, y0 = 150, widths = [420, 560, 380], h = 96;
  const xs = widths.reduce((a, w) => [...a, a[a.length - 1] + w], [x0]);
  const text = (x, y, s, size, color, weight = 500, family = 'DejaVu Sans Mono, monospace') =>
    `<text x="${x}" y="${y}" font-family="${family}" font-size="${size}" font-weight="${weight}" fill="${color}">${s.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</text>`;
  let body = `<rect width="1600" height="795" fill="${t.bg}"/>`;
  body += `<rect x="${x0 - 70}" y="${y0 - 70}" width="${xs[3] - x0 + 100}" height="${h * 4 + 100}" rx="24" fill="${t.sheet}" stroke="${t.grid}" stroke-width="3"/>`;
  ['A', 'B', 'C'].forEach((c, i) => (body += text(xs[i] + widths[i] / 2 - 12, y0 - 24, c, 30, t.dim, 700, 'DejaVu Sans, sans-serif')));
  rows.forEach((r, ri) => {
    const y = y0 + ri * h;
    body += `<text x="${x0 - 40}" y="${y + 58}" font-family="DejaVu Sans, sans-serif" font-size="26" fill="${t.dim}">${ri + 1}</text>`;
    r.forEach((cell, ci) => {
      body += `<rect x="${xs[ci]}" y="${y}" width="${widths[ci]}" height="${h}" fill="${ri === 0 ? t.head : t.sheet}" stroke="${t.grid}" stroke-width="2"/>`;
      const shown = cell || (ci === 0 ? '(from email)' : '(All subscribers)');
      body += text(xs[ci] + 22, y + 60, shown, ri === 0 ? 34 : 28, cell ? (ri === 0 ? t.accent : t.fg) : t.dim, ri === 0 ? 700 : 500);
    });
  });
  notes.forEach((n, i) => {
    const x = xs[i] + 22, y = y0 + h * 4 + 80;
    body += `<rect x="${x - 12}" y="${y - 38}" width="${n.length * 20 + 24}" height="54" rx="27" fill="${n === 'required' ? t.soft : t.head}"/>`;
    body += text(x, y, n, 30, n === 'required' ? t.accent : t.dim, 700, 'DejaVu Sans, sans-serif');
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="795" viewBox="0 0 1600 795">${body}</svg>`;
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
mkdirSync(out, { recursive: true });
for (const [name, t] of Object.entries(themes)) {
  const data = await page.evaluate(async (text) => {
    const img = new Image();
    img.src = `data:image/svg+xml;base64,${btoa(text)}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = 1600;
    canvas.height = 795;
    canvas.getContext('2d').drawImage(img, 0, 0);
    return canvas.toDataURL('image/webp', 0.9);
  }, svg(t));
  writeFileSync(join(out, name === 'light' ? 'csv-explainer.webp' : 'csv-explainer-dark.webp'), Buffer.from(data.split(',')[1], 'base64'));
}
await browser.close();
