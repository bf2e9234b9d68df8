import { describe, expect, it } from 'vitest';
import { changedQuery, encodedValue, idCodec, oneOf, pageCodec, readValue, textCodec } from './urlState';
import { permissionReason, checkingReason } from './roles';

describe('URL state codecs', () => {
  it.each([
    ['page', pageCodec, '0', 1],
    ['page', pageCodec, '1.5', 1],
    ['page', pageCodec, '100001', 1],
    ['page', pageCodec, '100000', 100000],
    ['page', pageCodec, '7', 7],
    ['id', idCodec, 'x'.repeat(129), null],
    ['id', idCodec, `  ${'x'.repeat(128)} `, 'x'.repeat(128)],
    ['id', idCodec, '   ', null],
    ['text', textCodec, 'y'.repeat(250), 'y'.repeat(200)],
    ['one of', oneOf(['linked', 'unlinked']), 'Linked', 'all'],
    ['one of', oneOf(['linked', 'unlinked']), 'unlinked', 'unlinked'],
  ])('%s codec reads %s as %s', (_name, codec, text, value) => {
    const fallback = codec === pageCodec ? 1 : codec === idCodec ? null : codec === textCodec ? '' : 'all';
    expect(readValue(text as string, codec as never, fallback as never)).toEqual(value);
  });

  it('removes a key set back to its default and leaves undefined keys', () => {
    expect(changedQuery('?page=3&q=ada', { page: encodedValue(1, pageCodec, 1), q: undefined })).toBe('?q=ada');
    expect(changedQuery('?page=3', { page: encodedValue(4, pageCodec, 1), open: null })).toBe('?page=4');
    expect(changedQuery('?page=3', { page: '3' })).toBeNull();
    expect(changedQuery('?q=a', { q: '' })).toBe('');
  });
});

describe('permissionReason', () => {
  it.each([
    ['Viewer', 'manage:contacts', 'add a contact', 'Only Owners and Admins can add a contact. Your role is Viewer.'],
    ['Viewer', 'send:email', 'send email', 'Only Owners, Admins and Developers can send email. Your role is Viewer.'],
    ['Admin', 'manage:contacts', 'add a contact', null],
    ['Developer', 'manage:sandboxes', 'create a sandbox', null],
    [null, 'read', 'read', checkingReason],
  ] as const)('%s / %s', (role, permission, action, reason) => {
    expect(permissionReason(role, permission, action)).toBe(reason);
  });
});
