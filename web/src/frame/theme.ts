// The `dark` class on the document element from the `theme` setting; "system"
// follows the system's colour preference and its changes.
let systemListener: (() => void) | null = null;

export function applyTheme(theme: string | undefined): void {
  const media = window.matchMedia('(prefers-color-scheme: dark)');
  const choice = theme === 'dark' || theme === 'light' ? theme : 'system';
  const apply = () => document.documentElement.classList.toggle('dark', choice === 'dark' || (choice === 'system' && media.matches));
  if (systemListener) media.removeEventListener('change', systemListener);
  systemListener = choice === 'system' ? apply : null;
  if (systemListener) media.addEventListener('change', systemListener);
  apply();
}
