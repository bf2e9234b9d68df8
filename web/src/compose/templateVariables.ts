// A template's variables, read from its HTML and subject: the required ones
// (a placeholder without a default), the optional ones with their defaults, and
// which are used as link addresses; and the tidying and check of a link value.

export interface TemplateVariables {
  required: { name: string; fallback: null }[];
  optional: { name: string; fallback: string }[];
  links: string[];
}

const name = '[A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)*';
const placeholder = `\\{\\{\\s*(${name})\\s*(?:\\|([^}]*))?\\}\\}`;
const placeholderPattern = new RegExp(placeholder, 'g');
const hrefPattern = /href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/gi;
const leadingPlaceholder = new RegExp(`^${placeholder}`);

export function scanTemplateVariables(...texts: string[]): TemplateVariables {
  const links: string[] = [];
  for (const text of texts) {
    for (const m of text.matchAll(hrefPattern)) {
      const value = (m[1] ?? m[2] ?? m[3] ?? '').trim();
      const p = leadingPlaceholder.exec(value);
      if (p && !links.includes(p[1])) links.push(p[1]);
    }
  }
  const required: string[] = [];
  const defaults = new Map<string, string>();
  for (const text of texts) {
    for (const m of text.matchAll(placeholderPattern)) {
      const n = m[1];
      if (m[2] === undefined) {
        if (!required.includes(n)) required.push(n);
      } else if (!defaults.has(n)) defaults.set(n, m[2].trim());
    }
  }
  return {
    required: required.map((n) => ({ name: n, fallback: null })),
    optional: [...defaults].filter(([n]) => !required.includes(n)).map(([n, fallback]) => ({ name: n, fallback })),
    links,
  };
}

const linkStart = /^(https?:\/\/|mailto:)/i;
const bareDomain = /^[^\s@/:]+\.[^\s@/:]{2,}(\/\S*)?$/;

/** A link value as it is kept on leaving its field: a bare domain gains "https://". */
export function tidyLink(value: string): string {
  const v = value.trim();
  if (v === '' || linkStart.test(v)) return v;
  return bareDomain.test(v) ? `https://${v}` : v;
}

export function linkInvalid(value: string): boolean {
  const v = value.trim();
  return v !== '' && !linkStart.test(v);
}

export function variablePlaceholder(v: { name: string; fallback: string | null }, isLink: boolean): string {
  if (v.fallback === null) return isLink || /url$/i.test(v.name) ? 'https://…' : '';
  return v.fallback === '' ? 'Left blank if empty' : `Default: ${v.fallback}`;
}
