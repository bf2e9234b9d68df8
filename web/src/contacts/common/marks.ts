// The colours and letters of the round and square marks of people, companies and audiences.

export const avatarColors = ['#1795cf', '#6d4ff0', '#12924a', '#c2690a', '#d4342a', '#0891b2'] as const;
export const audiencePalette = avatarColors;

export const avatarColor = (index: number) => avatarColors[((index % 6) + 6) % 6];
export const paletteColorFor = (existing: number) => audiencePalette[existing % audiencePalette.length];

/** First letters of the words of the name; the first two characters when there are none. */
export function initials(name: string): string {
  const trimmed = name.trim();
  let text = trimmed.split(/\s+/).filter(Boolean).map((w) => [...w][0]).join('');
  if (!text) text = [...name].slice(0, 2).join('');
  return [...text].slice(0, 2).join('').toUpperCase();
}
