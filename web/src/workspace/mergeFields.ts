// Merge fields: the {{key|fallback}} placeholders that personalised e-mails are written with, how a
// recipient's copy renders, the default texts, opening-line suggestions and the template helpers.

export type MergeValues = Record<string, string | null | undefined>;

export type SegmentSource = 'value' | 'fallback' | 'missing' | 'unknown';

export interface MergeSegment {
  text: string;
  field: string | null;
  source: SegmentSource | null;
}

/** Fields the service fills for each recipient. */
export const serverFillFields = [
  'contact.first_name',
  'company.name',
  'company.city',
  'company.country',
  'company.category',
  'company.what',
  'company.markets',
  'company.tech.main',
  'company.project',
  'offer.name',
  'offer.pitch',
  'ai.opening_line',
] as const;

export interface MergeFieldGroup {
  name: string;
  fields: readonly string[];
}

export const mergeFieldGroups: readonly MergeFieldGroup[] = [
  { name: 'Contact', fields: ['contact.first_name', 'contact.name', 'contact.email', 'contact.role'] },
  {
    name: 'Company',
    fields: [
      'company.name',
      'company.city',
      'company.country',
      'company.category',
      'company.what',
      'company.markets',
      'company.tech.main',
      'company.project',
      'ai.opening_line',
    ],
  },
  { name: 'Offer', fields: ['offer.name', 'offer.pitch'] },
];

export const knownMergeFields: readonly string[] = mergeFieldGroups.flatMap((g) => g.fields);
const known = new Set(knownMergeFields);
const serverFilled = new Set<string>(serverFillFields);

export const exampleFallbacks: Readonly<Record<string, string | null>> = {
  'contact.first_name': 'there',
  'contact.name': 'there',
  'contact.email': null,
  'contact.role': 'your team',
  'company.name': 'your team',
  'company.city': 'your city',
  'company.country': 'your country',
  'company.category': 'your industry',
  'company.what': 'what you do',
  'company.markets': 'your markets',
  'company.tech.main': 'your stack',
  'company.project': 'your latest project',
  'ai.opening_line': 'Hope you are well.',
  'offer.name': 'our offer',
  'offer.pitch': 'We would love to help.',
};

/** Fields only templates carry; previews show a stand-in for each. */
export const templateOnlyPreview: Readonly<Record<string, string>> = {
  unsubscribe_url: '#unsubscribe',
  postal_address: 'Your postal address',
};

export function cleanText(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const t = value.replace(/\s+/g, ' ').trim();
  return t === '' ? null : t;
}

interface Placeholder {
  start: number;
  end: number;
  raw: string;
  key: string;
  fallback: string | null;
}

const placeholderPattern = /\{\{([^{}]*)\}\}/g;

export function placeholders(text: string): Placeholder[] {
  const out: Placeholder[] = [];
  for (const m of text.matchAll(placeholderPattern)) {
    const content = m[1];
    const bar = content.indexOf('|');
    out.push({
      start: m.index,
      end: m.index + m[0].length,
      raw: m[0],
      key: (bar < 0 ? content : content.slice(0, bar)).trim(),
      fallback: bar < 0 ? null : content.slice(bar + 1).trim(),
    });
  }
  return out;
}

function valueOf(values: MergeValues | undefined, key: string): string | null {
  const v = values?.[key];
  return typeof v === 'string' && v !== '' ? v : null;
}

type Resolver = (p: Placeholder) => MergeSegment;

function render(text: string, resolve: Resolver): MergeSegment[] {
  const out: MergeSegment[] = [];
  let at = 0;
  for (const p of placeholders(text)) {
    if (p.start > at) out.push({ text: text.slice(at, p.start), field: null, source: null });
    out.push(resolve(p));
    at = p.end;
  }
  if (at < text.length) out.push({ text: text.slice(at), field: null, source: null });
  return out;
}

export function renderMergeText(text: string, values?: MergeValues): MergeSegment[] {
  return render(text, (p) => {
    if (!known.has(p.key)) return { text: p.raw, field: p.key, source: 'unknown' };
    const v = valueOf(values, p.key);
    if (v !== null) return { text: v, field: p.key, source: 'value' };
    if (p.fallback !== null) return { text: p.fallback, field: p.key, source: 'fallback' };
    return { text: p.raw, field: p.key, source: 'missing' };
  });
}

/** The company composer's variant: only service-filled fields have values or use their fallbacks. */
export function renderCompanyText(text: string, values?: MergeValues): MergeSegment[] {
  return render(text, (p) => {
    const served = serverFilled.has(p.key);
    const v = served ? valueOf(values, p.key) : null;
    if (v !== null) return { text: v, field: p.key, source: 'value' };
    if (served && p.fallback !== null) return { text: p.fallback, field: p.key, source: 'fallback' };
    return { text: p.raw, field: p.key, source: known.has(p.key) ? 'missing' : 'unknown' };
  });
}

function distinct(keys: string[]): string[] {
  return [...new Set(keys)];
}

export function unknownFields(texts: readonly string[]): string[] {
  return distinct(texts.flatMap((t) => placeholders(t).map((p) => p.key)).filter((k) => !known.has(k)));
}

/**
 * The known fields the texts use without a fallback, in first-seen order: the only ones a person's
 * values can leave missing. Read once per text, then checked per person with `missingOf`.
 */
export function fieldsWithoutFallback(texts: readonly string[]): string[] {
  return distinct(texts.flatMap((t) => placeholders(t).filter((p) => p.fallback === null && known.has(p.key)).map((p) => p.key)));
}

/** Which of those fields a person's values leave empty. */
export function missingOf(fields: readonly string[], values?: MergeValues): string[] {
  return fields.filter((f) => valueOf(values, f) === null);
}

export function missingFields(texts: readonly string[], values?: MergeValues): string[] {
  return distinct(
    texts.flatMap((t) => renderMergeText(t, values).filter((s) => s.source === 'missing').map((s) => s.field!)),
  );
}

/** In the company composer every placeholder left without a value or usable fallback counts as missing. */
export function companyMissingFields(texts: readonly string[], values?: MergeValues): string[] {
  return distinct(
    texts.flatMap((t) =>
      renderCompanyText(t, values)
        .filter((s) => s.source === 'missing' || s.source === 'unknown')
        .map((s) => s.field!),
    ),
  );
}

/** The text a picker button inserts, and the part of it to select afterwards (none: caret after it). */
export function insertionFor(field: string): { text: string; select: [number, number] | null } {
  const fallback = exampleFallbacks[field] ?? null;
  if (fallback === null) return { text: `{{${field}}}`, select: null };
  const text = `{{${field}|${fallback}}}`;
  const from = field.length + 3;
  return { text, select: [from, from + fallback.length] };
}

export interface CompanyFacts {
  name?: string | null;
  city?: string | null;
  country?: string | null;
  category?: string | null;
  what?: string | null;
  markets?: string | null;
  techGroups?: readonly { items: readonly (string | null | undefined)[] }[] | null;
  projects?: readonly { name?: string | null }[] | null;
  talkingPoints?: readonly (string | null | undefined)[] | null;
  founded?: number | string | null;
}

export interface RecipientSources {
  contact?: { name?: string | null } | null;
  company: CompanyFacts;
  offer?: { name?: string | null; pitch?: string | null } | null;
  openingLine?: string | null;
}

function firstTech(company: CompanyFacts): string | null {
  for (const g of company.techGroups ?? []) for (const item of g.items) if (cleanText(item)) return cleanText(item);
  return null;
}

function firstProject(company: CompanyFacts): string | null {
  for (const p of company.projects ?? []) if (cleanText(p.name)) return cleanText(p.name);
  return null;
}

export function recipientValues(src: RecipientSources): Record<string, string | null> {
  const c = src.company;
  const name = cleanText(src.contact?.name);
  return {
    'contact.first_name': name ? name.split(' ')[0] : null,
    'company.name': cleanText(c.name),
    'company.city': cleanText(c.city),
    'company.country': cleanText(c.country),
    'company.category': cleanText(c.category),
    'company.what': cleanText(c.what),
    'company.markets': cleanText(c.markets),
    'company.tech.main': firstTech(c),
    'company.project': firstProject(c),
    'offer.name': cleanText(src.offer?.name),
    'offer.pitch': cleanText(src.offer?.pitch),
    'ai.opening_line': cleanText(src.openingLine),
  };
}

export function withOpeningLine(values: MergeValues, line: string): MergeValues {
  const cleaned = cleanText(line);
  if (cleaned === null || valueOf(values, 'company.name') === null) return values;
  return { ...values, 'ai.opening_line': cleaned };
}

function endSentence(text: string): string {
  return /[.!?…]$/u.test(text) ? text : `${text}.`;
}

export function openingLineSuggestions(company: CompanyFacts): string[] {
  const t = cleanText(company.name) ?? 'your team';
  const out: string[] = [];
  const add = (s: string) => {
    if (!out.includes(s)) out.push(s);
  };
  const project = firstProject(company);
  if (project) add(endSentence(`Saw the news about ${project} — looks like a big year for ${t}`));
  const points = (company.talkingPoints ?? []).slice(0, 3);
  for (const raw of points) {
    const n = cleanText(raw);
    if (n) add(endSentence(`One thing stood out reading up on ${t}: ${n}`));
  }
  const city = cleanText(company.city);
  const founded = company.founded == null ? null : cleanText(String(company.founded));
  if (founded) add(`${t} has been at it${city ? ` in ${city}` : ''} since ${founded} — that’s a long run.`);
  const category = cleanText(company.category);
  if (category && city) add(`Came across ${t} while looking at ${category.toLowerCase()} teams in ${city}.`);
  if (out.length === 0) add(`Came across ${t} and wanted to reach out.`);
  return out;
}

function withSignature(paragraphs: string[], userName: string | null | undefined, workspace: string | null | undefined): string {
  const first = cleanText(userName)?.split(' ')[0] ?? null;
  const ws = cleanText(workspace);
  const signature = [first, ws].filter((x): x is string => x !== null);
  const parts = signature.length ? [...paragraphs, signature.join('\n')] : paragraphs;
  return parts.join('\n\n');
}

export function defaultCompanyBody(userName?: string | null, workspace?: string | null): string {
  return withSignature(
    [
      'Hi {{contact.first_name|there}},',
      '{{ai.opening_line}}',
      'I noticed {{company.name}} runs on {{company.tech.main|its own stack}} and sells in {{company.markets|several markets}}. {{offer.pitch|I think we could help.}}',
      'Would a 15-minute call next week be useful?',
    ],
    userName,
    workspace,
  );
}

export function defaultManyBody(userName?: string | null, workspace?: string | null): string {
  return withSignature(
    [
      'Hi {{contact.first_name|there}},',
      '{{ai.opening_line|I came across your team and wanted to reach out.}}',
      '{{offer.pitch|I think there is a way we could help your team.}}',
      'Would a 15-minute call next week be useful?',
    ],
    userName,
    workspace,
  );
}

export const defaultManySubject = 'An idea for {{company.name|your team}}';

export function templateNameFor(companyName?: string | null, offerName?: string | null): string {
  const n = companyName?.trim() || 'Company';
  const r = offerName?.trim();
  const name = r ? `${n} · ${r}` : `Personalized email · ${n}`;
  return [...name].length > 120 ? `${[...name].slice(0, 119).join('')}…` : name;
}

export const blockLimit = 4000;

export function bodyToBlocks(body: string): { type: 'text'; text: string }[] {
  const text = body.replace(/\r\n?/g, '\n').trim();
  if (text === '') return [{ type: 'text', text: '' }];
  const blocks: string[] = [];
  let acc = '';
  for (const para of text.split(/\n{2,}/)) {
    const joined = acc ? `${acc}\n\n${para}` : para;
    if (joined.length <= blockLimit) {
      acc = joined;
      continue;
    }
    if (acc) blocks.push(acc);
    let rest = para;
    while (rest.length > blockLimit) {
      blocks.push(rest.slice(0, blockLimit));
      rest = rest.slice(blockLimit);
    }
    acc = rest;
  }
  if (acc) blocks.push(acc);
  return blocks.map((t) => ({ type: 'text', text: t }));
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const unfilledOpen = '<span style="background:#fde8e8;color:#b42318;font-family:monospace">';

/** A workspace template's HTML with its placeholders filled for preview. Fallbacks are text the author
 * typed, so they are escaped exactly like values: neither may add markup to the preview. */
export function templatePreviewHtml(html: string, values?: MergeValues): string {
  return renderMergeText(html, values)
    .map((s) => {
      if (s.source === null) return s.text;
      if (s.source === 'unknown' && s.field !== null && s.field in templateOnlyPreview) return templateOnlyPreview[s.field];
      if (s.source === 'value' || s.source === 'fallback') return escapeHtml(s.text);
      return `${unfilledOpen}${escapeHtml(s.text)}</span>`;
    })
    .join('');
}
