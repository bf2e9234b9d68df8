import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const require = createRequire(import.meta.url);

// The six font files the stylesheet names, taken from the npm font packages and
// emitted under /fonts/ with stable names (the stylesheet's font faces point there).
const fontFiles: Record<string, [string, string]> = {
  'Inter-latin.woff2': ['@fontsource-variable/inter', 'inter-latin-wght-normal.woff2'],
  'Inter-latin-ext.woff2': ['@fontsource-variable/inter', 'inter-latin-ext-wght-normal.woff2'],
  'BricolageGrotesque-latin.woff2': ['@fontsource-variable/bricolage-grotesque', 'bricolage-grotesque-latin-wght-normal.woff2'],
  'BricolageGrotesque-latin-ext.woff2': ['@fontsource-variable/bricolage-grotesque', 'bricolage-grotesque-latin-ext-wght-normal.woff2'],
  'JetBrainsMono-latin.woff2': ['@fontsource-variable/jetbrains-mono', 'jetbrains-mono-latin-wght-normal.woff2'],
  'JetBrainsMono-latin-ext.woff2': ['@fontsource-variable/jetbrains-mono', 'jetbrains-mono-latin-ext-wght-normal.woff2'],
};

function fontPath(pkg: string, file: string): string {
  return join(dirname(require.resolve(`${pkg}/package.json`)), 'files', file);
}

function embeddedFonts(): Plugin {
  return {
    name: 'ornevo-fonts',
    generateBundle() {
      for (const [name, [pkg, file]] of Object.entries(fontFiles)) {
        this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(fontPath(pkg, file)) });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const m = req.url?.match(/^\/fonts\/([\w.-]+)$/);
        const entry = m ? fontFiles[m[1]] : undefined;
        if (!entry) return next();
        res.setHeader('Content-Type', 'font/woff2');
        res.end(readFileSync(fontPath(entry[0], entry[1])));
      });
    },
  };
}

// The development host serves the engine on 127.0.0.1:1430; the dev server passes
// its paths through so the page talks to one origin either way.
const devhost = process.env.OV_DEVHOST ?? 'http://127.0.0.1:1430';
const proxied = Object.fromEntries(
  ['/call', '/events', '/file', '/part', '/session'].map((p) => [p, { target: devhost, changeOrigin: true }]),
);

export default defineConfig({
  plugins: [react(), embeddedFonts()],
  server: { host: '127.0.0.1', port: 1420, strictPort: true, proxy: proxied },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // No module-preload polyfill: it is an inline script, and the page's policy admits none.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
  },
});
