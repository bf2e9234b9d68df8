import { describe, expect, it } from 'vitest';
import { encodeBody, encodeForm } from './requestBody';

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe('request bodies built by the page', () => {
  it('encodes a form with text and a file as a browser does, and a form reader reads it back', async () => {
    const form = new FormData();
    form.append('mapping', '["name","email"]');
    form.append('note', 'two\nlines');
    form.append('file', new File(['name,email\r\nAda,ada@acme.example\n'], 'in "q".csv', { type: 'text/csv' }));
    form.append('raw', new Blob([new Uint8Array([0, 255, 13, 10])]), 'raw.bin');
    const { bytes, contentType } = await encodeForm(form, 'XyZ');
    expect(contentType).toBe('multipart/form-data; boundary=XyZ');
    expect(text(bytes)).toBe(
      '--XyZ\r\nContent-Disposition: form-data; name="mapping"\r\n\r\n["name","email"]\r\n' +
        '--XyZ\r\nContent-Disposition: form-data; name="note"\r\n\r\ntwo\r\nlines\r\n' +
        '--XyZ\r\nContent-Disposition: form-data; name="file"; filename="in %22q%22.csv"\r\nContent-Type: text/csv\r\n\r\n' +
        'name,email\r\nAda,ada@acme.example\n\r\n' +
        '--XyZ\r\nContent-Disposition: form-data; name="raw"; filename="raw.bin"\r\nContent-Type: application/octet-stream\r\n\r\n' +
        '\u0000\ufffd\r\n\r\n--XyZ--\r\n',
    );
    // With a fresh random boundary, a form reader finds every part as it was.
    const again = await encodeForm(form);
    const read = await new Response(again.bytes, { headers: { 'Content-Type': again.contentType! } }).formData();
    expect(read.get('note')).toBe('two\r\nlines');
    const file = read.get('file') as File;
    expect([file.name, file.type, await file.text()]).toEqual(['in "q".csv', 'text/csv', 'name,email\r\nAda,ada@acme.example\n']);
    expect(Array.from(new Uint8Array(await (read.get('raw') as File).arrayBuffer()))).toEqual([0, 255, 13, 10]);
  });

  it.each([
    ['nothing', undefined, '', null],
    ['text', '{"a":"Ä"}', '{"a":"Ä"}', 'text/plain;charset=UTF-8'],
    ['search parameters', new URLSearchParams({ a: '1 2' }), 'a=1+2', 'application/x-www-form-urlencoded;charset=UTF-8'],
    ['a typed blob', new Blob(['<svg/>'], { type: 'image/svg+xml' }), '<svg/>', 'image/svg+xml'],
    ['a view into a larger buffer', new Uint8Array(new TextEncoder().encode('xxabcxx').buffer, 2, 3), 'abc', null],
    ['an array buffer', new TextEncoder().encode('buf').buffer, 'buf', null],
    ['a stream', new Blob(['streamed']).stream(), 'streamed', null],
  ] as [string, BodyInit | undefined, string, string | null][])('reads %s as its bytes and implied type', async (_what, body, bytes, type) => {
    const encoded = await encodeBody(body);
    expect([text(encoded.bytes), encoded.contentType]).toEqual([bytes, type]);
  });
});
