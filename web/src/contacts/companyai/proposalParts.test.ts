import { describe, expect, it } from 'vitest';
import { categoriesOnProfile, socialOnProfile, topCategories } from './proposalParts';

describe('a proposal set against the form', () => {
  it.each([
    ['the same address', 'https://www.linkedin.com/company/northwind', true],
    ['with a trailing slash and capitals', 'https://www.linkedin.com/company/Northwind/', true],
    ['another company', 'https://www.linkedin.com/company/contoso', false],
  ])('a social profile found at %s is on the profile: %s', (_name, url, on) => {
    const { has } = socialOnProfile({ socialLinks: [{ network: 'linkedin', url: 'https://www.linkedin.com/company/northwind' }] });
    expect(has({ id: 's1', network: 'linkedin', url })).toBe(on);
  });

  it('proposes the three highest categories, and counts them applied only when the form holds exactly those', () => {
    const top = topCategories({ media: 10, software: 80, finance: 40, health: 60 });
    expect(top.map(([k]) => k)).toEqual(['software', 'health', 'finance']);
    const picks = top.map(([k]) => k);
    expect(categoriesOnProfile({ categories: picks }, picks).applied).toBe(true);
    expect(categoriesOnProfile({ categories: ['software'] }, picks).applied).toBe(false);
    expect(categoriesOnProfile({}, [])).toEqual({ picks: [], applied: false });
  });
});
