import { describe, expect, it } from 'vitest';
import { workspaceNameOf } from './workspaceName';

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

describe('workspaceNameOf', () => {
  it.each([
    [{ status: 200, body: b64('{"name":"  Acmé Inc  "}') }, 'Acmé Inc'],
    [{ status: 200, body: b64('{"name":"   "}') }, null],
    [{ status: 200, body: b64('{"name":7}') }, null],
    [{ status: 200, body: b64('not json') }, null],
    [{ status: 403, body: b64('{"name":"Acme"}') }, null],
    [{ status: 200, body: null }, null],
  ])('%j gives %j', (answer, name) => expect(workspaceNameOf(answer)).toBe(name));
});
