import { describe, expect, it } from 'vitest';
import { addPath, changedWhen, fieldCounts, keptTemplate, keyHint, newTemplateId, stateLine, withTemplate } from './agentSettings';

describe('pages to read', () => {
  it('adds a typed path once, cleaned, and refuses others with the reason', () => {
    expect(addPath([], '  Team/ ', 5)).toEqual({ list: ['/team'], error: null });
    expect(addPath(['/team'], '/team', 5)?.error).toBe('/team is already on the list');
    expect(addPath([], '/équipe', 5)?.error).toBe('A path on the company’s own site, like /team or /en/careers');
    expect(addPath([], '/a//b', 5)?.error).toMatch(/^A path/);
    expect(addPath(['/a', '/b'], '/c', 2)?.error).toBe('At most 2 paths');
    expect(addPath([], '   ', 5)).toBeNull();
    expect(addPath([], `/${'a'.repeat(80)}`, 5)?.error).toMatch(/^A path/);
    expect(addPath([], 'en/careers', 5)?.list).toEqual(['/en/careers']);
  });
});

describe('prompt templates', () => {
  it('keeps a template trimmed with its fields in table order, or says what is missing', () => {
    const draft = { id: 'tpl-1', title: ' Pricing ', description: ' d ', prompt: ' Read /pricing ', fields: ['tech', 'what'] };
    expect(keptTemplate(draft)).toEqual({ id: 'tpl-1', title: 'Pricing', description: 'd', prompt: 'Read /pricing', fields: ['what', 'tech'], builtin: false });
    expect(keptTemplate({ ...draft, title: ' ' })).toBe('Give the template a title.');
    expect(keptTemplate({ ...draft, prompt: '' })).toBe('Write the prompt.');
    expect(keptTemplate({ ...draft, fields: [] })).toBe('Pick at least one field it gathers.');
  });
  it('appends a new template and replaces an edited one in place', () => {
    const a = { id: 'a', title: 'A', description: '', prompt: 'p', fields: ['what'], builtin: false };
    expect(withTemplate([a], { ...a, id: 'b' }).map((t) => t.id)).toEqual(['a', 'b']);
    expect(withTemplate([a, { ...a, id: 'b' }], { ...a, title: 'A2' })[0].title).toBe('A2');
  });
  it('names new templates with four random bytes', () => {
    expect(newTemplateId(() => new Uint8Array([0, 15, 160, 255]))).toBe('tpl-000fa0ff');
    expect(newTemplateId()).toMatch(/^tpl-[0-9a-f]{8}$/);
  });
});

describe('texts', () => {
  it('counts the field modes, a missing key counting as gather', () => {
    expect(fieldCounts({ what: 'required', logo: 'skip' })).toBe('1 required · 19 if found · 1 skipped');
  });
  it('says when and by whom the settings changed', () => {
    const now = new Date(2026, 11, 17);
    expect(changedWhen(new Date(2026, 2, 5, 15, 7).toISOString(), now)).toBe('Mar 5 at 3:07 PM');
    expect(changedWhen(new Date(2025, 2, 5, 9, 0).toISOString(), now)).toBe('Mar 5, 2025 at 9:00 AM');
    expect(changedWhen('soon')).toBe('an unknown time');
    expect(stateLine({ customised: false, updatedAt: '2026-01-01T00:00:00Z' })).toBe('Using the defaults.');
    expect(stateLine({ customised: true, updatedAt: new Date(2026, 0, 2, 10, 5).toISOString(), updatedBy: { name: '', email: 'o@x.io' } }, now)).toBe('Last changed Jan 2 at 10:05 AM by o@x.io.');
  });
  it.each([
    ['…wxyz', '…wxyz'],
    ['sk_live_abcdefgh1234', '…1234'],
    ['', ''],
    [null, ''],
    ['…', ''],
  ])('shows the key hint %s as %s', (hint, shown) => expect(keyHint(hint)).toBe(shown));
});
