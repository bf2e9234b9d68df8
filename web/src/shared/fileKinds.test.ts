import { describe, expect, it } from 'vitest';
import { baseContentType, decodeTextPreview, fileExtension, isOpenableName, previewKind, textPreviewLimit } from './fileKinds';

describe('fileExtension', () => {
  it.each([
    ['report.final.xlsx', 'xlsx'],
    ['archive.tar.GZ', 'gz'],
    ['report', ''],
    // A dot-led name has the extension after its dot, as the engine reads it.
    ['.csv', 'csv'],
    ['notes.', ''],
  ])('%s → %s', (name, ext) => expect(fileExtension(name)).toBe(ext));
});

it('baseContentType drops parameters and case', () => {
  expect(baseContentType(' Text/CSV; charset=UTF-8')).toBe('text/csv');
});

describe('previewKind', () => {
  it.each([
    ['application/octet-stream', 'notes.txt', 'text', 'text/plain'],
    ['application/zip', 'notes.txt', 'none', 'application/octet-stream'],
    ['text/plain', 'page.html', 'none', 'application/octet-stream'],
    ['image/svg+xml', 'picture.png', 'none', 'application/octet-stream'],
    ['application/xhtml+xml', 'a.txt', 'none', 'application/octet-stream'],
    ['text/javascript', 'a.txt', 'none', 'application/octet-stream'],
    ['application/octet-stream', 'setup.exe', 'none', 'application/octet-stream'],
    ['text/plain', 'data.csv', 'table', 'text/plain'],
    ['text/plain', 'server.log', 'text', 'text/plain'],
    ['text/x-anything', 'a.bin', 'text', 'text/plain'],
    ['TEXT/CSV; charset=utf-8', 'x', 'table', 'text/plain'],
    ['application/octet-stream', 'CLIP.MOV', 'video', 'video/mp4'],
    ['', 'song.opus', 'audio', 'audio/ogg'],
    ['binary/octet-stream', 'scan.pdf', 'pdf', 'application/pdf'],
    ['application/x-pdf', 'x', 'pdf', 'application/pdf'],
    ['application/octet-stream', 'book.ods', 'table', 'text/plain'],
    ['application/vnd.ms-excel', 'old.xls', 'table', 'text/plain'],
    ['image/pjpeg', 'x', 'image', 'image/jpeg'],
    ['image/tiff', 'scan.tif', 'none', 'application/octet-stream'],
    ['audio/x-wav', 'x', 'audio', 'audio/wav'],
    ['application/octet-stream', 'constructor', 'none', 'application/octet-stream'],
    ['application/octet-stream', '.csv', 'table', 'text/plain'],
  ])('%s %s → %s', (type, name, preview, blobType) => expect(previewKind(type, name)).toEqual({ preview, blobType }));
});

describe('isOpenableName', () => {
  it.each([
    ['Report.PDF', true],
    ['clip.mkv', true],
    ['tool.exe', false],
    ['page.html', false],
    ['README', false],
    ['.csv', true],
  ])('%s → %s', (name, yes) => expect(isOpenableName(name)).toBe(yes));
});

describe('decodeTextPreview', () => {
  const ascii = (n: number) => new Uint8Array(n).fill(0x61);
  it('keeps a file of exactly the limit whole and cuts one byte more', () => {
    expect(decodeTextPreview(ascii(textPreviewLimit))).toMatchObject({ truncated: false });
    const cut = decodeTextPreview(ascii(textPreviewLimit + 1));
    expect(cut.truncated).toBe(true);
    expect(cut.text.length).toBe(textPreviewLimit);
  });
  it('drops one byte-order mark and replaces bad sequences', () => {
    expect(decodeTextPreview(new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0xff, 0x69])).text).toBe('h\uFFFDi');
  });
  it('ends with U+FFFD when the limit cuts a character', () => {
    const bytes = ascii(textPreviewLimit + 2);
    bytes.set([0xc3, 0xa9], textPreviewLimit - 1); // "é" across the limit
    expect(decodeTextPreview(bytes).text.endsWith('a\uFFFD')).toBe(true);
  });
});
