// The parts of a proposal beside its fields: the social profiles and the categories it proposes,
// set against what the editor's form holds now.
import { socialProfileKey } from '../../workspace/socialProfiles';
import type { Profile } from './profileFields';
import { sameValue } from './proposals';

export interface SocialCandidate { id: string; network: string; url: string; foundOn?: string | null }

/** The three highest category scores, highest first. */
export const topCategories = (scores: Record<string, number>) => Object.entries(scores).sort((a, b) => b[1] - a[1]).slice(0, 3);

/** The social profiles the form holds, and whether a candidate is among them. */
export function socialOnProfile(draft: Profile) {
  const rows = Array.isArray(draft.socialLinks) ? (draft.socialLinks as { url?: string; network?: string }[]) : [];
  const has = (c: SocialCandidate) => rows.some((r) => typeof r.url === 'string' && socialProfileKey(r.url, r.network) === c.url.toLowerCase().replace(/\/+$/, ''));
  return { rows, has };
}

/** The category picks the form holds (a plain list in the editor's draft), and whether they are the proposed ones. */
export function categoriesOnProfile(draft: Profile, proposed: readonly string[]) {
  const picks = Array.isArray(draft.categories) ? (draft.categories as string[]) : [];
  return { picks, applied: proposed.length > 0 && sameValue(picks, [...proposed]) };
}
