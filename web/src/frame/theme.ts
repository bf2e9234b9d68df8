// The `dark` class on the document element from the `theme` setting; "system"
// follows the system's colour preference and its changes. The shell is told
// too, so that its own dialogs (questions, file choosers) and the agent studio
// wear the same colours.
import { sendWindowTheme } from '../bridge/shell';

let systemListener: (() => void) | null = null;

export function applyTheme(theme: string | undefined): void {
  const media = window.matchMedia('(prefers-color-scheme: dark)');
  const choice = theme === 'dark' || theme === 'light' ? theme : 'system';
  const apply = () => sendWindowTheme(document.documentElement.classList.toggle('dark', choice === 'dark' || (choice === 'system' && media.matches)));
  if (systemListener) media.removeEventListener('change', systemListener);
  systemListener = choice === 'system' ? apply : null;
  if (systemListener) media.addEventListener('change', systemListener);
  apply();
}
