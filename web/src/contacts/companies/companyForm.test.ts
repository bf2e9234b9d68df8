import { describe, expect, it } from 'vitest';
import * as v from 'valibot';
import { companySchema, type Company } from '../../workspace';
import type { CompanyForm } from './companyForm';
import { addTags, applyPatch, changedInput, fieldErrors, formOf, logoFileProblem, pickerStatus, rowError, saveInput, socialRowProblem, togglePick } from './companyForm';

const company: Company = v.parse(companySchema, {
  id: 'co-1', name: 'Northwind', domain: 'northwind.example',
  tech: [{ group: 'Shop', items: ['Shopify'] }], socialLinks: [{ url: 'https://www.linkedin.com/company/northwind', network: 'linkedin' }],
  categories: { top: 'ecommerce', scores: { ecommerce: 80, media: 20 }, source: 'auto' },
});

describe('the company form', () => {
  it('saves non-blank talking points, keeps a named tech group without items and drops blank rows', () => {
    const f = formOf(company);
    f.talk = 'First\n\n  Second  \n';
    f.tech = [{ key: 1, group: '', items: ' ' }, { key: 2, group: 'Payments', items: '' }, { key: 3, group: 'Ads', items: 'Meta, , Google ' }];
    f.social = [{ key: 4, network: '', url: '  ', foundOn: '' }, { key: 5, network: 'x', url: ' https://x.com/nw ', foundOn: '' }];
    const { body, rows } = saveInput(f);
    expect(body.talkingPoints).toEqual(['First', 'Second']);
    expect(body.tech).toEqual([{ group: 'Payments', items: [] }, { group: 'Ads', items: ['Meta', 'Google'] }]);
    expect(body.socialLinks).toEqual([{ url: 'https://x.com/nw', network: 'x' }]);
    expect(rows).toMatchObject({ tech: [1, 2], socialLinks: [1] });
    expect('categories' in body).toBe(false);
  });

  it('renumbers a field error from the sent entry to the form row it came from', () => {
    const rows = { tech: [1, 2], projects: [], customFields: [], socialLinks: [0, 2] };
    const errors = fieldErrors(['tech.1.items: too many', 'socialLinks.1.url: must be https', 'socialLinks.1.url: second', 'name should not be empty', 'categories: pick fewer'], rows);
    expect(errors).toEqual({ 'tech.2.items': 'too many', 'socialLinks.2.url': 'must be https', '': 'name should not be empty', categories: 'pick fewer' });
    expect(rowError(errors, 'socialLinks', 2)).toBe('must be https');
    expect(rowError(errors, 'socialLinks', 0)).toBeNull();
    expect(fieldErrors('name: empty', rows)).toEqual({ name: 'empty' });
  });

  it('sends picked categories main first, null for automatic or no picks, nothing when kept', () => {
    const f = formOf(company);
    expect(f.picks).toEqual(['ecommerce', 'media']);
    expect(saveInput({ ...f, mode: 'person', picks: ['media', 'software'] }).body.categories).toEqual(['media', 'software']);
    expect(saveInput({ ...f, mode: 'person', picks: [] }).body.categories).toBeNull();
    expect(saveInput({ ...f, mode: 'auto' }).body.categories).toBeNull();
    expect(togglePick(['a', 'b', 'c'], 'd')).toEqual(['a', 'b', 'c']);
    expect(togglePick(['a', 'b'], 'a')).toEqual(['b']);
    expect(pickerStatus('person', ['software'], null)).toBe('Yours when you save: Software & SaaS. Enrichment will not change them.');
  });

  describe('sends only the members changed since the editor opened', () => {
    const opened = formOf(v.parse(companySchema, {
      ...company, city: 'Leeds', what: null, talkingPoints: ['Opens a shop'],
      customFields: [{ key: 'Owner', value: 'Ada' }, { key: 'Since', value: '1999' }],
    }));
    const typed = (f: CompanyForm) => f;
    const cases: [string, (f: CompanyForm) => CompanyForm, Record<string, unknown>][] = [
      ['nothing', typed, {}],
      ['a text typed and typed back', (f) => ({ ...f, texts: { ...f.texts, city: 'Leeds' } }), {}],
      ['a text, as typed, untrimmed', (f) => ({ ...f, texts: { ...f.texts, what: ' Sofas ' } }), { what: ' Sofas ' }],
      ['a null text left empty, and only blank lines added to the talk', (f) => ({ ...f, texts: { ...f.texts, what: '' }, talk: `${f.talk}
 
` }), {}],
      ['a custom field, with the whole list', (f) => ({ ...f, custom: f.custom.map((r, i) => (i === 1 ? { ...r, value: '2001' } : r)) }),
        { customFields: [{ key: 'Owner', value: 'Ada' }, { key: 'Since', value: '2001' }] }],
      ['a blank row added, never sent', (f) => ({ ...f, custom: [...f.custom, { key: 99, key_: ' ', value: '' }], tech: [{ key: 98, group: '', items: '' }, ...f.tech] }), {}],
      ['rows reordered', (f) => ({ ...f, custom: [f.custom[1], f.custom[0]] }), { customFields: [{ key: 'Since', value: '1999' }, { key: 'Owner', value: 'Ada' }] }],
      ['a signal', (f) => ({ ...f, signals: [...f.signals, 'B2C'] }), { signals: ['B2C'] }],
      ['categories picked', (f) => ({ ...f, mode: 'person', picks: ['media'] }), { categories: ['media'] }],
      ['categories handed back', (f) => ({ ...f, mode: 'auto' }), { categories: null }],
      ['categories picked and undone', (f) => ({ ...f, mode: 'keep', picks: f.picks }), {}],
    ];
    it.each(cases)('%s', (_name, change, sent) => {
      expect(changedInput(saveInput(opened).body, change(structuredClone(opened))).body).toEqual(sent);
    });

    it('maps a refused entry of a changed list to its form row, blank rows before it left out', () => {
      const f = { ...opened, custom: [{ key: 97, key_: '', value: '' }, ...opened.custom, { key: 96, key_: 'Team', value: 'x' }] };
      const { body, rows } = changedInput(saveInput(opened).body, f);
      expect(body.customFields).toHaveLength(3);
      expect(fieldErrors(['customFields.2.value: too short'], rows)).toEqual({ 'customFields.3.value': 'too short' });
    });
  });

  it('adds tags split at commas, without case-blind duplicates, cut to length, up to the maximum', () => {
    expect(addTags(['B2C'], 'b2c, Hiring,  , Multilingual', 3, 6)).toEqual(['B2C', 'Hiring', 'Multil']);
  });

  it('merges proposed social profiles only when no row has the same profile', () => {
    const f = applyPatch(formOf(company), {
      socialLinks: [{ url: 'https://linkedin.com/company/northwind/' }, { url: 'https://www.instagram.com/northwind', network: 'instagram' }],
      categories: ['media', 'software', 'health', 'finance'],
      what: null,
    });
    expect(f.social.map((s) => s.url)).toEqual(['https://www.linkedin.com/company/northwind', 'https://www.instagram.com/northwind']);
    expect(f.picks).toEqual(['media', 'software', 'health']);
    expect(f.mode).toBe('person');
    expect(f.texts.what).toBe('');
  });

  it('marks a social row the parser refuses', () => {
    expect(socialRowProblem({ key: 1, network: '', url: 'https://www.linkedin.com/company/northwind', foundOn: '' })).toBeNull();
    expect(socialRowProblem({ key: 1, network: '', url: 'https://example.com/post/1', foundOn: '' })).toMatch(/^Not a company profile/);
    expect(socialRowProblem({ key: 1, network: 'instagram', url: 'https://x.com/nw', foundOn: '' })).toMatch(/^Enter a Instagram profile address, like /);
  });

  it('takes a 512 KB logo and refuses one byte more or a type it cannot use', () => {
    expect(logoFileProblem({ type: 'image/png', size: 524_288 })).toBeNull();
    expect(logoFileProblem({ type: 'image/png', size: 524_289 })).toMatch(/larger than 512 KB/);
    expect(logoFileProblem({ type: 'text/html', size: 10 })).toMatch(/not an image/);
    expect(logoFileProblem({ type: '', size: 10 })).toBeNull();
  });
});
