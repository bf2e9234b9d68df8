// The profile fields as the company pages name them, and whether a profile has one.

export const sentenceNames: Readonly<Record<string, string>> = {
  name: 'name', domain: 'domain', what: 'what they do', operate: 'how they operate', businessModel: 'business model',
  category: 'category', city: 'city', country: 'country', founded: 'founded', teamSize: 'team size', markets: 'markets',
  languages: 'languages', contactEmail: 'contact email', contactPhone: 'contact phone', tech: 'tech stack',
  projects: 'projects', talkingPoints: 'talking points', signals: 'signals', customFields: 'custom fields',
  people: 'people', logo: 'logo', social: 'social media', categories: 'categories',
};

export const sentenceName = (key: string): string => sentenceNames[key] ?? key;

/** The order in which required fields are looked for. */
export const requiredOrder = [
  'what', 'operate', 'businessModel', 'category', 'city', 'country', 'founded', 'teamSize', 'markets', 'languages',
  'contactEmail', 'contactPhone', 'tech', 'projects', 'talkingPoints', 'signals', 'customFields', 'people', 'logo',
  'social', 'categories',
] as const;

export type Profile = Record<string, unknown>;
export type FieldModes = Record<string, string | undefined>;

/** Whether the profile holds something for the field. */
export function profileHas(profile: Profile, key: string): boolean {
  if (key === 'people') {
    const linked = Array.isArray(profile.people) && profile.people.length > 0;
    const found = Array.isArray(profile.peopleFound) && profile.peopleFound.some((p) => (p as { status?: string })?.status !== 'dismissed');
    return linked || found;
  }
  if (key === 'social') return Array.isArray(profile.socialLinks) && profile.socialLinks.length > 0;
  if (key === 'categories') {
    if (Array.isArray(profile.categories)) return profile.categories.length > 0;
    const c = profile.categories as { main?: unknown } | null | undefined;
    return !!c && typeof c === 'object' && c.main !== undefined && c.main !== null && c.main !== '';
  }
  const v = profile[key];
  if (typeof v === 'string') return v.trim() !== '';
  if (Array.isArray(v)) return v.length > 0;
  return v !== undefined && v !== null;
}

/** "a", "a and b", "a, b and c". */
export function andJoined(names: readonly string[], word = 'and'): string {
  if (names.length <= 1) return names.join('');
  if (names.length === 2) return `${names[0]} ${word} ${names[1]}`;
  return `${names.slice(0, -1).join(', ')} ${word} ${names[names.length - 1]}`;
}

/** "a", "a or b", "a, b or c" — the last item after " or " with commas before. */
export const orList = (items: readonly string[]) => (items.length <= 1 ? items.join('') : `${items.slice(0, -1).join(', ')} or ${items[items.length - 1]}`);
export const andList = (items: readonly string[]) => (items.length <= 1 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`);
