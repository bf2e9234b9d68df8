import { describe, expect, it } from 'vitest';
import {
  bodyToBlocks,
  companyMissingFields,
  defaultManyBody,
  insertionFor,
  knownMergeFields,
  missingFields,
  openingLineSuggestions,
  recipientValues,
  renderCompanyText,
  renderMergeText,
  templateNameFor,
  templatePreviewHtml,
  unknownFields,
  withOpeningLine,
} from './mergeFields';

const brief = (text: string, values?: Record<string, string | null>) =>
  renderMergeText(text, values).map((s) => [s.text, s.source]);

describe('renderMergeText', () => {
  it.each([
    ['{{ company.city | your city }}', {}, [['your city', 'fallback']]],
    ['{{company.city|}}', {}, [['', 'fallback']]],
    ['{{company.city|x}}', { 'company.city': 'Lyon' }, [['Lyon', 'value']]],
    ['{{company.city|x}}', { 'company.city': '' }, [['x', 'fallback']]],
    ['{{contact.name}}', {}, [['{{contact.name}}', 'missing']]],
    ['{{contact.nickname|x}}', { 'contact.nickname': 'Bo' }, [['{{contact.nickname|x}}', 'unknown']]],
    ['{{a|b|c}}', {}, [['{{a|b|c}}', 'unknown']]],
    ['Hi {{contact.first_name|there}}!', { 'contact.first_name': 'Ana' }, [['Hi ', null], ['Ana', 'value'], ['!', null]]],
    ['{{ {x}} }} {{}}', {}, [['{{ {x}} }} ', null], ['{{}}', 'unknown']]],
  ] as const)('%s', (text, values, expected) => {
    expect(brief(text, values as Record<string, string>)).toEqual(expected);
  });

  it('splits the fallback at the first bar only, and with no values every known field has none', () => {
    expect(renderMergeText('{{offer.pitch|a|b}}')[0]).toEqual({ text: 'a|b', field: 'offer.pitch', source: 'fallback' });
    expect(renderMergeText('{{company.name}}')[0].source).toBe('missing');
  });

  it('knows fifteen fields', () => {
    expect(knownMergeFields).toHaveLength(15);
  });
});

describe('field lists', () => {
  const texts = ['{{x.y}} {{contact.name}} {{x.y}}', '{{z}} {{contact.role}} {{contact.name}}'];
  it('lists unknown and missing keys once each, in order', () => {
    expect(unknownFields(texts)).toEqual(['x.y', 'z']);
    expect(missingFields(texts, { 'contact.role': 'CTO' })).toEqual(['contact.name']);
  });

  it('company composer: only service fields fill; picker-only fields stay missing even with a fallback', () => {
    const segs = renderCompanyText('{{contact.name|there}} {{company.city|your city}}', { 'contact.name': 'Ana' });
    expect(segs.map((s) => s.source)).toEqual(['missing', null, 'fallback']);
    expect(companyMissingFields(['{{contact.name|there}} {{nope}} {{company.name}}'])).toEqual([
      'contact.name',
      'nope',
      'company.name',
    ]);
  });
});

describe('templatePreviewHtml', () => {
  it.each([
    ['<a href="{{unsubscribe_url}}">x</a>', {}, '<a href="#unsubscribe">x</a>'],
    ['{{postal_address}}', {}, 'Your postal address'],
    ['<b>{{company.name}}</b>', { 'company.name': `A&B <"x'>` }, '<b>A&amp;B &lt;&quot;x&#39;&gt;</b>'],
    ['{{company.name|<img src=x onerror=alert(1)>}}', {}, '&lt;img src=x onerror=alert(1)&gt;'],
    [
      '{{bad<b>}}',
      {},
      '<span style="background:#fde8e8;color:#b42318;font-family:monospace">{{bad&lt;b&gt;}}</span>',
    ],
  ] as const)('%s', (html, values, expected) => {
    expect(templatePreviewHtml(html, values)).toBe(expected);
  });
});

describe('helpers', () => {
  it('insertion selects the fallback, or leaves the caret after a field without one', () => {
    const city = insertionFor('company.city');
    expect(city.text).toBe('{{company.city|your city}}');
    expect(city.text.slice(...city.select!)).toBe('your city');
    expect(insertionFor('contact.email')).toEqual({ text: '{{contact.email}}', select: null });
  });

  it('recipient values are cleaned and take the first tech item and project', () => {
    const v = recipientValues({
      contact: { name: '  Ana   María Ruiz ' },
      company: {
        name: ' Acme ',
        city: '',
        techGroups: [{ items: ['', '  '] }, { items: [' Shopify  Plus', 'React'] }],
        projects: [{ name: '' }, { name: 'New store' }],
      },
      openingLine: 'Hi  there ',
    });
    expect(v).toMatchObject({
      'contact.first_name': 'Ana',
      'company.name': 'Acme',
      'company.city': null,
      'company.tech.main': 'Shopify Plus',
      'company.project': 'New store',
      'offer.name': null,
      'ai.opening_line': 'Hi there',
    });
    expect(withOpeningLine(v, '  New  line ')['ai.opening_line']).toBe('New line');
    expect(withOpeningLine({ ...v, 'company.name': null }, 'x')).toMatchObject({ 'ai.opening_line': 'Hi there' });
    expect(withOpeningLine(v, '   ')['ai.opening_line']).toBe('Hi there');
  });

  it.each([
    [
      { name: 'Acme', projects: [{ name: 'Atlas' }], founded: 1998 },
      ['Saw the news about Atlas — looks like a big year for Acme.', 'Acme has been at it since 1998 — that’s a long run.'],
    ],
    [
      { talkingPoints: ['Ships fast!', ' ', 'Ships fast!', 'fourth'], category: 'Retail', city: 'Oslo' },
      ['One thing stood out reading up on your team: Ships fast!', 'Came across your team while looking at retail teams in Oslo.'],
    ],
    [{ name: 'Acme', city: 'Oslo' }, ['Came across Acme and wanted to reach out.']],
  ])('opening lines %#', (company, expected) => {
    expect(openingLineSuggestions(company)).toEqual(expected);
  });

  it('default body carries the signature only when there is one', () => {
    expect(defaultManyBody('Ana Ruiz', ' Acme  Co ').endsWith('\n\nAna\nAcme Co')).toBe(true);
    expect(defaultManyBody('', null).endsWith('useful?')).toBe(true);
  });

  it.each([
    ['Acme', 'Audit', 'Acme · Audit'],
    ['  ', '', 'Personalized email · Company'],
    ['x'.repeat(200), null, `Personalized email · ${'x'.repeat(98)}…`],
  ])('template name %#', (company, offer, expected) => {
    expect(templateNameFor(company, offer)).toBe(expected);
  });

  it.each([
    ['  ', [0]],
    ['a\r\n\r\nb\r\rc', [7]],
    ['x'.repeat(9000), [4000, 4000, 1000]],
    [`${'a'.repeat(3000)}\n\n${'b'.repeat(998)}\n\n${'c'.repeat(5000)}`, [4000, 4000, 1000]],
  ])('body to blocks %#', (body, lengths) => {
    expect(bodyToBlocks(body).map((b) => b.text.length)).toEqual(lengths);
  });
});
