// A request body as bytes, built by the page itself rather than by the
// browser's Request: the desktop window's engine reads a picked file held in a
// FormData from a process that may not open the file's path, so
// `new Request(url, { body: form }).arrayBuffer()` fails there ("Unable to read
// form data file") while chromium accepts it. Blob.arrayBuffer() reads the
// same file through the blob loader, which both engines allow, so forms are
// encoded here (multipart/form-data as browsers send it) and every other body
// is read the same way in both browsers.

export interface EncodedBody {
  bytes: Uint8Array<ArrayBuffer>;
  /** The body's own type (a form's boundary, a blob's type), or null when it has none. */
  contentType: string | null;
}

const encoder = new TextEncoder();

// Names and file names as browsers write them into a part's header: the line
// breaks and quotes that would end the header escaped.
function headerText(text: string): string {
  return text.replace(/\n/g, '%0A').replace(/\r/g, '%0D').replace(/"/g, '%22');
}

// Every line break of a name or a text value becomes CRLF, as browsers send them.
function crlf(text: string): string {
  return text.replace(/\r\n|\r|\n/g, '\r\n');
}

function boundary(): string {
  const random = new Uint8Array(12);
  crypto.getRandomValues(random);
  return `----OrnevoFormBoundary${Array.from(random, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

function joined(pieces: Uint8Array[]): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The form as a multipart/form-data body; each file is read whole with Blob.arrayBuffer(). */
export async function encodeForm(form: FormData, mark: string = boundary()): Promise<EncodedBody> {
  const pieces: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    const disposition = `form-data; name="${headerText(crlf(name))}"`;
    if (typeof value === 'string') {
      pieces.push(encoder.encode(`--${mark}\r\nContent-Disposition: ${disposition}\r\n\r\n${crlf(value)}\r\n`));
      continue;
    }
    const type = value.type || 'application/octet-stream';
    pieces.push(encoder.encode(`--${mark}\r\nContent-Disposition: ${disposition}; filename="${headerText(value.name)}"\r\nContent-Type: ${type}\r\n\r\n`));
    pieces.push(new Uint8Array(await value.arrayBuffer()));
    pieces.push(encoder.encode('\r\n'));
  }
  pieces.push(encoder.encode(`--${mark}--\r\n`));
  return { bytes: joined(pieces), contentType: `multipart/form-data; boundary=${mark}` };
}

/** Any body a fetch takes, as bytes and the type it implies (the fetch standard's defaults). */
export async function encodeBody(body: BodyInit | null | undefined): Promise<EncodedBody> {
  if (body === null || body === undefined) return { bytes: new Uint8Array(), contentType: null };
  if (typeof body === 'string') return { bytes: encoder.encode(body), contentType: 'text/plain;charset=UTF-8' };
  if (body instanceof FormData) return encodeForm(body);
  if (body instanceof URLSearchParams) return { bytes: encoder.encode(body.toString()), contentType: 'application/x-www-form-urlencoded;charset=UTF-8' };
  if (body instanceof Blob) return { bytes: new Uint8Array(await body.arrayBuffer()), contentType: body.type || null };
  if (body instanceof ArrayBuffer) return { bytes: new Uint8Array(body.slice(0)), contentType: null };
  if (ArrayBuffer.isView(body)) return { bytes: new Uint8Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength)) as Uint8Array<ArrayBuffer>, contentType: null };
  // A stream: read to its end.
  return { bytes: new Uint8Array(await new Response(body).arrayBuffer()), contentType: null };
}
