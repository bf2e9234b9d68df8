import { describe, expect, it } from 'vitest';
import { siteLanguage } from '../languages';
import { answerMeta, differingFields, droppedText, oldBridgeNote, pagePath, proposedFields, readiness, sameValue, valueLines, whereToLook, type Step } from './proposals';

const reading = (page: string, ok: boolean, detail = ''): Step => ({ id: page, kind: 'tool', text: `Reading ${page}`, detail, ok });

describe('readiness', () => {
  it('always misses what they do and talking points unless the settings skip them', () => {
    const r = readiness({ name: 'Acme', domain: 'acme.it', city: 'Milan' }, true, {});
    expect(r.line).toBe('This profile has: name, domain, city · missing: what they do, talking points');
    expect(readiness({ name: 'Acme' }, true, { what: 'skip', talkingPoints: 'skip' }).missing).toEqual([]);
    expect(readiness({}, false, { founded: 'required' }).line).toBe('This profile has: nothing yet · missing: what they do, founded, talking points');
  });
  it('notes a bridge too old to write anything but English', () => {
    expect(oldBridgeNote(8, 'de')).toMatch(/write in German \(Deutsch\)\.$/);
    expect(oldBridgeNote(9, 'de')).toBeNull();
    expect(oldBridgeNote(8, 'en')).toBeNull();
  });
});

describe('site language', () => {
  it.each([
    ['English, Italiano', 'x.com', 'it'],
    ['Deutsch and French', 'x.com', 'de'],
    ['Dutchess', 'x.com', null],
    [null, 'shop.example.at', 'de'],
    ['', 'x.br', 'pt'],
  ])('%s on %s', (text, domain, id) => expect(siteLanguage(text, domain)).toBe(id));
});

describe('where to look', () => {
  it('turns a failed read on an Italian site into the Italian and English pages not read yet', () => {
    const [first] = whereToLook({ domain: 'acme.it', what: 'x', tech: [1], talkingPoints: ['y'] }, [reading('acme.it/chi-siamo', false, 'HTTP 404')]);
    expect(first).toEqual({
      id: 'failed:/chi-siamo',
      text: '/chi-siamo answered 404 — try /azienda or /about (Italian site)',
      prompt: 'Read /azienda and /about and fill in what they do, where they are and when they were founded.',
    });
  });
  it('keeps suggestions with distinct texts and never more than four', () => {
    const steps = [reading('x.com/about', false), reading('x.com/about-us', false), reading('x.com/about/', false)];
    const s = whereToLook({ domain: 'x.com' }, steps, { founded: 'required', city: 'required', country: 'required' });
    expect(s.length).toBe(4);
    expect(new Set(s.map((x) => x.text)).size).toBe(4);
    expect(s[0].text).toBe('/about couldn’t be read — try /company');
    expect(s.map((x) => x.id)).toEqual(['failed:/about', 'failed:/about-us', 'tech', 'required:city']);
    expect(s[3].text).toBe('City is required — try /contact, /contact-us, /company, or the footer');
  });
  it('reads page paths as the steps name them', () => {
    expect(pagePath('https://x.com/en/team/?a=1#b')).toBe('/en/team');
    expect(pagePath('x.com')).toBe('/');
  });
});

describe('the proposal diff', () => {
  it('counts a value equal after trimming as applied and leaves it out of Apply all', () => {
    const patch = { what: '  Makes chairs ', city: 'Turin', founded: null, unknown: 'x' };
    expect(proposedFields(patch)).toEqual(['city', 'founded', 'what']);
    expect(differingFields(patch, { what: 'Makes chairs', founded: '' })).toEqual(['city']);
    expect(sameValue([{ b: 1, a: null }], [{ a: '', b: 1 }])).toBe(true);
    expect(sameValue([], undefined)).toBe(true);
  });
  it('writes list values one line each', () => {
    expect(valueLines('tech', [{ group: 'Shop', items: ['Shopify', 'Klaviyo'] }])).toEqual(['Shop: Shopify, Klaviyo']);
    expect(valueLines('projects', [{ name: 'Sofa', year: 2021, desc: 'A sofa' }, { name: 'Bed' }])).toEqual(['Sofa (2021) — A sofa', 'Bed']);
    expect(valueLines('talkingPoints', ['New shop'])).toEqual(['• New shop']);
    expect(valueLines('signals', ['B2C', 'Hiring'])).toEqual(['B2C, Hiring']);
    expect(valueLines('city', '  ')).toEqual([]);
  });
  it('words the dropped fields', () => {
    expect(droppedText([{ field: 'founded', reason: 'Not four digits.' }])).toBe('Not offered, because the profile would refuse it: Founded — Not four digits.');
    expect(droppedText([{ field: 'logo', reason: 'Too small.' }, { field: 'city', reason: 'x' }])).toBe('Not offered: Logo — Too small; City — x.');
  });
});

describe('the meta line of an answer', () => {
  it('counts changes and pages in the singular and plural', () => {
    expect(answerMeta({ fields: 1, pages: 2, providerLabel: 'Claude', model: 'claude-sonnet', where: 'bridge', durationMs: 1849 })).toBe('1 change proposed · 2 pages read · Claude claude-sonnet · your computer · 1.8s');
    expect(answerMeta({ fields: 0, pages: 1, providerLabel: 'Codex', model: null, where: 'server', durationMs: 0 })).toBe('0 changes proposed · 1 page read · Codex · API server · 0.0s');
  });
});
