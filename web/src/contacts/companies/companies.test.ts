import { describe, expect, it } from 'vitest';
import * as v from 'valibot';
import { companySchema, type Company } from '../../workspace';
import { addFailureField, amountText, filterRows, listColumns, rankScores, requiredEmpty, rowOf, runSummary, statusBadge, subLine, techText, viewOf } from './companies';

/** A company as the service might send it, read as the pages read it. */
const company = (extra: Record<string, unknown> = {}): Company => v.parse(companySchema, { id: 'co-1', name: 'Northwind', domain: 'northwind.example', status: 'needs_review', ...extra });

describe('the company record', () => {
  it('ranks non-zero scores highest first, equal scores in axis order', () => {
    expect(rankScores({ media: 40, software: 40, health: 0, ecommerce: 90 })).toEqual([{ id: 'ecommerce', score: 90 }, { id: 'software', score: 40 }, { id: 'media', score: 40 }]);
    expect(rankScores(undefined)).toEqual([]);
  });

  it('badges a running profile as enriching whatever its status', () => {
    expect(statusBadge('enriched', true)).toEqual({ label: 'enriching', kind: 'blue' });
    expect(statusBadge('needs_review', false)).toEqual({ label: 'needs review', kind: 'amber' });
    expect(statusBadge('not_enriched', false)).toEqual({ label: 'not enriched', kind: 'gray' });
    expect(statusBadge('in_queue', false)).toEqual({ label: 'in queue', kind: 'gray' });
  });

  it('counts the status chips over the chosen category only', () => {
    const rows = [
      company({ id: 'a', status: 'needs_review', categories: { top: 'software', scores: { software: 80 } } }),
      company({ id: 'b', status: 'enriched', categories: { top: 'software', scores: { software: 70 } } }),
      company({ id: 'c', status: 'needs_review', categories: { top: 'media', scores: { media: 60 } } }),
    ].map(rowOf);
    const { shown, counts } = filterRows(rows, 'needs_review', 'software');
    expect(shown.map((r) => r.id)).toEqual(['a']);
    expect(counts).toEqual({ all: 2, enriched: 1, needs_review: 1, not_enriched: 0 });
  });

  it('shows columns by the width available', () => {
    expect(listColumns(639)).toEqual({ social: false, category: false, basedIn: false, tech: false });
    expect(listColumns(800)).toEqual({ social: true, category: true, basedIn: true, tech: false });
    expect(listColumns(960).tech).toBe(true);
    expect(techText(['Shopify', 'Stripe', 'Klaviyo', 'AWS'])).toEqual({ text: 'Shopify · Stripe +2', title: 'Shopify, Stripe, Klaviyo, AWS' });
  });

  it('words the summary of a bridge run that kept two typed fields', () => {
    const v = viewOf(company({
      enrichProvider: 'claude',
      enrichResult: { mode: 'bridge', filled: ['what', 'operate', 'tech'], kept: ['city', 'name'], pages: ['a', 'b'], logo: { outcome: 'found' }, people: { found: 1 }, missing: ['founded', 'teamSize'] },
    }));
    expect(runSummary(v)).toEqual({
      mode: 'bridge',
      text: 'Enriched by Claude on your computer · 3 fields filled · kept 2 you typed · logo found · 1 person found · 2 pages read',
      missing: 'incomplete — couldn’t find founded, team size',
    });
    expect(runSummary(viewOf(company({ enrichResult: { mode: 'plain', filled: ['what'] } })))?.text).toBe('Read without AI · 1 field filled');
    expect(runSummary(viewOf(company({ status: 'enriched', enrichResult: { mode: 'agent' } })))).toBeNull();
  });

  it('writes the line under the name', () => {
    const now = Date.parse('2026-03-05T12:00:00Z');
    expect(subLine(viewOf(company({ enrichState: 'running' })), now)).toBe('Reading northwind.example…');
    expect(subLine(viewOf(company({ status: 'enriched', enrichedAt: '2026-03-01T10:00:00Z', reviewedAt: '2026-03-05T11:59:30Z' })), now)).toBe('Enriched from northwind.example · reviewed just now');
    expect(subLine(viewOf(company({ status: 'enriched' })), now)).toBe('Filled in by hand');
  });

  it('lists required fields the profile lacks, in their order', () => {
    const c = company({ what: '  ', city: 'Bristol', tech: [], socialLinks: [] });
    expect(requiredEmpty(c, viewOf(c), { social: 'required', city: 'required', what: 'required', tech: 'gather' })).toEqual(['what', 'social']);
  });

  it.each([[1_234_567_890, 'EUR', '1.23 bn EUR'], [2_400_000, 'GBP', '2.4 m GBP'], [-5_000_000_000, null, '-5.00 bn'], [987_654, null, '987,654']])('writes %d %s as %s', (amount, currency, text) => {
    expect(amountText(amount, currency)).toBe(text);
  });

  it('files an add failure under the field it names', () => {
    expect(addFailureField('Unknown country code')).toBe('sources');
    expect(addFailureField('source 2 is not an address')).toBe('sources');
    expect(addFailureField('website must be a website address; sources ignored')).toBe('website');
    expect(addFailureField('Something else')).toBe('website');
  });
});
