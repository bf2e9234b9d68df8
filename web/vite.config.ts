import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import react from '@vitejs/plugin-react';
import { createLogger, defineConfig, type Plugin } from 'vite';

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

// The message body frame's one script is admitted by its hash; the page's
// policy (the shell's and the development host's) reads it from csp-hashes.json.
const frameScript = readFileSync(new URL('./src/ui/frame-script.js', import.meta.url), 'utf8');
const frameScriptHash = `'sha256-${createHash('sha256').update(frameScript).digest('base64')}'`;

function cspHashes(): Plugin {
  return {
    name: 'ornevo-csp-hashes',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'csp-hashes.json', source: JSON.stringify({ 'script-src': [frameScriptHash] }) + '\n' });
    },
  };
}

// The stylesheet names the fonts by their served paths, which the build emits
// itself; the note that Vite leaves such URLs alone is expected, not news.
const logger = createLogger();
const warn = logger.warn.bind(logger);
logger.warn = (message, options) => {
  if (message.includes("didn't resolve at build time")) return;
  warn(message, options);
};

export default defineConfig({
  customLogger: logger,
  define: {
    __OV_FRAME_SCRIPT_HASH__: JSON.stringify(frameScriptHash),
    // The workspace pages reach the API through the fetch bridge's sentinel host
    // unless a build names a real origin (a browser against a running service).
    __OV_WORKSPACE_ORIGIN__: JSON.stringify(process.env.OV_WORKSPACE_ORIGIN ?? 'https://workspace.ornevo.invalid'),
  },
  plugins: [react(), embeddedFonts(), cspHashes()],
  server: { host: '127.0.0.1', port: 1420, strictPort: true, proxy: proxied },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // No module-preload polyfill: it is an inline script, and the page's policy admits none.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
    // Non-ASCII text in the scripts written as escapes: a script with even one
    // character beyond Latin-1 is kept by WebKit as UTF-16, twice its size, for
    // the page's whole life, and parsed as UTF-16.
    rolldownOptions: { output: { charset: 'ascii' } },
  },
});
