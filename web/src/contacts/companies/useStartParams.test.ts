import { describe, expect, it } from 'vitest';
import { askOf } from './useStartParams';

const page = '/contacts/companies/co-01';
const ask = (href: string) => askOf(href, 'co-01');

describe('askOf', () => {
  it.each([
    ['a person to write to, the rest of the location kept', `${page}?write=c-7&tab=x#top`, { asked: { write: 'c-7', enrichBridge: false }, rest: `${page}?tab=x#top` }],
    ['an enrichment on this computer', `${page}?enrich=bridge`, { asked: { write: null, enrichBridge: true }, rest: page }],
    ['an empty person, taken out all the same', `${page}?write=%20`, { asked: { write: null, enrichBridge: false }, rest: page }],
    ['nothing asked', `${page}?tab=x`, null],
    ['another company’s page, left for it to read', '/contacts/companies/co-02?write=c-7', null],
  ])('%s', (_name, href, expected) => {
    expect(ask(href)).toEqual(expected);
  });
});
