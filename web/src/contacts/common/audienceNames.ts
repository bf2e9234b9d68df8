// The small texts of the audiences: a name's checks, counts and what the audience picker did.

const plural = (n: number, one: string, many: string) => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;

export function audienceNameError(name: string): string | null {
  const n = name.trim();
  if (!n) return 'Give the audience a name';
  if (n.length > 100) return 'Keep the name to 100 characters';
  if (n.includes('|')) return 'A name cannot contain "|"';
  return null;
}

export const countOf = (n: number, one: string, many = `${one}s`) => plural(n, one, many);

/** What the audience picker reports once every target has the contacts (or lost them). */
export function pickerResultText(mode: 'add' | 'remove', selected: number, targets: string[], changed: number): string {
  const who = countOf(selected, 'contact');
  const target = targets.length === 1 ? targets[0] : countOf(targets.length, 'audience');
  if (mode === 'add') return changed === 0 ? `${who} already in ${target}.` : `Added ${who} to ${target}.`;
  return changed === 0 ? `None of the ${who} were in ${target}.` : `Removed ${who} from ${target}.`;
}
