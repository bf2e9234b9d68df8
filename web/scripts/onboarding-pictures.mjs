// Draws the four onboarding pictures (720 × 720 WebP) with Debian's chromium.
// Run by hand when a drawing changes; the pictures are committed under public/.
//   node scripts/onboarding-pictures.mjs
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const out = join(dirname(fileURLToPath(import.meta.url)), '../public/onboarding');
const accent = '#1795cf';
const soft = '#e6f4fb';
const purple = '#6d4ff0';
const green = '#12924a';
const amber = '#c2690a';

const card = (x, y, w, h, extra = '') => `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="22" fill="#fff" stroke="#e6e9ef" stroke-width="3" ${extra}/>`;
const line = (x, y, w, c = '#e6e9ef', h = 14) => `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${h / 2}" fill="${c}"/>`;
const dot = (x, y, r, c) => `<circle cx="${x}" cy="${y}" r="${r}" fill="${c}"/>`;

const pictures = {
  welcome: `
    ${card(120, 150, 480, 420, 'filter="url(#s)"')}
    ${[0, 1, 2, 3].map((i) => `${dot(180, 225 + i * 90, 26, [accent, purple, green, amber][i])}${line(225, 207 + i * 90, 220 - i * 20, '#14161b22', 16)}${line(225, 233 + i * 90, 300 - i * 30)}`).join('')}
    <rect x="120" y="150" width="480" height="50" rx="22" fill="${soft}"/>
    ${line(150, 168, 120, accent)}`,
  anywhere: `
    <rect x="90" y="170" width="400" height="290" rx="24" fill="#fff" stroke="#e6e9ef" stroke-width="3" filter="url(#s)"/>
    <rect x="60" y="460" width="460" height="26" rx="13" fill="#d9dee7"/>
    ${line(130, 215, 180, accent)}${line(130, 255, 300)}${line(130, 290, 260)}${line(130, 325, 280)}
    <rect x="440" y="250" width="190" height="340" rx="34" fill="#14161b" filter="url(#s)"/>
    <rect x="456" y="276" width="158" height="290" rx="20" fill="#fff"/>
    ${line(476, 300, 90, accent, 12)}${line(476, 332, 118, '#e6e9ef', 12)}${line(476, 360, 100, '#e6e9ef', 12)}${line(476, 388, 110, '#e6e9ef', 12)}
    <path d="M300 560 q60 -60 140 -40" stroke="${accent}" stroke-width="8" fill="none" stroke-linecap="round" stroke-dasharray="2 18"/>`,
  later: `
    ${card(130, 170, 420, 380, 'filter="url(#s)"')}
    <circle cx="520" cy="220" r="110" fill="#fff" stroke="${accent}" stroke-width="14" filter="url(#s)"/>
    <path d="M520 160 v62 l40 26" stroke="#14161b" stroke-width="14" fill="none" stroke-linecap="round" stroke-linejoin="round"/>
    ${line(170, 330, 220, accent)}${line(170, 370, 300)}${line(170, 405, 260)}${line(170, 440, 280)}
    <rect x="170" y="480" width="150" height="44" rx="22" fill="${accent}"/>`,
  private: `
    <path d="M360 120 l190 70 v150 c0 120 -80 200 -190 240 c-110 -40 -190 -120 -190 -240 v-150 z" fill="#fff" stroke="${accent}" stroke-width="14" stroke-linejoin="round" filter="url(#s)"/>
    <rect x="300" y="330" width="120" height="100" rx="18" fill="${accent}"/>
    <path d="M320 330 v-30 a40 40 0 0 1 80 0 v30" stroke="${accent}" stroke-width="14" fill="none"/>
    <circle cx="360" cy="375" r="12" fill="#fff"/>
    <circle cx="560" cy="520" r="56" fill="${purple}" filter="url(#s)"/>
    <path d="M535 520 l18 18 32 -36" stroke="#fff" stroke-width="12" fill="none" stroke-linecap="round" stroke-linejoin="round"/>`,
};

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
for (const [name, body] of Object.entries(pictures)) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="720" height="720" viewBox="0 0 720 720"><defs><filter id="s" x="-20%" y="-20%" width="140%" height="140%"><feDropShadow dx="0" dy="10" stdDeviation="14" flood-color="#0b2a3b" flood-opacity="0.14"/></filter></defs>${body}</svg>`;
  const data = await page.evaluate(async (text) => {
    const img = new Image();
    img.src = `data:image/svg+xml;base64,${btoa(text)}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = 720;
    canvas.height = 720;
    canvas.getContext('2d').drawImage(img, 0, 0);
    return canvas.toDataURL('image/webp', 0.9);
  }, svg);
  writeFileSync(join(out, `${name}.webp`), Buffer.from(data.split(',')[1], 'base64'));
}
await browser.close();
