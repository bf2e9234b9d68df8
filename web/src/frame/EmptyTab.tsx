// The rail or pane of a tab whose screens are not part of this build yet.
import type { Tab } from './appStore';

export function EmptyTab({ tab, part }: { tab: Tab; part: 'rail' | 'pane' }) {
  return <div data-testid={`${tab}-${part}`} style={{ flex: 1 }} />;
}
