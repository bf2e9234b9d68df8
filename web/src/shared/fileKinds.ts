// How a file is previewed, from its content type and name alone: the preview
// kind, the media type its bytes get as a blob, how much of a text file is
// decoded, and whether its extension may be handed to the system's own
// application. Nothing here reads a file.

export type PreviewKind = 'text' | 'pdf' | 'table' | 'image' | 'video' | 'audio' | 'none';
export interface PreviewDecision { preview: PreviewKind; blobType: string }

export const textPreviewLimit = 1_048_576;

export const unknownContentTypes: ReadonlySet<string> = new Set([
  '', 'application/octet-stream', 'binary/octet-stream', 'application/x-download', 'application/download',
  'application/force-download', 'application/unknown',
]);

export const neverPreviewedExtensions: ReadonlySet<string> = new Set([
  'html', 'htm', 'xhtml', 'svg', 'svgz', 'xml', 'js', 'mjs', 'exe', 'dmg', 'app', 'bat', 'cmd', 'ps1', 'sh',
]);

const imageTypes: Record<string, string> = {
  'image/png': 'image/png', 'image/jpeg': 'image/jpeg', 'image/jpg': 'image/jpeg', 'image/pjpeg': 'image/jpeg',
  'image/gif': 'image/gif', 'image/webp': 'image/webp', 'image/bmp': 'image/bmp', 'image/avif': 'image/avif',
};
const imageExtensions: Record<string, string> = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', jfif: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', avif: 'image/avif',
};
const videoTypes: Record<string, string> = {
  'video/mp4': 'video/mp4', 'video/quicktime': 'video/mp4', 'video/x-m4v': 'video/mp4', 'video/webm': 'video/webm', 'video/ogg': 'video/ogg',
};
const videoExtensions: Record<string, string> = { mp4: 'video/mp4', m4v: 'video/mp4', mov: 'video/mp4', webm: 'video/webm', ogv: 'video/ogg' };
const audioTypes: Record<string, string> = {
  'audio/mpeg': 'audio/mpeg', 'audio/mp3': 'audio/mpeg', 'audio/mp4': 'audio/mp4', 'audio/x-m4a': 'audio/mp4',
  'audio/ogg': 'audio/ogg', 'audio/wav': 'audio/wav', 'audio/x-wav': 'audio/wav', 'audio/webm': 'audio/webm',
  'audio/aac': 'audio/aac', 'audio/flac': 'audio/flac',
};
const audioExtensions: Record<string, string> = {
  mp3: 'audio/mpeg', m4a: 'audio/mp4', ogg: 'audio/ogg', oga: 'audio/ogg', opus: 'audio/ogg', wav: 'audio/wav', aac: 'audio/aac', flac: 'audio/flac',
};
const textTypes = new Set([
  'text/plain', 'text/markdown', 'text/x-markdown', 'application/json', 'application/x-yaml', 'application/yaml',
  'text/yaml', 'text/x-log', 'application/x-ndjson',
]);
const textExtensions = new Set(['txt', 'text', 'md', 'markdown', 'log', 'json', 'yaml', 'yml', 'ini', 'cfg', 'conf', 'toml', 'ndjson']);
const tableTypes = new Set([
  'text/csv', 'application/csv', 'text/tab-separated-values', 'application/vnd.ms-excel',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'application/vnd.ms-excel.sheet.macroenabled.12',
  'application/vnd.oasis.opendocument.spreadsheet',
]);
const tableExtensions = new Set(['csv', 'tsv', 'xlsx', 'xlsm', 'xls', 'ods']);

export const openableExtensions: ReadonlySet<string> = new Set([
  'pdf', 'txt', 'md', 'rtf', 'csv', 'tsv', 'log', 'json', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'odt', 'ods',
  'odp', 'pages', 'numbers', 'key', 'epub', 'png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'tif', 'tiff', 'heic', 'heif',
  'avif', 'mp3', 'm4a', 'wav', 'aac', 'flac', 'ogg', 'oga', 'opus', 'mp4', 'm4v', 'mov', 'webm', 'mkv', 'avi',
]);

/**
 * The text after the name's last dot, lower-cased; none without a dot. A name
 * that starts with its only dot (".csv") still has one: the engine reads names
 * the same way, and both sides must agree on which files open as tables.
 */
export function fileExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function baseContentType(type: string): string {
  const semi = type.indexOf(';');
  return (semi < 0 ? type : type.slice(0, semi)).trim().toLowerCase();
}

const none: PreviewDecision = { preview: 'none', blobType: 'application/octet-stream' };

function isMarkup(n: string): boolean {
  return n.includes('html') || n.includes('svg') || n === 'text/xml' || n === 'application/xml' || n.endsWith('+xml')
    || n.includes('javascript') || n.includes('ecmascript');
}

export function previewKind(contentType: string, filename: string): PreviewDecision {
  const n = baseContentType(contentType);
  const x = fileExtension(filename);
  if (isMarkup(n) || neverPreviewedExtensions.has(x)) return none;
  if (Object.hasOwn(imageTypes, n)) return { preview: 'image', blobType: imageTypes[n] };
  if (Object.hasOwn(videoTypes, n)) return { preview: 'video', blobType: videoTypes[n] };
  if (Object.hasOwn(audioTypes, n)) return { preview: 'audio', blobType: audioTypes[n] };
  if (n === 'application/pdf' || n === 'application/x-pdf') return { preview: 'pdf', blobType: 'application/pdf' };
  if (tableTypes.has(n) || (n === 'text/plain' && (x === 'csv' || x === 'tsv'))) return { preview: 'table', blobType: 'text/plain' };
  if (textTypes.has(n) || n.startsWith('text/')) return { preview: 'text', blobType: 'text/plain' };
  if (!unknownContentTypes.has(n)) return none;
  if (Object.hasOwn(imageExtensions, x)) return { preview: 'image', blobType: imageExtensions[x] };
  if (Object.hasOwn(videoExtensions, x)) return { preview: 'video', blobType: videoExtensions[x] };
  if (Object.hasOwn(audioExtensions, x)) return { preview: 'audio', blobType: audioExtensions[x] };
  if (x === 'pdf') return { preview: 'pdf', blobType: 'application/pdf' };
  if (tableExtensions.has(x)) return { preview: 'table', blobType: 'text/plain' };
  if (textExtensions.has(x)) return { preview: 'text', blobType: 'text/plain' };
  return none;
}

/** The first megabyte of a file as text; a character cut by the limit ends it with U+FFFD. */
export function decodeTextPreview(bytes: ArrayBuffer | Uint8Array): { text: string; truncated: boolean } {
  const all = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const truncated = all.byteLength > textPreviewLimit;
  const text = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false }).decode(truncated ? all.subarray(0, textPreviewLimit) : all);
  return { text, truncated };
}

export function isOpenableName(filename: string): boolean {
  return openableExtensions.has(fileExtension(filename));
}
