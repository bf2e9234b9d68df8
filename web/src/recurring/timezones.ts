// The time-zone names the builder offers, and the search over them.

let zones: string[] | null = null;

/** The platform's zone names, with "UTC" first when the list lacks it. */
export function zoneList(): string[] {
  if (zones) return zones;
  let list: string[];
  try {
    list = Intl.supportedValuesOf('timeZone');
  } catch {
    list = [];
  }
  zones = list.includes('UTC') ? list : ['UTC', ...list];
  return zones;
}

export const maxZoneMatches = 80;

export const zoneLabel = (zone: string) => zone.replace(/_/g, ' ');

/** The zones whose name (with "_" read as a space) holds every word of the search, at most 80. */
export function matchZones(all: readonly string[], search: string): string[] {
  const words = search.toLowerCase().replace(/_/g, ' ').split(/\s+/).filter(Boolean);
  const out: string[] = [];
  for (const zone of all) {
    if (out.length >= maxZoneMatches) break;
    const name = zoneLabel(zone).toLowerCase();
    if (words.every((w) => name.includes(w))) out.push(zone);
  }
  return out;
}

export function deviceTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}
