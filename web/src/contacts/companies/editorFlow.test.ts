import { describe, expect, it } from 'vitest';
import * as v from 'valibot';
import { companySchema, type Company } from '../../workspace';
import { editorChanges, editorDirty, editorReducer, editorStart, type EditorEvent, type EditorState } from './editorFlow';
import { logoReducer, logoStart, type LogoEvent } from './logoFlow';

const company: Company = v.parse(companySchema, {
  id: 'co-1', name: 'Northwind', domain: 'northwind.example',
  tech: [{ group: 'Shop', items: ['Shopify'] }, { group: 'Ads', items: ['Meta'] }],
});
const run = (events: EditorEvent[], from: EditorState = editorStart(company, 'form')) => events.reduce(editorReducer, from);

describe('the company editor', () => {
  it('holds edits once a field is typed in or Company AI fills one, and none once they are typed back or a run saves them', () => {
    expect(editorDirty(run([]))).toBe(false);
    const typed = run([{ type: 'edit', change: (f) => ({ ...f, texts: { ...f.texts, city: 'Leeds' } }) }]);
    expect(editorDirty(typed)).toBe(true);
    expect(editorDirty(run([{ type: 'edit', change: (f) => ({ ...f, texts: { ...f.texts, city: '' } }) }], typed))).toBe(false);
    expect(editorDirty(run([{ type: 'aiFields', patch: { what: 'Sofas' } }]))).toBe(true);
    expect(editorDirty(run([{ type: 'aiFields', patch: { what: 'Sofas' } }, { type: 'enriched', company: v.parse(companySchema, { ...company, what: 'Sofas' }) }]))).toBe(false);
  });

  it('keeps a refused row’s error on the row it was sent as after rows move', () => {
    const refused = run([{ type: 'save' }, { type: 'refused', errors: { 'tech.1.items': 'too many' } }]);
    const [shop, ads] = refused.form.tech;
    const moved = run([{ type: 'edit', change: (f) => ({ ...f, tech: [f.tech[1], f.tech[0]] }) }], refused);
    expect(moved.errorRows.tech).toEqual([shop.key, ads.key]);
    expect(moved.form.tech.map((r) => r.group)).toEqual(['Ads', 'Shop']);
  });

  it('takes no edits while its save is on its way, holds none then, and takes them again once the save is refused', () => {
    const city = (c: string): EditorEvent => ({ type: 'edit', change: (f) => ({ ...f, texts: { ...f.texts, city: c } }) });
    const saving = run([city('Leeds'), { type: 'save' }]);
    expect(editorDirty(saving)).toBe(false);
    const typed = run([city('Leeds, West Yorkshire'), { type: 'aiFields', patch: { what: 'Sofas' } }], saving);
    expect(typed.form).toBe(saving.form);
    const refused = run([{ type: 'refused', errors: { city: 'too long' } }, city('York')], typed);
    expect(refused.form.texts.city).toBe('York');
    expect(editorDirty(refused)).toBe(true);
  });

  it('sends only what changed since it opened, a list whole', () => {
    const changed = run([
      { type: 'edit', change: (f) => ({ ...f, texts: { ...f.texts, what: 'Sofas' }, tech: f.tech.map((r, i) => (i === 1 ? { ...r, items: 'Meta, Google' } : r)) }) },
    ]);
    expect(editorChanges(changed).body).toEqual({ what: 'Sofas', tech: [{ group: 'Shop', items: ['Shopify'] }, { group: 'Ads', items: ['Meta', 'Google'] }] });
    // After a finished run, changes count from the profile it saved.
    const enriched = run([{ type: 'enriched', company: v.parse(companySchema, { ...company, what: 'Sofas' }) }, { type: 'edit', change: (f) => ({ ...f, texts: { ...f.texts, what: 'Sofas' } }) }]);
    expect(editorChanges(enriched).body).toEqual({});
  });

  it('clears the service’s earlier errors when saved again', () => {
    const refused = run([{ type: 'save' }, { type: 'refused', errors: { name: 'empty', '': 'Offline.' } }]);
    expect(run([{ type: 'save' }], refused)).toMatchObject({ errors: {} });
  });

  it('marks the fields Company AI filled in, and a finished run rebuilds the form from the saved profile', () => {
    const applied = run([{ type: 'aiFields', patch: { what: 'Sofas', talkingPoints: ['New shop'] } }, { type: 'aiFields', patch: { city: 'Oslo' } }]);
    expect([...applied.fromAi].sort()).toEqual(['city', 'talkingPoints', 'what']);
    expect(applied.form.texts.what).toBe('Sofas');
    const enriched = run([{ type: 'refused', errors: { name: 'empty' } }, { type: 'enriched', company: v.parse(companySchema, { ...company, what: 'Chairs', enrichResult: { filled: ['what'], social: { added: 2 } } }) }], applied);
    expect(enriched.form.texts.what).toBe('Chairs');
    expect([...enriched.fromAi].sort()).toEqual(['socialLinks', 'what']);
    expect(enriched.errors).toEqual({});
  });
});

describe('the logo field', () => {
  const steps = (events: LogoEvent[]) => events.reduce(logoReducer, logoStart);

  it('replaces the last note, a failed check by a saved change', () => {
    const checked = steps([{ type: 'note', text: 'Too big.' }]);
    expect(checked.note).toEqual({ text: 'Too big.', ok: false });
    expect(logoReducer(checked, { type: 'note', text: null }).note).toBeNull();
    expect(logoReducer(checked, { type: 'done', busy: 'upload', text: 'Logo saved.' }).note).toEqual({ text: 'Logo saved.', ok: true });
  });

  it('closes and empties the address row once a logo downloads, and keeps it otherwise', () => {
    const typed = steps([{ type: 'toggleUrl' }, { type: 'typed', url: 'https://northwind.example/logo.png' }]);
    expect(logoReducer(typed, { type: 'note', text: 'Not an image.' })).toMatchObject({ urlOpen: true, url: 'https://northwind.example/logo.png', note: { ok: false } });
    expect(logoReducer(typed, { type: 'done', busy: 'url', text: 'Saved.' })).toMatchObject({ urlOpen: false, url: '' });
    expect(logoReducer(typed, { type: 'done', busy: 'remove', text: 'Removed.' })).toMatchObject({ urlOpen: true });
  });
});
